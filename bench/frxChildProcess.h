#pragma once

// Runs a program as a child process and reports what the kernel accounted
// for that one child (wait4's rusage): its peak resident memory and its CPU
// time, with the wall-clock time around it. Whole-process benchmarks use it
// to compare our tools with a peer program doing the same work.
//
// The kernel starts a child's peak at the high-water mark of the process
// that started it (the memory it replaced when it ran the program), so a
// bench that measures peaks keeps its own process small: it makes large
// inputs in a child of its own.
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char **environ;

struct TfrxChildRun
{
    int code = -1;        // exit code; -1 when the child did not exit normally
    long long peakKb = 0; // peak resident set size in KiB
    double cpuSec = 0;    // user + system time of the child
    double wallSec = 0;   // from start to exit
};

// Runs `program` with `args`; the child's standard output goes to /dev/null.
inline TfrxChildRun frxRunChild(const QString &program, const QStringList &args)
{
    std::vector<std::string> store;
    store.push_back(program.toStdString());
    for (const QString &a : args)
        store.push_back(a.toStdString());
    std::vector<char *> argv;
    for (std::string &s : store)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    TfrxChildRun r;
    pid_t pid = 0;
    const auto start = std::chrono::steady_clock::now();
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return r;
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid)
        return r;
    r.wallSec = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.peakKb = usage.ru_maxrss;
    r.cpuSec = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (WIFEXITED(status))
        r.code = WEXITSTATUS(status);
    return r;
}
