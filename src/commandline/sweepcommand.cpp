#include "commandline/sweepcommand.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <deque>
#include <exception>
#include <iostream>
#include <memory>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "controls_impl.h"  // the application object of the back-end the build chose
#include "history/history.h"
#include "hostservices/hostservices.h"
#include "platform/services/terminal.h"
#include "platform/ui/messages.h"
#include "platform/ui/shell.h"
#include "sweep/sweep.h"
#include "unit1.h"
#include "watch/watch.h"

namespace commandline {

static_assert(TCommandLine{}.Workers == THREADCOUNT, "the command line sweeps as the window does unless asked");

namespace {

// Wakes the message loop after an interrupt, to look at it.
constexpr win::UINT WAKEUP = 1141;

// The words a program reads, whatever the desktop's language.
const char* StateWord(THostState state) {
    switch (state) {
        case THostState::Answered: return "answered";
        case THostState::Present: return "present";
        case THostState::Silent: return "silent";
        case THostState::Unreachable: return "unreachable";
        case THostState::NotSwept: break;
    }
    return "";
}

const char* SourceWord(TNameSource source) {
    switch (source) {
        case TNameSource::Resolver: return "dns";
        case TNameSource::Mdns: return "mdns";
        case TNameSource::Netbios: return "netbios";
        case TNameSource::None: break;
    }
    return "";
}

const char* ChangeWord(THostChange change) {
    switch (change) {
        case THostChange::Came: return "came";
        case THostChange::Went: return "went";
        case THostChange::None: break;
    }
    return "";
}

// `at` in UTC, as ISO 8601: "2026-12-18T09:30:00Z"; null for never.
nlohmann::json When(std::time_t at) {
    if (at == 0) return nullptr;
    std::tm utc{};
#ifdef _WIN32
    if (gmtime_s(&utc, &at) != 0) return nullptr;
#else
    if (!gmtime_r(&at, &utc)) return nullptr;
#endif
    char text[32];
    if (std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc) == 0) return nullptr;
    return text;
}

// A text, or null for none.
nlohmann::json Text(const std::string& s) { return s.empty() ? nlohmann::json(nullptr) : nlohmann::json(s); }
nlohmann::json Word(const char* s) { return *s ? nlohmann::json(s) : nlohmann::json(nullptr); }

nlohmann::json JsonOf(const THost& h) {
    nlohmann::json ports = nlohmann::json::array();
    for (std::size_t i = 0; i < kServicePorts.size(); ++i)
        if (h.Services & (1u << i)) ports.push_back(kServicePorts[i]);
    const bool answered = h.State == THostState::Answered;
    return {
        {"address", h.IP},
        {"state", StateWord(h.State)},
        {"round_trip_ms", answered ? nlohmann::json(h.RoundTrip / 1000.0) : nlohmann::json(nullptr)},
        {"hardware_address", Text(h.HardwareAddress)},
        {"maker", Text(h.Maker)},
        {"name", Text(h.Name)},
        {"name_source", Word(SourceWord(h.NameSource))},
        {"group", Text(h.Group)},
        {"label", Text(h.Label)},
        {"change", Word(ChangeWord(h.Change))},
        {"new_device", h.NewDevice},
        {"first_seen", When(h.FirstSeen)},
        {"last_seen", When(h.LastSeen)},
        {"open_ports", std::move(ports)},
    };
}

// Writes `bytes` to standard output; false, with the reason told, when it
// cannot (a full disk, a closed pipe).
bool Emit(const std::string& bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() && std::fflush(stdout) == 0) return true;
    std::cerr << "sodrel: cannot write the results to standard output\n";
    return false;
}

// A fault's text, written for a box, as the one line of standard error:
// its line breaks become ": ".
std::string OneLine(const std::string& text) {
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') {
            line += text[i];
            continue;
        }
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        if (i + 1 < text.size()) line += ": ";
    }
    return line;
}

// The progress line on a terminal, and its removal.
void ShowProgress(const std::string& prefix, int done) {
    std::cerr << "\rsodrel: sweeping " << prefix << ".1-254: " << done << "/254" << std::flush;
}
void EndProgress() { std::cerr << "\r\x1b[K" << std::flush; }

