// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/ScanOptions.h"
#include "dups/KeepRules.h"
#include "results/RunResults.h"

#include <QByteArray>
#include <QList>

#include <cstdio>
#include <vector>

namespace tf::cli {

// Which files of a group stay: the keep rule's policy, and the keep folders (--keep DIR) as
// absolute paths without a trailing '/'.
struct KeepChoice
{
    KeepPolicy policy = KeepPolicy::Newest;
    QList<QByteArray> folders;
};

// True when `path` lies under one of `folders` (or is one of them).
bool UnderKeepFolder(const QByteArray &path, const QList<QByteArray> &folders);

// True when the file is never to be touched: found under a reference target, or lying under a
// keep folder by its path.
bool IsKeepFile(const FileRef &file, const KeepChoice &choice);

// One flag per member of the group: the members the keep rule keeps (ChooseKept, with the keep
// files as references).
std::vector<bool> KeptMembers(const DupGroup &group, const KeepChoice &choice);

// What acting on the groups came to.
struct ActionTotals
{
    qint64 done = 0;    // files trashed or linked (with a dry run: that would be)
    qint64 skipped = 0; // files named on a "skip" line
    bool outputFailed = false; // a line could not be written to `out`
};

// Acts on every complete duplicate group of `results`: keeps what KeptMembers keeps and moves
// each other file to the trash (MoveToTrash) or replaces it with a hard link to a kept file.
// Before each file is acted on, it and the kept file are measured again (relative to their
// folders): a file whose identity, size or time is not what the comparison saw is skipped, and
// so is every other file of a group whose kept files all changed. One line per file on `out`:
// "trash PATH", "link PATH -> KEPT", "skip PATH: REASON"; with `dryRun` nothing is changed and
// the lines read "would trash PATH", "would link PATH -> KEPT". Paths are written as the list
// files write them (ListPathField). Groups not compared to the end are left alone.
ActionTotals ActOnDuplicates(const RunResults &results, ScanAction action, const KeepChoice &choice,
                             bool dryRun, FILE *out);

} // namespace tf::cli
