// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/RunResults.h"

#include "run/FileTable.h"
#include "platform/FileAccess.h"
#include "platform/PathExists.h"

#include <QHash>
#include <QPair>

namespace tf {

// A member costs its fixed fields and its path's place; its bytes are in the book.
static_assert(sizeof(PathRef) == 24 && sizeof(FileRef) == 64);

// Keeps one run's duplicate groups, zero-length files and same-name groups in step with each other
// and with the marks and sharing sets. Analyses fill the lists through the add functions. Removing
// or renaming first changes the lists and both sets, then emits the result set's own signal, and
// last has the two sets tell theirs, so a slot sees the finished state. Entries are found by
// walking the lists, so the work grows with their length.
FileRef FileRef::of(const FileTable &table, const FileEntry &entry)
{
    FileRef f;
    f.path = table.refOf(entry);
    f.device = entry.Id.device;
    f.inode = entry.Id.inode;
    f.size = entry.Size;
    f.time = entry.WriteTime;
    f.changedNs = entry.ChangedNs;
    f.target = entry.Target;
    f.reference = entry.Reference;
    return f;
}

RunResults::RunResults(QObject *parent) : QObject(parent) {}

RunResults::~RunResults() = default;

void RunResults::clearDuplicates()
{
    m_dups.clear();
    duplicatesRan = false;
    duplicatesFull = false;
    duplicatesStopped = false;
    // Cleared last because each set tells its observers at once: by then the groups and flags they
    // may read are already reset.
    m_marks.clear();
    m_sharing.clear();
}

int RunResults::addDupGroup(qint64 size)
{
    DupGroup g;
    g.size = size;
    m_dups.push_back(g);
    // The index stays good until clearDuplicates, since removals empty a group but do not erase it
    // from the vector.
    return int(m_dups.size()) - 1;
}

void RunResults::addDupMember(int group, const FileRef &file)
{
    m_dups[size_t(group)].members.append(file);
}

void RunResults::addDupOtherName(int group, const FileRef &file)
{
    m_dups[size_t(group)].otherNames.append(file);
}

std::vector<QList<FileRef>> NamesOfMembers(const DupGroup &group)
{
    std::vector<QList<FileRef>> names;
    names.reserve(size_t(group.members.size()));
    // Maps each member's device and inode to its place, so each other name finds its member in one
    // lookup. With members A (1, 10) and B (1, 20) and the other name C (1, 20), the result is
    // {A}, {B, C}. The map is filled only when there are other names.
    QHash<QPair<quint64, quint64>, qsizetype> memberOf;
    for (qsizetype i = 0; i < group.members.size(); ++i) {
        const FileRef &f = group.members[i];
        names.push_back(QList<FileRef>{f});
        if (!group.otherNames.isEmpty())
            memberOf.insert({f.device, f.inode}, i);
    }
    for (const FileRef &other : group.otherNames) {
        const auto it = memberOf.constFind({other.device, other.inode});
        // A name whose file is no longer a listed member, or that repeats the member's own path,
        // is left out.
        if (it != memberOf.constEnd() && other.path != group.members[it.value()].path)
            names[size_t(it.value())].append(other);
    }
    return names;
}

void RunResults::completeDupGroup(int group)
{
    m_dups[size_t(group)].complete = true;
}

qint64 RunResults::dupFilesListed() const
{
    qint64 n = 0;
    // Counts members only; a file's further hard-link names do not add to it.
    for (const DupGroup &g : m_dups)
        n += g.members.size();
    return n;
}

void RunResults::clearZeroLength()
{
    m_zero.clear();
    zeroLengthRan = false;
    zeroLengthStopped = false;
}

void ZeroFile::setDates(const PathDates &dates)
{
    dated = true;
    file.time = dates.lastWrite;
    // A hidden birth time counts as unknown, and `created` then goes back to 0 so that no earlier
    // value stays behind.
    createdKnown = dates.createdKnown && !FileFaults::birthTimeHidden(file.path);
    created = createdKnown ? dates.created : 0;
}

void RunResults::addZeroFile(const ZeroFile &file)
{
    m_zero.append(file);
}

void RunResults::reserveZeroFiles(qsizetype more)
{
    m_zero.reserve(m_zero.size() + more);
}

QList<QByteArray> RunResults::zeroPaths() const
{
    QList<QByteArray> paths;
    paths.reserve(m_zero.size());
    for (const ZeroFile &z : m_zero)
        paths.append(z.file.path.bytes());
    return paths;
}

void RunResults::clearSameNames()
{
    m_same.clear();
    sameNamesRan = false;
    sameNamesStopped = false;
}

int RunResults::addSameGroup(const SameGroup &group)
{
    m_same.push_back(group);
    return int(m_same.size()) - 1;
}

int RunResults::addSameGroup(SameGroup &&group)
{
    m_same.push_back(std::move(group));
    return int(m_same.size()) - 1;
}

void RunResults::reserveSameGroups(qsizetype more)
{
    m_same.reserve(m_same.size() + size_t(more));
}

qint64 RunResults::sameFilesListed() const
{
    qint64 n = 0;
    for (const SameGroup &g : m_same)
        n += g.members.size();
    return n;
}

void RunResults::clear()
{
    // Observers of the marks or the sharing set can be called from within this step, while the
    // other two lists are still full.
    clearDuplicates();
    clearZeroLength();
    clearSameNames();
}

namespace {

// The paths in one book of their own, so that members are looked up without forming their
// paths.
QSet<PathRef> PathsToFind(const QList<QByteArray> &paths)
{
    // The book is shared by the references made from it, which keep it alive after this function
    // returns.
    QExplicitlySharedDataPointer<PathBook> book(new PathBook);
    QSet<PathRef> out;
    out.reserve(paths.size());
    for (const QByteArray &path : paths)
        out.insert(PathRef(book, book->add(path)));
    return out;
}

} // namespace

void RunResults::tellMarksAndSharing(bool marksChanged, bool sharingChanged)
{
    if (marksChanged)
        m_marks.tellChanged();
    if (sharingChanged)
        m_sharing.tellChanged();
}

int RunResults::ignoreDupFiles(const QList<QByteArray> &paths)
{
    if (paths.isEmpty())
        return 0;
    const QSet<PathRef> gone = PathsToFind(paths);
    // Gathers only paths that were found in a group; a requested path that is in none is not told.
    QSet<QByteArray> listed;
    int removed = 0;
    for (DupGroup &g : m_dups) {
        const qsizetype before = g.members.size();
        g.members.removeIf([&](const FileRef &f) {
            if (!gone.contains(f.path))
                return false;
            listed.insert(f.path.bytes());
            return true;
        });
        if (g.members.size() == before)
            continue;
        removed += int(before - g.members.size());
        // The other names of a member taken out go with it.
        g.otherNames.removeIf([&](const FileRef &n) {
            // A name stays while a member with its device and inode is left. With members A (1,
            // 10) and B (1, 20) and the other name C (1, 20), ignoring B takes C along, and
            // ignoring A leaves it.
            for (const FileRef &m : g.members)
                if (m.device == n.device && m.inode == n.inode)
                    return false;
            return true;
        });
    }
    // Taken out before the signal below, so a slot that reads the marks no longer finds these
    // paths; the sets' own signals wait until after it.
    const bool marksChanged = m_marks.takeOut(gone);
    const bool sharingChanged = m_sharing.takeOut(gone);
    if (!listed.isEmpty())
        emit dupFilesIgnored(listed);
    tellMarksAndSharing(marksChanged, sharingChanged);
    return removed;
}

int RunResults::ignoreDupGroup(int group)
{
    if (group < 0 || size_t(group) >= m_dups.size())
        return 0;
    QList<QByteArray> paths;
    for (const FileRef &f : m_dups[size_t(group)].members)
        paths.append(f.path.bytes());
    // The paths were copied first, as this call takes entries out of the very list they came from.
    return ignoreDupFiles(paths);
}

int RunResults::removeFiles(const QList<QByteArray> &paths)
{
    if (paths.isEmpty())
        return 0;
    const QSet<PathRef> gone = PathsToFind(paths);
    QSet<QByteArray> listed;
    int removed = 0;
    // Counts entries but gathers paths: a file in a duplicate group and in a same-name group adds
    // 2 to `removed` and one path to `listed`.
    const auto take = [&](const PathRef &path) {
        if (!gone.contains(path))
            return false;
        listed.insert(path.bytes());
        ++removed;
        return true;
    };
    for (DupGroup &g : m_dups) {
        g.members.removeIf([&](const FileRef &f) { return take(f.path); });
        // Other names are not listed entries, so they go without being counted or told.
        g.otherNames.removeIf([&](const FileRef &f) { return gone.contains(f.path); });
    }
    m_zero.removeIf([&](const ZeroFile &z) { return take(z.file.path); });
    for (SameGroup &g : m_same) {
        // Runs from the end so that removeAt does not shift entries still to be looked at. Both
        // lists lose the same index, which keeps them parallel.
        for (qsizetype i = g.members.size() - 1; i >= 0; --i) {
            if (take(g.members[i].path)) {
                g.members.removeAt(i);
                g.inDuplicates.removeAt(i);
            }
        }
    }
    const bool marksChanged = m_marks.takeOut(gone);
    const bool sharingChanged = m_sharing.takeOut(gone);
    if (!listed.isEmpty())
        emit filesRemoved(listed);
    tellMarksAndSharing(marksChanged, sharingChanged);
    return removed;
}

bool RunResults::renameFile(const QByteArray &from, const QByteArray &to)
{
    // The 0 leaves the status change time of each entry as it was.
    return renameFile(from, PathRef(to), 0);
}

bool RunResults::renameFile(const QByteArray &from, const PathRef &renamed, qint64 changedNs)
{
    const QByteArray to = renamed.bytes();
    if (from == to)
        return false;
    bool found = false;
    // One stored copy of the new path, which every list naming the file shares.
    const auto rename = [&](FileRef &f) {
        if (f.path.equals(from)) {
            f.path = renamed;
            if (changedNs != 0)
                f.changedNs = changedNs;
            found = true;
        }
    };
    for (DupGroup &g : m_dups) {
        for (FileRef &f : g.members)
            rename(f);
        for (FileRef &f : g.otherNames)
            if (f.path.equals(from))
                f.path = renamed; // not a listed name: observers are not told of it alone
    }
    for (ZeroFile &z : m_zero)
        rename(z.file);
    for (SameGroup &g : m_same)
        for (FileRef &f : g.members)
            rename(f);
    // The mark moves to the new path before fileRenamed is emitted, so a slot that looks it up by
    // that path finds it.
    const bool marksChanged = m_marks.rename(from, renamed);
    const bool sharingChanged = m_sharing.rename(from, renamed);
    if (found)
        emit fileRenamed(from, to);
    if (marksChanged)
        m_marks.tellChanged();
    if (sharingChanged)
        m_sharing.tellChanged();
    // True only when a listed entry had the path; a file known only as another name is renamed in
    // its group, yet gives false and no fileRenamed.
    return found;
}

// Hands each entry of the three lists, other names included, to `visit` by reference, so that it
// can be changed in place.
template <class Visit>
static void forEachEntry(std::vector<DupGroup> &dups, QList<ZeroFile> &zero, std::vector<SameGroup> &same,
                         const Visit &visit)
{
    for (DupGroup &g : dups) {
        for (FileRef &f : g.members)
            visit(f);
        for (FileRef &f : g.otherNames)
            visit(f);
    }
    for (ZeroFile &z : zero)
        visit(z.file);
    for (SameGroup &g : same)
        for (FileRef &f : g.members)
            visit(f);
}

void RunResults::nameNowOf(const QByteArray &path, const FileRef &now)
{
    forEachEntry(m_dups, m_zero, m_same, [&](FileRef &f) {
        // Matched by path, because the entry still holds the device and inode the name had before
        // it was linked.
        if (f.path.equals(path)) {
            f.device = now.device;
            f.inode = now.inode;
            f.size = now.size;
            f.time = now.time;
            f.changedNs = now.changedNs;
        }
    });
}

void RunResults::takeOwnChange(quint64 device, quint64 inode, qint64 before, qint64 now)
{
    forEachEntry(m_dups, m_zero, m_same, [&](FileRef &f) {
        // Entries are matched by identity, so each name of the file is reached. With `before` 100
        // and `now` 250, an entry at 100 becomes 250, while one at 90 keeps 90: that difference
        // came from some other change and must stay visible to later checks.
        if (f.device == device && f.inode == inode && f.changedNs == before)
            f.changedNs = now;
    });
}

RunResults &ResultsOfRun()
{
    // Made at the first call and not deleted, so no destructor runs at exit and references handed
    // out stay good while other static objects are torn down.
    static RunResults *results = new RunResults; // lives as long as the program
    return *results;
}

} // namespace tf