// A scheduled run's look before it sweeps: false, with the exit code in
// `rc`, where it must not. Off the segment's network it is recorded as not
// swept (at most one exchange with that network's gateway, and nothing
// else, was sent); while another sweep of the segment runs it leaves the
// segment to it. On its way, `lock` holds the segment's lock.
bool ScheduledRunMayGo(const std::string& segment, std::unique_ptr<win::TFileLock>& lock, int& rc) {
    rc = kCannotRun;
    std::string message;
    const std::unique_ptr<history::TStore> store =
        history::TStore::Open(history::UserStorePath(), message, std::time(nullptr));
    if (!store) {
        std::cerr << "sodrel: " << OneLine(message) << "\n";
        return false;
    }
    try {
        const std::optional<history::TWatch> watched = store->ReadWatch(segment);
        if (!watched) {
            std::cerr << "sodrel: " << segment << " is not watched (sodrel --watch " << segment
                      << " --every 15 sets it up)\n";
            return false;
        }
        const history::TWatch& w = *watched;
        if (w.Rule == history::TRule::Unproven) {
            std::cerr << "sodrel: " << segment
                      << ": its watch was set up without proof of its network: nothing swept; set it up again "
                         "(sodrel --watch "
                      << segment << " --every " << w.EveryMinutes << ")\n";
            return false;
        }
        const bool own = watch::OwnAddressIn(segment);
        // The gateway is proven only where the rule asks for its card.
        const watch::TGateway gateway =
            w.Rule == history::TRule::Gateway ? watch::ProveGateway(segment) : watch::TGateway{};
        if (!watch::OnItsNetwork(w, own, gateway)) {
            store->WriteUnswept(segment, std::time(nullptr), history::TUnswept::Elsewhere);
            std::cerr << "sodrel: " << segment << ": not on its network ("
                      << (w.Rule == history::TRule::Gateway ? "its gateway's card is not " + w.GatewayHardware
                                                            : std::string("this machine has no address in it"))
                      << "): nothing swept, recorded as not swept\n";
            rc = kCompleted;
            return false;
        }
    } catch (const history::TStoreError& e) {
        std::cerr << "sodrel: " << store->Path() << ": " << OneLine(e.what()) << "\n";
        return false;
    }
    lock = watch::LockSegment(segment, std::chrono::seconds(10));
    if (!lock) {
        std::cerr << "sodrel: " << segment << " is being swept already: this run leaves it to that sweep\n";
        rc = kCompleted;
        return false;
    }
    return true;
}

}  // namespace

std::string Rows(const THosts& hosts, TFormat format) {
    if (format == TFormat::Csv) return ResultsCsvRows(hosts);
    std::string rows;
    for (int n = 1; n <= 254; ++n) {
        const THost& h = hosts[static_cast<std::size_t>(n)];
        if (h.State == THostState::NotSwept) continue;
        if (format == TFormat::Plain) {
            char roundTrip[32] = "";
            if (h.State == THostState::Answered)
                std::snprintf(roundTrip, sizeof roundTrip, "%.2f", h.RoundTrip / 1000.0);
            rows += h.IP + "\t" + StateWord(h.State) + "\t" + roundTrip + "\t" + h.Name + "\n";
        } else if (format == TFormat::Json) {
            rows += JsonOf(h).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
        } else if (h.State == THostState::Answered) {
            rows += h.IP + "\n";
        }
    }
    return rows;
}

