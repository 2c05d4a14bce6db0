// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "results/CheckedTrash.h"

#include <QByteArray>
#include <QList>
#include <functional>
#include <vector>

namespace tf {

class RunResults;

// What Delete Selected did with the marked members of some duplicate groups.
struct DeleteOutcome
{
    bool nothingMarked = false; // no marked member named a file: nothing was asked or moved
    bool declined = false;      // the user moved nothing (No, or Cancel while waiting for the lock)
    bool failed = false;        // a file could not be moved (the error named it)
    int removed = 0;            // marked members that left the results, those already gone included
    int alreadyGone = 0;        // of these, the files that were gone before the deletion
    QList<TrashSkip> skipped;   // marked files left where they were, with the reason
    QList<QByteArray> moved;    // the files that went to the trash, in the groups' order
    QList<QByteArray> goneBefore; // the files that were gone before, in the groups' order
};

// The reason a marked file of a group stays when every file of its group is marked: the last
// copy of a content is never moved.
QString EveryCopyMarkedReason();
// The reason when none of the group's unmarked files is still there as compared.
QString NoCopyLeftReason();

// Delete Selected: sends the marked members (results.marks()) of the duplicate groups `groups`
// of `results` (their indices; the duplicate window gives the groups of the part on show) to
// the trash, in the groups' order, and takes every marked member that is gone out of the
// results (RunResults::removeFiles: out of every list and of the marks, every window told).
//
// Each marked member is moved as the results hold it (its path, identity, size and times as
// compared), through MoveCheckedToTrash (the question, the lock, the progress dialog, and right
// before each move the file reached through the folder the search saw and found still as
// compared). A group's marked files move only while at least one of its unmarked members (a
// file of a reference target included) is still there as compared, looked at again right
// before each move: a group whose every member is marked, or whose unmarked members are all
// gone or changed, keeps its files, and they are skipped with the reason. Skipped files keep
// their marks and stay in the results, as do the files after a stopped or failed operation;
// the files that went leave the results in every case.
//
// A marked member whose file is gone (nothing, or no regular file, stands at its path any
// more) is not moved and leaves the results as a deleted one does, even when nothing is moved;
// a marked regular file that cannot be opened is not moved and stays as it is. Files are named
// by their exact path bytes, never by a display text. The run's file table is not touched: an
// analysis may still be reading it. `yield` runs after each member visited and before each
// file moved.
DeleteOutcome DeleteMarked(RunResults &results, const std::vector<int> &groups, const TrashMove &move,
                           const std::function<void()> &yield);

} // namespace tf
