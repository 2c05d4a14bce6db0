// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Trash.h"

#include <QByteArray>
#include <QList>
#include <functional>

namespace tf {

class TreeModel;

// The shell's delete operation as the deletion calls it, with the files' exact bytes;
// DeleteToTrash unless a test puts another in its place.
using ShellDelete = std::function<ShellResult(const QList<QByteArray> &paths)>;

// What became of a deletion of the marked files of one tree part.
struct DeleteOutcome
{
    bool nothingMarked = false; // no marked node named a file: the shell was not called
    bool failed = false;        // the shell reported an error: no node was removed
    int removed = 0;            // marked file nodes removed, those already gone included
    int alreadyGone = 0;        // of these, the files that were gone before the deletion
};

// Sends the files of the marked ("fire") file nodes of `part` to the trash in one operation and
// removes the node of every file that is gone, from the last position down: a group left
// without files goes with its last file, a group left with one file keeps only its size as its
// text (the text before its first "-", without trailing blanks). After an aborted operation a
// marked file that can still be opened keeps its node and its mark. A marked node whose file is
// gone (nothing, or no regular file, stands at its path any more) is not passed to the shell
// and its node is removed as a deleted one's is, even when the shell is not called or reports
// an aborted operation; a marked regular file that cannot be opened is not passed and stays
// as it is. Files are named by the nodes' path bytes (TreeModel::path), never by their
// display texts. The file table and FileCount are not touched: an analysis may still be reading
// them. `yield` runs after each node visited.
DeleteOutcome DeleteMarkedNodes(TreeModel &part, const ShellDelete &shell,
                                const std::function<void()> &yield);

} // namespace tf
