// The launchers on Linux: xdg-open by its full path for every address the
// desktop opens (http, https, smb, rdp), and the desktop's terminal running
// ssh. xdg-open is started as a child of ours in a session of its own, and
// a thread nobody waits for waits for it: when it ends with a failure (it
// found nothing to open the address with), the window hears of it.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/services/posix/errnotext.h"
#include "platform/services/threads.h"
#include "platform/ui/console.h"
#include "platform/ui/launch.h"

extern char** environ;  // NOLINT(readability-redundant-declaration): POSIX declares it nowhere

namespace win {

namespace {

constexpr char kXdgOpen[] = "/usr/bin/xdg-open";
constexpr char kSsh[] = "/usr/bin/ssh";

// What xdg-open's exit status means, as its manual lists them.
std::string XdgOpenFailure(int status) {
    if (WIFSIGNALED(status)) return "被信号 " + std::to_string(WTERMSIG(status)) + " 终止";
    const int code = WEXITSTATUS(status);
    const char* meaning = code == 1   ? "命令行有误"
                          : code == 2 ? "文件不存在"
                          : code == 3 ? "找不到可以打开它的程序"
                          : code == 4 ? "打开失败"
                                      : "失败";
    return std::string(meaning) + " (退出码 " + std::to_string(code) + ")";
}

// Waits for one xdg-open and tells `window` when it failed.
class TWaiter : public TThread {
public:
    TWaiter(pid_t pid, HWND window, std::string target)
        : TThread(nullptr, 256 * 1024), pid_(pid), window_(window), target_(std::move(target)) {
        FreeOnTerminate = true;
    }

protected:
    void Execute() override {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0) {
            if (errno != EINTR) return;
        }
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
        PostLaunchFault(window_, "无法打开 " + target_ + ":\n" + kXdgOpen + " " + XdgOpenFailure(status));
    }

private:
    const pid_t pid_;
    const HWND window_;
    const std::string target_;
};

bool XdgOpen(HWND window, const std::string& target, std::string* why) {
    auto failed = [&](int error) {
        if (why) *why = "无法打开 " + target + ":\n" + kXdgOpen + ": " + ErrnoText(error);
        return false;
    };
    posix_spawnattr_t attributes;
    if (int error = ::posix_spawnattr_init(&attributes); error != 0) return failed(error);
    // In a session of its own, with no signal blocked and SIGPIPE at its
    // default: what it starts (a browser) owes nothing to ours.
    sigset_t none, pipe;
    sigemptyset(&none);
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &pipe);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::string program = kXdgOpen, argument = target;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, kXdgOpen, nullptr, &attributes, argv, environ);
    ::posix_spawnattr_destroy(&attributes);
    if (error != 0) return failed(error);
    try {
        TThread::Create<TWaiter>(pid, window, target);
    } catch (const EThread&) {
        // Nobody to wait for it: it runs on, and what it says goes unheard.
    }
    return true;
}

}  // namespace

bool OpenUrl(HWND window, const std::string& url, std::string* why) { return XdgOpen(window, url, why); }

bool OpenShares(HWND window, const std::string& address, std::string* why) {
    if (!IsDottedAddress(address)) return false;
    return XdgOpen(window, "smb://" + address + "/", why);
}

bool OpenRemoteDesktop(HWND window, const std::string& address, std::string* why) {
    if (!IsDottedAddress(address)) return false;
    return XdgOpen(window, "rdp://" + address, why);
}

bool HasSsh() { return ::access(kSsh, X_OK) == 0; }

bool OpenSsh(HWND /*window*/, const std::string& address, std::string* why) {
    if (!IsDottedAddress(address)) return false;
    if (StartInConsole({kSsh, "--", address}, why)) return true;
    if (why) *why += "，无法打开SSH。";
    return false;
}

}  // namespace win
