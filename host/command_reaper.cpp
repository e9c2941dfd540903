// orvane_command_reaper COMMAND [ARGUMENT...]: runs one of the agent's
// commands where it has no sandbox, so that nothing the command starts
// outlives it. The reaper is a child subreaper: whatever the command leaves
// behind when its parent ends (a daemon's double fork, "setsid env -i ...")
// is given to the reaper instead of to init. When the command ends, when
// SIGTERM, SIGINT or SIGHUP comes, or when the reaper's parent dies, every
// process still below it is killed and collected; then the reaper ends as
// the command did (its exit code, or the signal that killed it).
//
// Linux only (prctl); elsewhere it runs the command and reports its status.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace {

#if defined(__linux__)
// The parent of every process in /proc, by pid.
std::map<pid_t, pid_t> parents()
{
    std::map<pid_t, pid_t> table;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return table;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // "pid (comm) state ppid ...": comm may hold spaces and parentheses.
        const std::string::size_type close = text.rfind(')');
        if (close == std::string::npos || close + 4 > text.size())
            continue;
        const long parent = std::strtol(text.c_str() + close + 4, nullptr, 10);
        table[pid_t(pid)] = pid_t(parent);
    }
    ::closedir(proc);
    return table;
}
#endif

// Kills every process below this one.
void killDescendants()
{
#if defined(__linux__)
    const std::map<pid_t, pid_t> table = parents();
    std::set<pid_t> below{::getpid()};
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [pid, parent] : table)
            if (below.count(parent) != 0 && below.insert(pid).second)
                grew = true;
    }
    below.erase(::getpid());
    for (pid_t pid : below)
        ::kill(pid, SIGKILL);
#endif
}

// Kills and collects everything below until no child is left: an orphan of
// a killed process comes to the reaper and is found in the next round.
void endEverythingBelow()
{
    for (;;) {
        killDescendants();
        const pid_t collected = ::waitpid(-1, nullptr, 0);
        if (collected < 0 && errno == ECHILD)
            return;
    }
}

[[noreturn]] void dieBy(int signal)
{
    std::signal(signal, SIG_DFL);
    ::raise(signal);
    sigset_t only;
    ::sigemptyset(&only);
    ::sigaddset(&only, signal);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    std::_Exit(128 + signal);
}

// Ends the reaper the way the command ended (a status of waitpid).
[[noreturn]] void endAs(int status)
{
    if (WIFSIGNALED(status))
        dieBy(WTERMSIG(status));
    std::_Exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: orvane_command_reaper COMMAND [ARGUMENT...]\n", stderr);
        return 127;
    }
    sigset_t watched;
    sigset_t previous;
    ::sigemptyset(&watched);
    for (int signal : {SIGCHLD, SIGTERM, SIGINT, SIGHUP})
        ::sigaddset(&watched, signal);
    ::sigprocmask(SIG_BLOCK, &watched, &previous);
#if defined(__linux__)
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent)
        return 1; // the parent died before the signal was set
#endif
    const pid_t command = ::fork();
    if (command < 0) {
        std::perror("orvane_command_reaper: fork");
        return 127;
    }
    if (command == 0) {
        ::sigprocmask(SIG_SETMASK, &previous, nullptr);
        ::execvp(argv[1], argv + 1);
        std::fprintf(stderr, "orvane_command_reaper: %s: %s\n", argv[1], std::strerror(errno));
        std::_Exit(127);
    }
    int status = 0;
    bool commandEnded = false;
    while (!commandEnded) {
        int signal = 0;
        if (::sigwait(&watched, &signal) != 0)
            continue;
        if (signal != SIGCHLD) {
            // Asked to stop: the command and everything it started end now.
            endEverythingBelow();
            dieBy(signal);
        }
        int collected = 0;
        for (pid_t pid; (pid = ::waitpid(-1, &collected, WNOHANG)) > 0;) {
            if (pid == command) {
                status = collected;
                commandEnded = true;
            }
        }
    }
    endEverythingBelow();
    endAs(status);
}
