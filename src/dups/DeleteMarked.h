// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "results/CheckedTrash.h"

#include <QByteArray>
#include <QList>
#include <functional>

namespace tf {

class TreeModel;
struct FileRef;

// What became of a deletion of the marked files of one tree part.
struct DeleteOutcome
{
    bool nothingMarked = false; // no marked node named a file: nothing was asked or moved
    bool declined = false;      // the user moved nothing (No, or Cancel while waiting for the lock)
    bool failed = false;        // a file could not be moved (the error named it)
    int removed = 0;            // marked file nodes removed, those already gone included
    int alreadyGone = 0;        // of these, the files that were gone before the deletion
    QList<TrashSkip> skipped;   // marked files left where they were, with the reason
    QList<QByteArray> moved;    // the files that went to the trash
    QList<QByteArray> goneBefore; // the files that were gone before
};

// The reason a marked file of a group stays when every file of its group is marked: the last
// copy of a content is never moved.
QString EveryCopyMarkedReason();
// The reason when none of the group's unmarked files is still there as compared.
QString NoCopyLeftReason();

// Sends the files of the marked ("fire") file nodes of `part` to the trash and removes the node
// of every file that is gone, from the last position down: a group left without files goes
// with its last file, a group left with one file keeps only its size as its text (the text
// before its first "-", without trailing blanks).
//
// Each marked file is the result's file `fileOf` gives for its node (its path, identity, size
// and times as compared), and goes through MoveCheckedToTrash (the question, the lock, the
// progress dialog, and right before each move the file reached through the folder the search
// saw and found still as compared). A group's marked files move only while at least one of
// its unmarked files (a file of a reference target included) is still there as compared,
// looked at again right before each move: a group whose every file is marked, or whose
// unmarked files are all gone or changed, keeps its files, and they are skipped with the
// reason. Skipped files keep their nodes and marks, as do the files after a stopped or failed
// operation; the nodes of the files that went are removed in every case.
//
// A marked node whose file is gone (nothing, or no regular file, stands at its path any more)
// is not moved and its node is removed as a deleted one's is, even when nothing is moved; a
// marked regular file that cannot be opened is not moved and stays as it is. Files are named
// by the nodes' path bytes (TreeModel::path), never by their display texts. The run's file
// table is not touched: an analysis may still be reading it. `yield` runs after each
// node visited and before each file moved.
DeleteOutcome DeleteMarkedNodes(TreeModel &part, const std::function<const FileRef *(int pos)> &fileOf,
                                const TrashMove &move, const std::function<void()> &yield);

} // namespace tf
