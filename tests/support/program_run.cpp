/*
 * Runs a program as a child process whose output goes to files in a temporary home, then collects
 * its exit code and that output. program_start returns without waiting; its pid then goes to one
 * of the wait functions with the same home, because the output is read back from there. Between
 * the two, program_wait_for_text can hold a test until some output appears.
 */
#include "support/program_run.h"

#include <ctime>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

pid_t program_start(const std::string &binary, const temp_dir &home,
                    const std::vector<std::string> &args)
{
    std::string out_name = home.file("stdout"), err_name = home.file("stderr");
    pid_t pid = fork();
    if (pid == 0) {
        // Truncating means a second start in the same home discards the earlier run's output.
        int out = open(out_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(err_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(err, 2);
        setenv("HOME", home.path.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home.path + "/config").c_str(), 1);
        setenv("XDG_STATE_HOME", (home.path + "/state").c_str(), 1);
        setenv("XDG_DATA_HOME", (home.path + "/data").c_str(), 1);
        std::vector<char *> argv{const_cast<char *>(binary.c_str())};
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(binary.c_str(), argv.data());
        // Reached only when execv fails; _exit skips the exit handlers and unflushed buffers
        // inherited from the parent.
        _exit(127);
    }
    return pid;
}

program_result program_wait(pid_t pid, const temp_dir &home)
{
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit code and is reported as -1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, home.read("stdout"), home.read("stderr")};
}

program_result program_run(const std::string &binary, const temp_dir &home,
                           const std::vector<std::string> &args)
{
    return program_wait(program_start(binary, home, args), home);
}

program_result program_wait_bounded(pid_t pid, const temp_dir &home, int seconds)
{
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    int status = 0;
    for (;;) {
        // With WNOHANG the call returns 0 while the child still runs, so the loop goes on to check
        // the time.
        if (waitpid(pid, &status, WNOHANG) == pid)
            break;
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec - start.tv_sec >= seconds) {
            kill(pid, SIGKILL);
            // Reaps the killed child so that no zombie stays behind; the -2 below tells a timeout
            // from the -1 of a signal.
            waitpid(pid, &status, 0);
            return {-2, home.read("stdout"), home.read("stderr")};
        }
        timespec pause = {0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, home.read("stdout"), home.read("stderr")};
}

program_result program_run_bounded(const std::string &binary, const temp_dir &home,
                                   const std::vector<std::string> &args, int seconds)
{
    return program_wait_bounded(program_start(binary, home, args), home, seconds);
}

bool program_wait_for_text(const temp_dir &home, const std::string &name, const std::string &text)
{
    // A thousand pauses of 10 ms give the text at least ten seconds to appear; rereading the whole
    // file finds it even when it was written in pieces.
    for (int i = 0; i < 1000; i++) {
        if (home.read(name).find(text) != std::string::npos)
            return true;
        timespec pause = {0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    return false;
}
