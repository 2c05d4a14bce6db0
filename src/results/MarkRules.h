// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>
#include <vector>

namespace tf {

class RunResults;
struct DupGroup;

// Rules that set many marks of a result set's duplicate groups at once (the duplicate window's
// Mark All, Unmark All, Invert Marks, marks by folder and by pattern). Each rule builds the new
// marks aside and puts them in place at once, so the marks' observers are told once, and only
// when a mark changed. A file of a reference target is never marked by any of them. Each gives
// how many members' marks changed. Linear in the members listed (a pattern: times the
// pattern's matching).

// Marks every member of every group but one: the group's first reference member where it has
// one (which stays unmarked, as every reference file does), else its first member in the list's
// order. The marks become exactly these.
qsizetype MarkAllButOneOfEachGroup(RunResults &results);
// Takes every mark off.
qsizetype UnmarkAll(RunResults &results);
// Every member that is not a reference file changes its mark: marked members lose it, the
// others get one.
qsizetype InvertMarks(RunResults &results);
// Marks (or, with mark false, unmarks) every member whose folder is exactly `folder` (its path
// up to its last '/', compared byte for byte; a trailing '/' of `folder` is ignored, except
// for "/" itself). Files in the folder's subfolders are left as they are.
qsizetype MarkInFolder(RunResults &results, const QByteArray &folder, bool mark);
// Marks (or unmarks) every member whose path matches `pattern`, by its bytes: a pattern with a
// glob character ('*', '?', '[') matches the whole path as fnmatch(3) does without flags (so
// '*' also matches '/': "*/Backup/*" matches every file under a folder named Backup); a pattern
// without one matches a path that contains it. Case counts. An empty pattern matches nothing.
qsizetype MarkMatching(RunResults &results, const QByteArray &pattern, bool mark);

// Marks (or unmarks) the members at these paths (such as the files selected in a window).
qsizetype MarkFiles(RunResults &results, const QList<QByteArray> &paths, bool mark);

// The same rules over some of the groups only (their places in results.dupGroups(), such as the
// groups a window shows): the marks of members of other groups stay as they are. A place out of
// range is passed over.
qsizetype MarkAllButOneOfEachGroup(RunResults &results, const std::vector<int> &groups);
qsizetype UnmarkAll(RunResults &results, const std::vector<int> &groups);
qsizetype InvertMarks(RunResults &results, const std::vector<int> &groups);
qsizetype MarkInFolder(RunResults &results, const QByteArray &folder, bool mark, const std::vector<int> &groups);
qsizetype MarkMatching(RunResults &results, const QByteArray &pattern, bool mark, const std::vector<int> &groups);

// Whether `path` matches `pattern` as MarkMatching takes it.
bool PathMatches(const QByteArray &path, const QByteArray &pattern);

} // namespace tf
