// Scheduled runs (schedule.h) as systemd user units, enabled and removed
// with systemctl --user (by its full path). Where the program's package
// installed template units for its runs, TEMPLATE-N@INSTANCE.timer starts
// TEMPLATE@INSTANCE.service every N minutes: enabling it links to the
// package's files, and once the package is removed nothing is left that
// starts (the link of a timer whose file is gone loads nothing). Otherwise
// NAME.service runs the program once, NAME.timer starts it every few
// minutes, both the user's own unit files; they name the program's file as
// their condition, so that once it is gone neither runs it.
#include "platform/schedule/schedule.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/services/files.h"
#include "platform/services/posix/errnotext.h"

extern char** environ;

namespace win {

namespace {

// Where Debian keeps it (the first) and where older systems did.
std::string SystemctlPath() {
    for (const char* path : {"/usr/bin/systemctl", "/bin/systemctl"})
        if (::access(path, X_OK) == 0) return path;
    return {};
}

// The user's own unit files: $XDG_CONFIG_HOME/systemd/user, by default
// ~/.config/systemd/user. Empty where neither is named.
std::string UnitDirectory() {
    const char* config = std::getenv("XDG_CONFIG_HOME");  // NOLINT(concurrency-mt-unsafe)
    if (config && config[0] == '/') return std::string(config) + "/systemd/user";
    const char* home = std::getenv("HOME");  // NOLINT(concurrency-mt-unsafe)
    if (home && home[0] == '/') return std::string(home) + "/.config/systemd/user";
    return {};
}

struct TRun {
    int Status = -1;     // the exit status; -1 where it could not run or was killed
    std::string Output;  // standard output and error
};

// Runs `program` with `arguments`, waiting for it; its input is empty.
TRun RunProgram(const std::string& program, const std::vector<std::string>& arguments) {
    TRun run;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        run.Output = ErrnoText(errno);
        return run;
    }
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        run.Output = program + ": " + ErrnoText(spawned);
        return run;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n > 0) {
            if (run.Output.size() < 65536) run.Output.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// systemctl --user with `arguments`; false, with what it said, where it fails.
bool Systemctl(const std::vector<std::string>& arguments, std::string* why) {
    const std::string systemctl = SystemctlPath();
    if (systemctl.empty()) {
        if (why) *why = "this system has no systemctl: it runs no systemd user manager";
        return false;
    }
    std::vector<std::string> all{"--user", "--quiet"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    TRun run = RunProgram(systemctl, all);
    if (run.Status == 0) return true;
    if (why) {
        while (!run.Output.empty() && (run.Output.back() == '\n' || run.Output.back() == '\r')) run.Output.pop_back();
        *why = "systemctl --user";
        for (const std::string& a : arguments) *why += " " + a;
        *why += ": " + (run.Output.empty() ? std::string("failed") : run.Output);
    }
    return false;
}

// Whether the user's systemd manager answers.
bool ManagerRuns() {
    const std::string systemctl = SystemctlPath();
    if (systemctl.empty()) return false;
    // "running" or "degraded" exit 0 or 1 with a word; no manager: another
    // status, and systemd's words about the bus.
    const TRun run = RunProgram(systemctl, {"--user", "is-system-running"});
    for (const char* state : {"running", "degraded", "starting", "initializing", "maintenance"})
        if (run.Output.rfind(state, 0) == 0) return true;
    return false;
}

// `text` for a unit file's value: systemd's specifiers ('%') and
// variables ('$') kept as they are.
std::string UnitText(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '%') out += '%';
        if (c == '\n' || c == '\r') c = ' ';
        out += c;
    }
    return out;
}

// One word of ExecStart=, quoted where systemd would split or expand it.
std::string ExecWord(const std::string& word) {
    bool plain = !word.empty();
    for (unsigned char c : word)
        if (!(std::isalnum(c) || std::strchr("/._-:=,+@", c))) plain = false;
    std::string out = plain ? std::string() : std::string("\"");
    for (char c : word) {
        if (c == '%') out += '%';
        if (c == '$') out += '$';
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n' || c == '\r') c = ' ';
        out += c;
    }
    if (!plain) out += '"';
    return out;
}

bool Write(const std::string& path, const std::string& text, std::string* why) {
    std::string reason;
    if (WriteWholeFile(path, text, &reason)) return true;
    if (why) *why = path + ": " + reason;
    return false;
}

// The interval the timer file of `name` holds, or 0.
int TimerMinutes(const std::string& name) {
    const std::string dir = UnitDirectory();
    if (dir.empty()) return 0;
    std::ifstream timer(dir + "/" + name + ".timer");
    std::string line;
    while (std::getline(timer, line)) {
        int minutes = 0;
        if (std::sscanf(line.c_str(), "OnUnitActiveSec=%dmin", &minutes) == 1 && minutes > 0) return minutes;
    }
    return 0;
}

// Letters, digits and `extra` only, and not empty.
bool PlainName(const std::string& text, const char* extra) {
    if (text.empty()) return false;
    for (unsigned char c : text)
        if (!std::isalnum(c) && !std::strchr(extra, c)) return false;
    return true;
}

// Whether `file` is `prefix`, something, `suffix`; that something in `middle`.
bool Framed(const std::string& file, const std::string& prefix, const std::string& suffix, std::string* middle) {
    if (file.size() <= prefix.size() + suffix.size() || file.rfind(prefix, 0) != 0 ||
        file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    if (middle) *middle = file.substr(prefix.size(), file.size() - prefix.size() - suffix.size());
    return true;
}

// Where systemd reads the user units that packages install, in its order:
// the data directories' systemd/user, then /usr/local/lib and /usr/lib.
std::vector<std::string> PackageUnitDirectories() {
    std::vector<std::string> dirs;
    const char* data = std::getenv("XDG_DATA_DIRS");  // NOLINT(concurrency-mt-unsafe)
    std::stringstream list(data && data[0] ? data : "/usr/local/share:/usr/share");
    for (std::string dir; std::getline(list, dir, ':');)
        if (!dir.empty() && dir[0] == '/') dirs.push_back(dir + "/systemd/user");
    for (const char* dir : {"/usr/local/lib/systemd/user", "/usr/lib/systemd/user", "/lib/systemd/user"})
        dirs.emplace_back(dir);
    return dirs;
}

// The package's template units of `run`: the intervals of its timers,
// in minutes; none where it has none, or (with `sameCommand`) where its
// service does not run exactly the run's command.
std::vector<int> TemplateIntervals(const TScheduledRun& run, bool sameCommand) {
    std::vector<int> intervals;
    if (!PlainName(run.Template, "._-") || !PlainName(run.Instance, "._")) return intervals;
    for (const std::string& dir : PackageUnitDirectories()) {
        std::ifstream service(dir + "/" + run.Template + "@.service");
        if (!service) continue;
        // The first directory that has it is the one systemd reads.
        std::vector<std::string> command;
        for (std::string line; std::getline(service, line);) {
            if (line.rfind("ExecStart=", 0) != 0) continue;
            std::stringstream words(line.substr(std::strlen("ExecStart=")));
            for (std::string word; words >> word;) {
                for (std::size_t at = 0; (at = word.find("%i", at)) != std::string::npos; at += run.Instance.size())
                    word.replace(at, 2, run.Instance);
                command.push_back(word);
            }
        }
        std::vector<std::string> wanted{run.Program};
        wanted.insert(wanted.end(), run.Arguments.begin(), run.Arguments.end());
        if (sameCommand && command != wanted) return intervals;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
            std::string digits;
            if (Framed(entry.path().filename().string(), run.Template + "-", "@.timer", &digits) &&
                digits.size() <= 2 && digits.find_first_not_of("0123456789") == std::string::npos)
                intervals.push_back(std::stoi(digits));
        }
        return intervals;
    }
    return intervals;
}

// The instance of the package's timer of `minutes` for `run`.
std::string TimerInstance(const TScheduledRun& run, int minutes) {
    return run.Template + "-" + std::to_string(minutes) + "@" + run.Instance + ".timer";
}

// Disables and stops every instance of the package's timers for `run` but
// the one of `keep` minutes; then removes the links left of timers whose
// package is gone, which systemctl no longer knows.
bool DisableInstances(const TScheduledRun& run, int keep, bool manager, std::string* why) {
    if (manager)
        for (int minutes : TemplateIntervals(run, false))
            if (minutes != keep && !Systemctl({"disable", "--now", TimerInstance(run, minutes)}, why)) return false;
    const std::string dir = UnitDirectory();
    if (dir.empty() || !PlainName(run.Template, "._-") || !PlainName(run.Instance, "._")) return true;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir + "/timers.target.wants", error)) {
        if (!Framed(entry.path().filename().string(), run.Template + "-", "@" + run.Instance + ".timer", nullptr) ||
            !entry.is_symlink(error) || std::filesystem::exists(entry.path(), error))
            continue;
        if (::unlink(entry.path().c_str()) != 0 && errno != ENOENT) {
            if (why) *why = entry.path().string() + ": " + ErrnoText(errno);
            return false;
        }
    }
    return true;
}

