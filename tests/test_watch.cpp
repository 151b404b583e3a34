// The watch's own rules: which network a scheduled run is on, and what it
// tells where the system's scheduler cannot be asked. The scheduler itself,
// and the runs it starts, are tested against a real systemd user manager
// (test_watch.py).
#include <gtest/gtest.h>

#include <cstdlib>

#include "watch/watch.h"

namespace {

TEST(Watch, AScheduledRunSweepsOnlyOnTheNetworkItWasSetUpOn) {
    const std::string home = "00:00:5e:00:53:10", other = "00:00:5e:00:53:20";
    struct {
        const char* what;
        bool ownAtSetUp;
        std::string gatewayAtSetUp;
        bool ownNow;
        std::string gatewayNow;
        bool on;
    } cases[] = {
        {"the same gateway", true, home, true, home, true},
        {"the same gateway, from another address", false, home, false, home, true},
        {"another gateway on the same addresses (a hotel's)", true, home, true, other, false},
        {"the gateway's card not in the table now", true, home, true, "", false},
        {"no gateway known: an address in the segment", true, "", true, "", true},
        {"no gateway known: an address in the segment, and a gateway now", true, "", true, other, true},
        {"no gateway known, no address in the segment now", true, "", false, home, false},
        {"nothing known at set-up", false, "", true, home, false},
    };
    for (const auto& c : cases) {
        history::TWatch watch;
        watch.Segment = "192.0.2";
        watch.OwnAddress = c.ownAtSetUp;
        watch.GatewayHardware = c.gatewayAtSetUp;
        EXPECT_EQ(watch::OnItsNetwork(watch, {c.ownNow, c.gatewayNow}), c.on) << c.what;
    }
}

#ifndef _WIN32
// With no systemd user manager to ask, setting up fails saying so, and
// offers a crontab line that runs the same command, quoted for sh and cron.
TEST(Watch, WithoutAUserManagerTheCrontabLineIsOffered) {
    ::unsetenv("XDG_RUNTIME_DIR");
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    const win::TScheduledRun run = watch::RunOf("192.0.2", 15, "/opt/it's 100%/sodrel");
    std::string why;
    EXPECT_FALSE(win::Schedule(run, &why));
    EXPECT_NE(why.find("no systemd user manager"), std::string::npos) << why;
    EXPECT_EQ(win::ManualLine(run), "*/15 * * * * '/opt/it'\\''s 100\\%/sodrel' '--sweep' '192.0.2' '--scheduled'");
    EXPECT_EQ(win::ManualLine(watch::RunOf("192.0.2", 60, "/usr/bin/sodrel")),
              "0 * * * * '/usr/bin/sodrel' '--sweep' '192.0.2' '--scheduled'");
    EXPECT_FALSE(win::ScheduledEvery(run));
}
#endif

}  // namespace
