// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dups/KeepRules.h"

#include <QtGlobal>
#include <functional>

namespace tf {

class DupResults;

// The marking of Smart Delete: clears every mark in every part in use, then in every group that
// is expanded (or in every group when `skipClosedFolders` is false) marks every file node but
// those the keep rule keeps (ChooseKept): a file of a reference target is kept, and then no
// other copy need be; otherwise the newest or the oldest by last-write time (read afresh from
// each file by its node's path bytes), or the file of the first-listed target, ties broken by
// the order of the targets, then by path. The rule decides between files: a file node whose
// file has other names in the targets (DupGroup::otherNames) is a reference file when any of
// them is, and counts as of the earliest of their targets. Only files whose time can still be read can be kept:
// a file that has vanished or can no longer be read is never kept in place of one that can
// (it is marked with the others), and a group where no time can be read gets no mark. A reference file is never
// marked. `yield` runs after every node visited. Gives the number of file nodes marked.
qint32 MarkForSmartDelete(DupResults &results, bool skipClosedFolders, KeepPolicy policy,
                          const std::function<void()> &yield);
inline qint32 MarkForSmartDelete(DupResults &results, bool skipClosedFolders, bool keepNewest,
                                 const std::function<void()> &yield)
{
    return MarkForSmartDelete(results, skipClosedFolders,
                              keepNewest ? KeepPolicy::Newest : KeepPolicy::Oldest, yield);
}

} // namespace tf
