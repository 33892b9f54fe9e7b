// temp_dir.h - a scratch directory for one test, removed with its contents.
#pragma once

#include <string>

struct temp_dir {
    std::string path;
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir &) = delete;
    temp_dir &operator=(const temp_dir &) = delete;
    std::string file(const std::string &name) const { return path + "/" + name; }
    // Writes bytes to a file in the directory and returns its full name.
    std::string write(const std::string &name, const std::string &contents) const;
    std::string read(const std::string &name) const;
};
