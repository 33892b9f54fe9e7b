// program_run.h - running qarn or qarn-run as a child process, with its
// per-user directories inside a scratch home and its output in files there.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

struct program_result {
    int status; // exit status, -1 when ended by a signal
    std::string out;
    std::string err;
};

pid_t program_start(const std::string &binary, const temp_dir &home,
                    const std::vector<std::string> &args);
program_result program_wait(pid_t pid, const temp_dir &home);
program_result program_run(const std::string &binary, const temp_dir &home,
                           const std::vector<std::string> &args);

// As program_wait, but a child still running after the given seconds is
// killed and reported with status -2: a test of a hang fails instead of
// hanging the suite.
program_result program_wait_bounded(pid_t pid, const temp_dir &home, int seconds);
program_result program_run_bounded(const std::string &binary, const temp_dir &home,
                                   const std::vector<std::string> &args, int seconds);

// Polls a file of the scratch home (at most ten seconds) until it holds the
// text: a child has to come up; this is no measure of its speed.
bool program_wait_for_text(const temp_dir &home, const std::string &name, const std::string &text);
