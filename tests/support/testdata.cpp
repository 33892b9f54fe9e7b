/*
 * Finds the test data folder from the environment, an empty QARN_TESTDATA counting as unset, and
 * tells whether missing data must fail: when CI is exactly "true".
 */
#include "support/testdata.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

std::string qarn_testdata_dir(void)
{
    const char *dir = getenv("QARN_TESTDATA");
    if (dir == nullptr || *dir == '\0')
        dir = getenv("QARN_TESTDATA_DEFAULT");
    return dir != nullptr ? dir : QARN_TESTDATA_DEFAULT_DIR;
}

bool qarn_testdata_present(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

bool qarn_testdata_required(void)
{
    const char *ci = getenv("CI");
    return ci != nullptr && strcmp(ci, "true") == 0;
}
