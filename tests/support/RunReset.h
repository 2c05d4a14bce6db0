// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "run/RunState.h"
#include "run/FileTable.h"
#include "platform/FileAccess.h"

#include <gtest/gtest.h>

namespace tf::test {

// Puts the run-wide state back as the program starts with it: the run state and its globals,
// the file table and its count, and the file fault seam.
inline void ResetRun()
{
    ResetRunState();
    FileFaults::clear();
    EraseTable();
    FileCount = 0;
}

// A fixture for the tests of one phase of a run: the state put back before and after every
// test, and the run state running, as the phase finds it when a run calls it.
class RunningPhase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetRun();
        BeginRun();
    }
    void TearDown() override { ResetRun(); }
};

} // namespace tf::test
