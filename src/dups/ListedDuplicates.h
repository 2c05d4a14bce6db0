// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "results/ListFileReader.h"
#include "run/SearchTarget.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <vector>

namespace tf {

class FileTable;
class RunResults;

// A duplicate list read back is compared again, byte for byte, by the duplicate pass itself:
// its files are put in the file table as a search would have loaded them, the pass groups them,
// and every listed file that ends up in no group is named with its reason.

// Empties `table` and fills it with one record per member of `groups` (a list read back
// by ReadListText: each file measured afresh, its folder with the identity it had then), with
// that measurement (length, time, status change time, identity), its target and reference flag.
// The records are ordered by length, the list's order kept among equal lengths, so the pass
// lists the groups and their files in the list's order. All of them are in use.
void LoadListedFiles(FileTable &table, const std::vector<DupGroup> &groups);

// A list holds no targets, so its files know no Keep tick: makes every member of `groups` that
// a reference line of `targets` would search (under its folder, or directly in it for a line
// without sub-folders, and matching its spec list) a reference file, never to be marked or
// removed, as it would be after a search with those lines.
void MarkReferencesUnder(std::vector<DupGroup> &groups, const TargetList &targets);

// After the duplicate pass ran over the files LoadListedFiles loaded: each member of `groups`
// that is in no duplicate group of `now`, with why, in words that follow "PATH: ": the reason
// ReachAsCompared gives when it is gone or changed since it was read back; "it could not be
// read" and the system's reason when the pass named it in `unreadable` (path to errno); when
// the pass was `stopped`, that it was not found equal to another file before the stop; else
// that its contents no longer equal those of any other listed file.
QList<LeftOutFile> FilesLeftOutByComparison(const std::vector<DupGroup> &groups, const RunResults &now,
                                            const QHash<QByteArray, int> &unreadable, bool stopped);

} // namespace tf
