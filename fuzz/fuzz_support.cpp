// fuzz_support.cpp - the fuzz targets' shared set-up (see fuzz_support.h).
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/log.h"

static std::string fuzz_dir;

static void fuzz_die(const char *what)
{
    perror(what);
    abort();
}

// The inputs' files and the empty program folder go with the process.
static void fuzz_remove_dir(void)
{
    if (fuzz_dir.empty())
        return;
    DIR *dir = opendir(fuzz_dir.c_str());
    if (dir != nullptr) {
        while (struct dirent *item = readdir(dir)) {
            std::string name = item->d_name;
            if (name != "." && name != "..")
                remove((fuzz_dir + "/" + name).c_str());
        }
        closedir(dir);
    }
    rmdir(fuzz_dir.c_str());
}

void fuzz_setup(void)
{
    if (!fuzz_dir.empty())
        return;
    // The log's names live in a container that the exit's destructors take
    // down before the leak check looks: they are freed first.
    atexit(log_release_all);
    if (getenv("QARN_FUZZ_LOG") == nullptr) {
        log_set_file_name("/dev/null", 0);
        if (log_start() < 0)
            fuzz_die("log_start");
    }
    const char *base = getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp")
                        + "/qarn-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        fuzz_die("mkdtemp");
    fuzz_dir = pattern;
    atexit(fuzz_remove_dir);
    std::string no_programs = fuzz_dir + "/no-programs";
    if (mkdir(no_programs.c_str(), 0700) != 0 || setenv("PATH", no_programs.c_str(), 1) != 0)
        fuzz_die("PATH");
}

std::string fuzz_write_input(const char *name, const uint8_t *data, size_t size)
{
    std::string path = fuzz_dir + "/" + name;
    FILE *file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        fuzz_die(path.c_str());
    if ((size > 0 && fwrite(data, 1, size, file) != size) || fclose(file) != 0)
        fuzz_die(path.c_str());
    return path;
}