// Removes the user's own units of `name`, disabled first where a manager
// runs; true also where there were none.
bool RemoveOwnUnits(const std::string& name, bool manager, std::string* why) {
    const std::string dir = UnitDirectory();
    if (dir.empty()) return true;
    const std::string timer = dir + "/" + name + ".timer";
    const std::string service = dir + "/" + name + ".service";
    struct stat st {};
    const bool there = ::stat(timer.c_str(), &st) == 0 || ::stat(service.c_str(), &st) == 0;
    if (!there) return true;
    // Disabled while its file is still there, for systemctl to know it.
    if (manager && !Systemctl({"disable", "--now", name + ".timer"}, why)) return false;
    for (const std::string& file : {timer, service})
        if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
            if (why) *why = file + ": " + ErrnoText(errno);
            return false;
        }
    return !manager || Systemctl({"daemon-reload"}, why);
}

}  // namespace

bool Schedule(const TScheduledRun& run, std::string* why) {
    const std::string dir = UnitDirectory();
    if (dir.empty()) {
        if (why) *why = "neither XDG_CONFIG_HOME nor HOME names where the user's systemd units live";
        return false;
    }
    if (!ManagerRuns()) {
        if (why) *why = "no systemd user manager runs for this user, so the system's scheduler cannot be asked";
        return false;
    }
    const std::vector<int> intervals = TemplateIntervals(run, true);
    if (std::find(intervals.begin(), intervals.end(), run.EveryMinutes) != intervals.end()) {
        // Units of the user's own from an earlier set-up, and the package's
        // timer of another interval, give way to it.
        return RemoveOwnUnits(run.Name, true, why) && DisableInstances(run, run.EveryMinutes, true, why) &&
               Systemctl({"enable", "--now", TimerInstance(run, run.EveryMinutes)}, why);
    }
    if (!DisableInstances(run, 0, true, why)) return false;
    std::string reason;
    const std::string config = dir.substr(0, dir.rfind("/systemd/user"));
    if (!MakePrivateDirectory(config, &reason) || !MakePrivateDirectory(config + "/systemd", &reason) ||
        !MakePrivateDirectory(dir, &reason)) {
        if (why) *why = dir + ": " + reason;
        return false;
    }
    std::string command = ExecWord(run.Program);
    for (const std::string& a : run.Arguments) command += " " + ExecWord(a);
    const std::string condition = "ConditionFileIsExecutable=" + UnitText(run.Program) + "\n";
    const std::string description = "Description=" + UnitText(run.Description) + "\n";
    const std::string service =
        "[Unit]\n" + description + condition + "\n[Service]\nType=oneshot\nExecStart=" + command + "\n";
    // Monotonic time stands still while the machine sleeps: a timer never
    // wakes it, nor makes up afterwards for the runs it slept through.
    const std::string every = std::to_string(run.EveryMinutes) + "min";
    const std::string timer = "[Unit]\n" + description + condition + "\n[Timer]\nOnActiveSec=" + every +
                              "\nOnUnitActiveSec=" + every + "\nAccuracySec=30s\n\n[Install]\nWantedBy=timers.target\n";
    if (!Write(dir + "/" + run.Name + ".service", service, why) || !Write(dir + "/" + run.Name + ".timer", timer, why))
        return false;
    if (!Systemctl({"daemon-reload"}, why)) return false;
    // A timer already running takes its new interval at its restart.
    return Systemctl({"enable", run.Name + ".timer"}, why) && Systemctl({"restart", run.Name + ".timer"}, why);
}

