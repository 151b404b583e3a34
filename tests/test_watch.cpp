// The watch's own rules: which network a scheduled run is on, and what it
// tells where the system's scheduler cannot be asked. The scheduler itself,
// and the runs it starts, are tested against a real systemd user manager
// (test_watch.py).
#include <gtest/gtest.h>

#include <cstdlib>

#include "watch/watch.h"

namespace {

TEST(Watch, AScheduledRunSweepsOnlyOnTheNetworkItWasSetUpOn) {
    const std::string home = "02:00:00:00:aa:01", other = "02:00:00:00:bb:01";
    using history::TRule;
    struct {
        const char* what;
        TRule rule;
        std::string cardAtSetUp;
        bool ownNow;
        std::string provenNow;  // the gateway's card an exchange proved now
        bool on;
    } cases[] = {
        {"the gateway's card proven again", TRule::Gateway, home, true, home, true},
        {"the gateway's card proven again, from another address", TRule::Gateway, home, false, home, true},
        {"another card at the gateway's address (a hotel's)", TRule::Gateway, home, true, other, false},
        {"no card proven now (a cache would remember one)", TRule::Gateway, home, true, "", false},
        {"the weaker rule, an address in the segment", TRule::Address, "", true, "", true},
        {"the weaker rule, an address in the segment and another gateway", TRule::Address, "", true, other, true},
        {"the weaker rule, no address in the segment now", TRule::Address, "", false, home, false},
        {"set up without proof: nothing counts", TRule::Unproven, "", true, home, false},
        {"set up without proof, a card recorded all the same", TRule::Unproven, home, true, home, false},
    };
    for (const auto& c : cases) {
        history::TWatch watch;
        watch.Segment = "192.0.2";
        watch.Rule = c.rule;
        watch.OwnAddress = true;
        watch.GatewayHardware = c.cardAtSetUp;
        watch::TGateway now;
        now.Card = c.provenNow;
        EXPECT_EQ(watch::OnItsNetwork(watch, c.ownNow, now), c.on) << c.what;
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
