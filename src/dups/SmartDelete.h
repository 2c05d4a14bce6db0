// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dups/KeepRules.h"

#include <QtGlobal>
#include <functional>
#include <vector>

namespace tf {

class RunResults;

// Smart Delete: the marks of `results` (RunResults::marks()) become, in each duplicate group
// of `groups` (their indices in the result set; the duplicate window gives the expanded
// groups, or every group), every member but those the keep rule keeps (ChooseKept); every
// other mark is cleared, so that a group not among `groups` is left unmarked. A file of a
// reference target is kept, and then no other copy need be; otherwise the newest or the oldest
// by last-write time (read afresh from each file by its exact path bytes), or the file of the
// first-listed target, ties broken by the order of the targets, then by path. The rule decides
// between files: a member whose file has other names in the targets (DupGroup::otherNames) is
// a reference file when any of them is, and counts as of the earliest of their targets. Only
// files whose time can still be read can be kept: a file that has vanished or can no longer be
// read is never kept in place of one that can (it is marked with the others), and a group
// where no time can be read gets no mark. A reference file is never marked. The marks change
// at once, told once (MarkSet::takeMarks). `yield` runs after every member visited. Gives the
// number of members marked.
qint32 MarkForSmartDelete(RunResults &results, const std::vector<int> &groups, KeepPolicy policy,
                          const std::function<void()> &yield);

} // namespace tf