bool Unschedule(const TScheduledRun& run, std::string* why) {
    const bool manager = ManagerRuns();
    return DisableInstances(run, 0, manager, why) && RemoveOwnUnits(run.Name, manager, why);
}

std::optional<int> ScheduledEvery(const TScheduledRun& run) {
    if (!ManagerRuns()) return std::nullopt;
    const int minutes = TimerMinutes(run.Name);
    if (minutes != 0 && Systemctl({"is-enabled", run.Name + ".timer"}, nullptr)) return minutes;
    for (int every : TemplateIntervals(run, false))
        if (Systemctl({"is-enabled", TimerInstance(run, every)}, nullptr)) return every;
    return std::nullopt;
}

std::string ManualLine(const TScheduledRun& run) {
    // cron hands the line to sh, and reads '%' as a line break.
    auto word = [](const std::string& w) {
        std::string out = "'";
        for (char c : w) {
            if (c == '\'')
                out += "'\\''";
            else if (c == '%')
                out += "\\%";
            else
                out += c;
        }
        return out + "'";
    };
    std::string line = run.EveryMinutes >= 60 ? "0 * * * *" : "*/" + std::to_string(run.EveryMinutes) + " * * * *";
    line += " " + word(run.Program);
    for (const std::string& a : run.Arguments) line += " " + word(a);
    return line;
}

}  // namespace win
