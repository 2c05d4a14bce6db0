// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/MarkRules.h"

#include "results/RunResults.h"

#include <fnmatch.h>

namespace tf {
namespace {

// Puts `next` in place of the result set's marks when they differ, and gives how many
// members' marks changed (the two sets' difference, counted both ways).
qsizetype PutInPlace(RunResults &results, MarkSet &next)
{
    MarkSet &marks = results.marks();
    qsizetype changed = 0;
    for (const PathRef &p : marks.paths())
        changed += next.contains(p) ? 0 : 1;
    for (const PathRef &p : next.paths())
        changed += marks.contains(p) ? 0 : 1;
    if (changed > 0)
        marks.takeMarks(next);
    return changed;
}

// The marks as they are, copied into `next` (a mark set is an object; it is copied mark by
// mark), but for the members `skip` says to leave out.
template <typename Skip>
void CopyMarks(const RunResults &results, MarkSet &next, Skip skip)
{
    for (const DupGroup &g : results.dupGroups())
        for (const FileRef &f : g.members)
            if (results.marks().contains(f.path) && !skip(f))
                next.mark(f);
}

QByteArray FolderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArray();
    return slash == 0 ? QByteArray("/") : path.left(slash);
}

qsizetype MarkWhere(RunResults &results, bool mark, const auto &chosen)
{
    MarkSet next;
    CopyMarks(results, next, [&](const FileRef &f) { return !mark && chosen(f); });
    if (mark)
        for (const DupGroup &g : results.dupGroups())
            for (const FileRef &f : g.members)
                if (chosen(f))
                    next.mark(f);
    return PutInPlace(results, next);
}

} // namespace

qsizetype MarkAllButOneOfEachGroup(RunResults &results)
{
    MarkSet next;
    for (const DupGroup &g : results.dupGroups()) {
        qsizetype kept = -1;
        for (qsizetype i = 0; i < g.members.size() && kept < 0; ++i)
            if (g.members[i].reference)
                kept = i;
        if (kept < 0)
            kept = 0;
        for (qsizetype i = 0; i < g.members.size(); ++i)
            if (i != kept)
                next.mark(g.members[i]);
    }
    return PutInPlace(results, next);
}

qsizetype UnmarkAll(RunResults &results)
{
    const qsizetype n = results.marks().size();
    results.marks().clear();
    return n;
}

qsizetype InvertMarks(RunResults &results)
{
    MarkSet next;
    for (const DupGroup &g : results.dupGroups())
        for (const FileRef &f : g.members)
            if (!results.marks().contains(f.path))
                next.mark(f);
    return PutInPlace(results, next);
}

qsizetype MarkInFolder(RunResults &results, const QByteArray &folder, bool mark)
{
    QByteArray wanted = folder;
    while (wanted.size() > 1 && wanted.endsWith('/'))
        wanted.chop(1);
    if (wanted.isEmpty())
        return 0;
    return MarkWhere(results, mark, [&](const FileRef &f) { return FolderOf(f.path.bytes()) == wanted; });
}

bool PathMatches(const QByteArray &path, const QByteArray &pattern)
{
    if (pattern.isEmpty())
        return false;
    const bool glob = pattern.contains('*') || pattern.contains('?') || pattern.contains('[');
    if (!glob)
        return path.contains(pattern);
    // fnmatch takes C strings: a path or a pattern with a NUL byte in it cannot be a file's.
    if (path.contains('\0') || pattern.contains('\0'))
        return false;
    return ::fnmatch(pattern.constData(), path.constData(), 0) == 0;
}

qsizetype MarkMatching(RunResults &results, const QByteArray &pattern, bool mark)
{
    if (pattern.isEmpty())
        return 0;
    return MarkWhere(results, mark, [&](const FileRef &f) { return PathMatches(f.path.bytes(), pattern); });
}

} // namespace tf