int RunSweeps(const TCommandLine& line, int& argc, char** argv) {
    // Every prefix was checked before anything started: each is a segment
    // in plain decimal, swept as it is spelt.
    const std::vector<std::string>& prefixes = line.Prefixes;
    std::unique_ptr<win::TFileLock> segmentLock;
    if (line.Scheduled) {
        int rc = kCannotRun;
        if (!ScheduledRunMayGo(prefixes.front(), segmentLock, rc)) return rc;
    }

    // Before any thread starts (see TInterruptWatch).
    std::atomic<bool> interrupted{false};
    std::atomic<win::HWND> wake{0};
    win::TInterruptWatch watch([&] {
        interrupted.store(true);
        if (win::HWND h = wake.load()) win::PostMessage(h, WAKEUP, 0, 0);
    });
    win::TConsoleApplication app(argc, argv);
    win::SetBinaryStandardOutput();

    std::unique_ptr<history::THistory> store;
    auto tellStoreFault = [&] {
        if (!store) return;
        if (const std::string fault = store->TakeFault(); !fault.empty())
            std::cerr << "sodrel: " << OneLine(fault) << "\n";
    };
    // What the names and the services asked after a sweep tell of its
    // hosts, taken in as the window takes them in.
    struct {
        std::string Segment;
        THosts* Hosts = nullptr;
        std::uint64_t Serial = 0;
        int Pending = 0;  // answers still to come
    } learning;
    auto learnt = [&](std::uint64_t serial, const std::string& ip) -> THost* {
        --learning.Pending;
        const int n = HostNumber(ip);
        if (serial != learning.Serial || !learning.Hosts || n < 1 || n > 254) return nullptr;
        return &(*learning.Hosts)[static_cast<std::size_t>(n)];
    };
    // Also what the interrupt wakes.
    win::TMessageTarget loop([&](win::TMessage& m) {
        if (m.Msg == SHOWSTOREFAULT) tellStoreFault();
        if (m.Msg == SHOWHOSTNAME) {
            const std::unique_ptr<THostName> answer(reinterpret_cast<PHostName>(m.WParam));
            if (THost* host = learnt(answer->Serial, answer->IP)) {
                host->Learn(*answer);
                if (store) {
                    const int n = HostNumber(answer->IP);
                    store->Annotate(n, *host);
                    store->Learned(learning.Segment, n, *host, std::time(nullptr));
                }
            }
        }
        if (m.Msg == SHOWSERVICES) {
            const std::unique_ptr<THostServices> answer(reinterpret_cast<PHostServices>(m.WParam));
            if (THost* host = learnt(answer->Serial, answer->IP)) {
                host->Services = answer->Open;
                if (store) store->ServicesFound(learning.Segment, HostNumber(answer->IP), *host, std::time(nullptr));
            }
        }
    });
    wake.store(loop.Handle());
    if (line.History) {
        store = std::make_unique<history::THistory>(loop.Handle());
        store->Open();
    }
    TNameLookups names(loop.Handle());
    TServiceProbes probes(loop.Handle());

    const bool progress = win::IsTerminal(2);
    // The CSV's header comes with the first segment's rows: a sweep stopped
    // before prints nothing at all.
    std::string header = line.Format == TFormat::Csv ? ResultsCsvHeader() : std::string();
    bool anyAnswered = false, unsent = false;
    TSweep sweep;
    for (const std::string& prefix : prefixes) {
        if (interrupted.load()) break;
        if (progress) sweep.OnProgress = [&prefix](int done) { ShowProgress(prefix, done); };
        // While it runs, a scheduled run of the segment waits for it (it
        // never waits for one itself: what the user asks for goes ahead).
        const std::unique_ptr<win::TFileLock> sweeping =
            line.Scheduled || !store ? nullptr : watch::LockSegment(prefix, std::chrono::milliseconds(0));
        try {
            if (!sweep.Start(prefix, line.Workers)) return kUsage;  // checked above
        } catch (const std::exception& e) {
            std::cerr << "sodrel: " << OneLine(e.what()) << "\n";
            return kCannotRun;
        }
        const std::string& segment = prefix;
        // Read while the sweep runs: its time never counts the store.
        if (store) store->Show(segment);
        const bool complete = sweep.Wait([&] { return interrupted.load(); });
        if (progress) EndProgress();
        if (!complete) break;

        THosts hosts{};
        for (int n = 1; n <= 254; ++n) {
            const std::optional<TIPState>& result = sweep.Result(n);
            if (!result) continue;
            THost& host = hosts[static_cast<std::size_t>(n)];
            ApplyResult(*result, host);
            if (store) store->Annotate(n, host);
            anyAnswered = anyAnswered || host.State == THostState::Answered;
        }
        // No request could be sent: nothing is known of the segment, so
        // nothing of it is printed or recorded, and the run could not sweep.
        if (NoneSent(hosts)) {
            std::cerr << "sodrel: no route to " << segment << ".0/24: nothing could be sent\n";
            unsent = true;
            continue;
        }
        const std::string news = store ? store->Complete(segment, hosts, sweep.Elapsed(), std::time(nullptr)) : "";
        // A scheduled run tells the desktop what changed, as a repeat in
        // the window does (where there is a desktop to tell).
        if (line.Scheduled && !news.empty()) win::Notify(nullptr, history::ChangesTitle(segment), news);
        if (line.Names) {
            // As the window asks them once its sweep has completed: the
            // name of each host that is there, and what it offers unless
            // the history knows that from the last hour. Each question is
            // answered within its own deadlines.
            learning = {segment, &hosts, learning.Serial + 1, 0};
            const std::time_t now = std::time(nullptr);
            for (int n = 1; n <= 254; ++n) {
                THost& host = hosts[static_cast<std::size_t>(n)];
                if (!Asked(host.State)) continue;
                names.Ask(host.IP, host.HardwareAddress, learning.Serial);
                ++learning.Pending;
                const std::optional<std::uint32_t> known = store ? store->KnownServices(n, host, now) : std::nullopt;
                if (known) {
                    host.Services = *known;
                } else {
                    probes.Ask(host.IP, learning.Serial);
                    ++learning.Pending;
                }
            }
            loop.RunUntil([&] { return learning.Pending == 0 || interrupted.load(); });
            learning.Hosts = nullptr;
            if (interrupted.load()) break;
        }
        if (!line.Scheduled && !Emit(std::exchange(header, std::string()) + Rows(hosts, line.Format)))
            return kCannotRun;
    }
    if (interrupted.load()) {
        // Nothing of a stopped sweep is printed or recorded (a sweep that
        // completed is recorded at once, as the window records it, though
        // its names were still on their way).
        sweep.Stop();
        std::cerr << "sodrel: interrupted\n";
        return kInterrupted;
    }
    if (store) {
        store->Flush();
        tellStoreFault();
    }
    if (unsent) return kCannotRun;
    // A scheduled run exists for its record: whoever answered, it did its
    // job once that is written, and failed where it is not.
    if (line.Scheduled) return store && store->AllWritten() ? kCompleted : kCannotRun;
    return anyAnswered ? kCompleted : kNoneAnswered;
}

}  // namespace commandline
