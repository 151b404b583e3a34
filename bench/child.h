// A benchmark's child process: started, its first output read, waited for.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace bench {

// Runs `args` (args[0] the program's path) with this environment, but for
// `dataHome` as XDG_DATA_HOME when it is given; returns what the child
// wrote first to its standard output (empty when nothing). Everything the
// child gets is made before the fork: a child of a threaded process only
// execs.
inline std::string ChildOutput(std::vector<std::string> args, const std::string& dataHome = {}) {
    std::vector<std::string> env;
    if (!dataHome.empty()) env.push_back("XDG_DATA_HOME=" + dataHome);
    for (char** e = environ; *e; ++e)
        if (dataHome.empty() || std::strncmp(*e, "XDG_DATA_HOME=", 14) != 0) env.emplace_back(*e);
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(fds[1]);
    char buf[128] = {};
    const ssize_t n = pid > 0 ? read(fds[0], buf, sizeof buf - 1) : -1;
    close(fds[0]);
    if (pid > 0) waitpid(pid, nullptr, 0);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace bench
