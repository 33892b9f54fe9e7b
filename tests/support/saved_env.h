// saved_env.h - an environment variable put back as it was when the test
// ends, so that one test's home or XDG directory (removed with its
// temp_dir) does not leak into the next.
#pragma once

#include <cstdlib>
#include <string>

struct saved_env {
    std::string name, value;
    bool had;
    explicit saved_env(const char *variable) : name(variable)
    {
        const char *v = getenv(variable);
        had = v != nullptr;
        value = had ? v : "";
    }
    ~saved_env()
    {
        if (had)
            setenv(name.c_str(), value.c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    saved_env(const saved_env &) = delete;
    saved_env &operator=(const saved_env &) = delete;
};
