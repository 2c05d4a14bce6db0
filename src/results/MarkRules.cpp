// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/MarkRules.h"

#include "results/RunResults.h"

#include <QSet>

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
// mark).
void CopyMarks(const RunResults &results, MarkSet &next)
{
    for (const DupGroup &g : results.dupGroups())
        for (const FileRef &f : g.members)
            if (results.marks().contains(f.path))
                next.mark(f);
}

// Calls `each` with every group a rule works on: every group (scope null) or those listed.
template <typename Each>
void ForGroups(const RunResults &results, const std::vector<int> *scope, Each each)
{
    const auto &groups = results.dupGroups();
    if (!scope) {
        for (const DupGroup &g : groups)
            each(g);
        return;
    }
    for (const int i : *scope)
        if (i >= 0 && size_t(i) < groups.size())
            each(groups[size_t(i)]);
}

QByteArray FolderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArray();
    return slash == 0 ? QByteArray("/") : path.left(slash);
}

// Every member of the groups in scope that `chosen` takes is marked (or unmarked); the other
// marks stay.
qsizetype MarkWhere(RunResults &results, bool mark, const std::vector<int> *scope, const auto &chosen)
{
    MarkSet next;
    CopyMarks(results, next);
    ForGroups(results, scope, [&](const DupGroup &g) {
        for (const FileRef &f : g.members)
            if (chosen(f))
                mark ? next.mark(f) : next.unmark(f.path);
    });
    return PutInPlace(results, next);
}

qsizetype AllButOne(RunResults &results, const std::vector<int> *scope)
{
    // Every group in scope gets exactly its new marks; without a scope the marks become these.
    MarkSet next;
    if (scope)
        CopyMarks(results, next);
    ForGroups(results, scope, [&](const DupGroup &g) {
        qsizetype kept = -1;
        for (qsizetype i = 0; i < g.members.size() && kept < 0; ++i)
            if (g.members[i].reference)
                kept = i;
        if (kept < 0)
            kept = 0;
        for (qsizetype i = 0; i < g.members.size(); ++i)
            i != kept ? next.mark(g.members[i]) : next.unmark(g.members[i].path);
    });
    return PutInPlace(results, next);
}

qsizetype Invert(RunResults &results, const std::vector<int> *scope)
{
    MarkSet next;
    if (scope)
        CopyMarks(results, next);
    ForGroups(results, scope, [&](const DupGroup &g) {
        for (const FileRef &f : g.members)
            results.marks().contains(f.path) ? next.unmark(f.path) : next.mark(f);
    });
    return PutInPlace(results, next);
}

qsizetype InFolder(RunResults &results, const QByteArray &folder, bool mark, const std::vector<int> *scope)
{
    QByteArray wanted = folder;
    while (wanted.size() > 1 && wanted.endsWith('/'))
        wanted.chop(1);
    if (wanted.isEmpty())
        return 0;
    return MarkWhere(results, mark, scope, [&](const FileRef &f) { return FolderOf(f.path.bytes()) == wanted; });
}

qsizetype Matching(RunResults &results, const QByteArray &pattern, bool mark, const std::vector<int> *scope)
{
    if (pattern.isEmpty())
        return 0;
    return MarkWhere(results, mark, scope, [&](const FileRef &f) { return PathMatches(f.path.bytes(), pattern); });
}

} // namespace

qsizetype MarkAllButOneOfEachGroup(RunResults &results)
{
    return AllButOne(results, nullptr);
}

qsizetype MarkAllButOneOfEachGroup(RunResults &results, const std::vector<int> &groups)
{
    return AllButOne(results, &groups);
}

qsizetype UnmarkAll(RunResults &results)
{
    const qsizetype n = results.marks().size();
    results.marks().clear();
    return n;
}

qsizetype UnmarkAll(RunResults &results, const std::vector<int> &groups)
{
    return MarkWhere(results, false, &groups, [](const FileRef &) { return true; });
}

qsizetype InvertMarks(RunResults &results)
{
    return Invert(results, nullptr);
}

qsizetype InvertMarks(RunResults &results, const std::vector<int> &groups)
{
    return Invert(results, &groups);
}

qsizetype MarkInFolder(RunResults &results, const QByteArray &folder, bool mark)
{
    return InFolder(results, folder, mark, nullptr);
}

qsizetype MarkInFolder(RunResults &results, const QByteArray &folder, bool mark, const std::vector<int> &groups)
{
    return InFolder(results, folder, mark, &groups);
}

qsizetype MarkFiles(RunResults &results, const QList<QByteArray> &paths, bool mark)
{
    const QSet<QByteArray> chosen(paths.begin(), paths.end());
    return MarkWhere(results, mark, nullptr, [&](const FileRef &f) { return chosen.contains(f.path.bytes()); });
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
    return Matching(results, pattern, mark, nullptr);
}

qsizetype MarkMatching(RunResults &results, const QByteArray &pattern, bool mark, const std::vector<int> &groups)
{
    return Matching(results, pattern, mark, &groups);
}

} // namespace tf
