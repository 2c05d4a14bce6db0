// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "run/RunState.h"
#include "run/FileTable.h"
#include "platform/FileAccess.h"

#include <gtest/gtest.h>

namespace tf::test {

// Puts the run-wide state back as the program starts with it: the run state word and the file
// fault seam. A run's table and what its phases hand on are a test's own (a FileTable, or a
// RunSequence with its table and handover), made afresh with each test.
inline void ResetRun()
{
    ResetRunState();
    FileFaults::clear();
}

// A fixture for the tests of one phase of a run: the state put back before and after every
// test, the run state running, as the phase finds it when a run calls it, and the run's table
// the phase is given.
class RunningPhase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetRun();
        BeginRun();
    }
    void TearDown() override { ResetRun(); }

    FileTable table;
};

} // namespace tf::test
