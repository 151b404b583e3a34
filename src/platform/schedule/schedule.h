// Runs of a program that the system's own scheduler starts every few
// minutes as this user, while the user is logged in, with no process of
// ours waiting in between. Linux: a systemd user timer and its service,
// the package's template units or unit files of the user's own, enabled
// with systemctl --user; Windows: a task of the current user in the Task
// Scheduler's "Sodrel" folder.
//
// A run never wakes a sleeping machine, and is not made up for afterwards.
// Each unit or task names the program by its full path; where the program
// is gone it starts nothing.
//
// Errors: false, with the reason in `why` (UTF-8, for the user). Where
// the system has no scheduler to ask (Linux without a systemd user
// manager), `why` says so and ManualLine gives what to set up by hand.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace win {

struct TScheduledRun {
    // Letters, digits, '.', '-' and '_' only: the units' or the task's name.
    std::string Name;
    std::string Description;
    // Its full path. On Windows a console program's window twin beside it
    // runs in its place (sodrel.exe for sodrel.com): no console shows.
    std::string Program;
    std::vector<std::string> Arguments;
    int EveryMinutes = 0;  // 1 to 60
    // Units the program's package installs for its runs, if it has any
    // (Linux: TEMPLATE@.service, and TEMPLATE-N@.timer for every N minutes,
    // among the system's user units), and the instance that stands for
    // this run's own words in them. Where they run exactly this Program
    // with these Arguments, Instance of them is enabled in place of units
    // of the user's own: removing the package leaves nothing that starts.
    // Letters, digits, '.' and '_' only.
    std::string Template;
    std::string Instance;
};

// Sets up `run` (replacing one of the same name), and starts its schedule.
bool Schedule(const TScheduledRun& run, std::string* why);
// Removes what Schedule set up for `run` (its name, and its instance of
// the package's units, whatever its interval): true also where nothing was.
bool Unschedule(const TScheduledRun& run, std::string* why);
// Every how many minutes `run` (whatever its interval) is scheduled;
// nullopt where the scheduler has none (or cannot be asked).
std::optional<int> ScheduledEvery(const TScheduledRun& run);
// The line that schedules `run` by hand where the system's scheduler
// cannot be asked (Linux: a crontab line); empty where there is none.
std::string ManualLine(const TScheduledRun& run);

}  // namespace win
