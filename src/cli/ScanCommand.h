// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

#include <functional>
#include <limits>

namespace tf::cli {

// A limit of the duplicate list no run reaches: every group is listed.
inline constexpr qint64 NoGroupLimit = std::numeric_limits<qint64>::max();

// twinfold-scan's exit statuses.
enum ScanStatus {
    ScanCompleted = 0,
    ScanStopped = 1,    // a Ctrl-C stopped the run; what was found is written
    ScanBadUsage = 2,   // bad options, or a target that is no folder
    ScanNotWritten = 3, // the output folder, a list file or standard output could not be written
    ScanActionFailed = 4, // --trash or --link skipped a file (a "skip" line names it)
    ScanTruncated = 5,  // a list reached a limit: it is written, but incomplete
    ScanActionsLocked = 6, // the actions were not begun: another run holds the action lock
                           // (--no-wait), or the lock cannot be taken
};

// The whole of twinfold-scan: parses `args` (without the program's name; each the lossless text
// of an argument's bytes, as LosslessArguments gives it, so that a folder whose name is not
// UTF-8 is found by its exact bytes), runs the search and
// writes the lists or the JSON; messages go to standard error. Gives the exit status.
// `groupLimit` is the most groups the duplicate list holds: the command line sets none
// (NoGroupLimit); a test passes a small one to see what a full list does (ScanTruncated). Run
// it in a program that has a QCoreApplication, with the run state and the file table reset.
int RunScanCommand(const QStringList &args, qint64 groupLimit = NoGroupLimit);

// A test's hook, run after the search and the lists and before the action lock is taken and
// anything is acted on (to change a file after it was compared); an empty function removes it.
void SetAfterSearchHook(std::function<void()> hook);

} // namespace tf::cli
