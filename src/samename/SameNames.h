// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

namespace tf {

class ProgressHost;
class SameNameSink;
class TreeModel;

// The number of file nodes the last same-name analysis added: the sum of its group sizes.
extern qint64 SameTotal;

// Sorts FileTable records lo to hi (1-based, both included) in place by UpperName under the
// default locale's collation without regard to case; names the collation ranks equal follow in
// exact order (of code points, the UTF-8 byte order), so exactly equal names are always
// adjacent. The order is that of the program's quicksort with the last record of a range as its
// pivot, so the order of exactly equal names is part of the result. Ranges beyond the table's
// end are cut to the table.
void SortByName(qsizetype lo, qsizetype hi);

// The same-name analysis: sorts the table by name, then walks it once and adds a group node
// (key "P" + index of its first record, text "NAME - n of same name", pictures "closed" and
// "open") with one file node per record ("leaf", or "dup" for a record of a duplicate group;
// its path the record's exact bytes, its text their display form) for every name that occurs
// more than once. Shows its progress on `host`, yields at its
// progress points and ends early on a stop (keeping the groups so far). Leaves SearchState at
// StateExiting when the program is closing, else at StateRunning. Reads only records that
// exist: min(FileCount, FileTable.size()). Gives SameTotal.
qint64 FindSameNames(ProgressHost &host, SameNameSink &sink);

// The same analysis without a window: fills `tree`, which should be empty.
qint64 FindSameNames(ProgressHost &host, TreeModel &tree);

} // namespace tf
