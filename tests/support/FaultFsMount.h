#pragma once

// faultfs for one test: a mirror of source with the given rules, or the
// test skipped where FUSE is not there. Rules the file system refuses are a
// fault of the test, not of the machine, and fail it.

#include "FaultFs.h"

// GoogleTest
#define FAULTFS_MOUNT_OR_SKIP(fs, source, rules)                                                                       \
    faultfs::FaultFs fs(SUCH_FAULTFS, source, rules);                                                                  \
    ASSERT_FALSE(fs.rulesRejected()) << fs.whyUnavailable();                                                           \
    if (!fs.available())                                                                                               \
    GTEST_SKIP() << "no FUSE here: " << fs.whyUnavailable()

// Qt Test
#define FAULTFS_MOUNT_OR_QSKIP(fs, source, rules)                                                                      \
    faultfs::FaultFs fs(SUCH_FAULTFS, source, rules);                                                                  \
    QVERIFY2(!fs.rulesRejected(), fs.whyUnavailable().c_str());                                                        \
    if (!fs.available())                                                                                               \
    QSKIP(("no FUSE here: " + fs.whyUnavailable()).c_str())
