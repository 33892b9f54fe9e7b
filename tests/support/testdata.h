// testdata.h - where the shared test data lives.
//
// QARN_TESTDATA names the folder; without it the tests use the default the
// build passes in (../shared/testdata beside the project). A missing folder
// fails the test under CI=true and skips it elsewhere.
#pragma once

#include <gtest/gtest.h>

#include <string>

std::string qarn_testdata_dir(void);

// Gives the full name of a file below the test data folder, or skips (fails
// under CI) the current test when the file is not there.
#define QARN_REQUIRE_TESTDATA(var, relative)                                      \
    std::string var = qarn_testdata_dir() + "/" + (relative);                    \
    if (!qarn_testdata_present(var)) {                                            \
        if (qarn_testdata_required())                                             \
            FAIL() << "test data missing: " << var;                               \
        GTEST_SKIP() << "test data missing: " << var;                             \
    }

bool qarn_testdata_present(const std::string &path);
bool qarn_testdata_required(void);
