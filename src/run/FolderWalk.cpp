// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/FolderWalk.h"

#include "run/ProgressHost.h"
#include "platform/LosslessText.h"
#include "run/RunState.h"
#include "run/FileTable.h"
#include "run/Paths.h"

#include <QByteArrayView>
#include <QFile>
#include <QHashFunctions>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tf {

namespace {

// The folder's path in the one form every walk stores: runs of '/' folded, one '/' at the end.
QByteArray folderForm(const QByteArray &folder)
{
    QByteArray out;
    out.reserve(folder.size() + 1);
    for (const char c : folder) {
        if (c == '/' && out.endsWith('/'))
            continue;
        out += c;
    }
    if (!out.endsWith('/'))
        out += '/';
    return out;
}

QByteArray withoutSep(const QByteArray &path)
{
    return path.size() > 1 && path.endsWith('/') ? path.chopped(1) : path;
}

bool identityOf(int fd, FileId &id)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return false;
    id = FileId{quint64(st.st_dev), quint64(st.st_ino)};
    return true;
}

size_t hashOf(const FileId &id, QByteArrayView name)
{
    return qHash(name, qHashMulti(0, id.device, id.inode));
}

std::atomic<int> chosenWalkThreads{-1};

// How many files of a folder are measured ahead at most, at once, and at least: a folder of
// fewer is measured faster alone than handed over.
constexpr qsizetype AheadRun = 4096;
constexpr qsizetype AheadAtLeast = 8;
// Files per thread woken: a thread is woken only for a share of the batch worth its wake-up.
constexpr qsizetype FilesPerWake = 8;

} // namespace

int WalkThreads()
{
    const int chosen = chosenWalkThreads.load();
    if (chosen >= 1)
        return chosen;
    // TWINFOLD_WALKERS=N sets the number; 0 (or anything else) leaves it to the machine.
    if (const char *env = std::getenv("TWINFOLD_WALKERS"); env && std::atoi(env) >= 1)
        return std::min(std::atoi(env), 64);
    return CrewThreads(CrewUse::Walk);
}

void SetWalkThreads(int threads)
{
    chosenWalkThreads.store(threads < 1 ? -1 : threads);
}

MeasureCrew &MeasureCrew::shared()
{
    static MeasureCrew crew;
    return crew;
}

int MeasureCrew::WalkThreadsChosen()
{
    return WalkThreads();
}

void MeasureCrew::post(std::shared_ptr<CrewBatch> batch, qsizetype tasks)
{
    m_crew.post(std::move(batch), tasks, WalkThreads(), FilesPerWake);
}

Measured MeasureCrew::measureNow(int fd, const QByteArray &folderPath, const QByteArray &name,
                                 bool seam)
{
    Measured r;
    errno = 0;
    // The fault seam matches full paths; without it none is needed.
    if (!MeasureFileAt(fd, name, seam ? folderPath + name : QByteArray(), r.facts))
        r.error = errno != 0 ? errno : EIO;
    return r;
}

std::shared_ptr<AheadBatch<Measured>> MeasureCrew::measureAhead(int fd, const QByteArray &folderPath,
                                                                 const NameList &names,
                                                                 qsizetype from, qsizetype count)
{
    const bool seam = FileFaults::any();
    auto batch = std::make_shared<AheadBatch<Measured>>(
        count, [fd, folderPath, names, from, seam](qsizetype i) {
            return measureNow(fd, folderPath, names.at(from + i), seam);
        });
    shared().post(batch, count);
    return batch;
}

bool IsVanished(int error)
{
    return error == ENOENT || error == ENOTDIR || error == ELOOP;
}

FolderWalk::~FolderWalk()
{
    // No thread of the crew measures anything of this walk once it is over.
    m_ahead.reset();
    MeasureCrew::shared().settle();
    for (const Level &l : m_levels)
        if (l.fd >= 0)
            ::close(l.fd);
}

void FolderWalk::walkTarget(const SearchTarget &target, qint32 place)
{
    m_filterHeld = target.filter;
    m_filter = m_filterHeld.get();
    setTarget(place, target.reference);
    if (target.files.isEmpty())
        walkTarget(FolderPart(target.text), NamePart(target.text), target.withSubfolders());
    else
        walkFiles(FolderPart(target.text), target.files);
    m_filterHeld.reset();
    m_filter = nullptr;
}

void FolderWalk::filterNames(const QByteArray &path, NameList &names, bool folders) const
{
    if (!m_filter || !m_filter->filtersNames())
        return;
    names.removeIf([&](const QByteArray &name) { return m_filter->leavesOut(path, name, folders); });
}

void FolderWalk::walkFiles(const QString &folder, const QByteArray &files)
{
    ++m_target;
    if (!arrive())
        return;
    m_withSubfolders = false;
    QByteArray path = folderForm(LosslessBytes(folder));
    const int fd = OpenFolder(path);
    if (fd < 0) {
        const int error = errno;
        if (!IsVanished(error))
            reportFolder(path, error);
        return;
    }
    m_trash = TrashFolders();
    FileId id;
    if (m_trash.isInTrash(fd) || !identityOf(fd, id)) {
        ::close(fd);
        return;
    }
    // The names the filter keeps, each with its own place in the order of the targets.
    const NameList names = FolderListings::unpack(files);
    NameList kept;
    m_namePlaces.clear();
    for (qsizetype k = 0; k < names.size(); ++k) {
        if (m_filter && m_filter->leavesOut(path, names[k], false))
            continue;
        kept.append(names[k]);
        m_namePlaces.push_back(m_targetIndex + qint32(k));
    }
    m_levels.push_back(Level{std::move(path), QByteArray(), id, fd, NameList(), 0});
    m_visitedFolder = FileEntry::NoFolder;
    m_ahead.reset();
    m_measuredFrom = 0;
    if (!kept.isEmpty())
        visit(WalkFolder{m_levels.back().path, fd, kept, id});
    m_ahead.reset();
    leave();
    m_namePlaces.clear();
}

void FolderWalk::walkTarget(const QString &folder, const QString &specs, bool withSubfolders)
{
    ++m_target;
    if (!arrive())
        return;
    m_specs = SpecMatcher(specs);
    m_withSubfolders = withSubfolders;
    QByteArray path = folderForm(LosslessBytes(folder));
    const int fd = OpenFolder(path);
    if (fd < 0) {
        const int error = errno;
        if (!IsVanished(error))
            reportFolder(path, error);
        return;
    }
    // The trash is the user's, not files to compare: a target in it finds nothing.
    m_trash = TrashFolders();
    if (m_trash.isInTrash(fd)) {
        ::close(fd);
        return;
    }
    if (!enter(fd, std::move(path), QByteArray(), nullptr))
        return;
    while (!m_levels.empty()) {
        const size_t at = m_levels.size() - 1;
        if (!wantsMore(m_levels[at])) {
            leave();
            continue;
        }
        const QByteArray name = m_levels[at].subFolders.at(m_levels[at].next++);
        if (!arrive())
            continue; // the run stopped: every level is left
        if (m_levels[at].fd < 0 && !reopen(at)) {
            // The folder is no longer the one that was listed: none of the rest of it is walked.
            reportFolder(m_levels[at].path, errno);
            m_levels[at].next = m_levels[at].subFolders.size();
            continue;
        }
        Level &parent = m_levels[at];
        if (TrashFolders::isTrashName(name)) {
            // A trash folder of the mount whose top folder this is: never entered.
            if (parent.mountTop < 0)
                parent.mountTop = TrashFolders::isMountTop(parent.fd) ? 1 : 0;
            if (parent.mountTop == 1)
                continue;
        }
        QByteArray childPath = parent.path + name + '/';
        const int child = OpenFolderAt(parent.fd, name, withoutSep(childPath));
        if (child < 0) {
            // A folder that is gone, or that was swapped for a link or a file, is passed over.
            const int error = errno;
            if (!IsVanished(error))
                reportFolder(childPath, error);
            continue;
        }
        const FileId parentId = parent.id;
        enter(child, std::move(childPath), name, &parentId);
    }
}

bool FolderWalk::enter(int fd, QByteArray path, QByteArray name, const FileId *parent)
{
    FileId id;
    if (!identityOf(fd, id)) {
        reportFolder(path, errno);
        ::close(fd);
        return false;
    }
    // A sub-folder on another file system is the mount point of another drive: never entered
    // (unless the filter crosses mounts, and then never one of the kernel's own file systems);
    // nor is the home trash.
    const bool otherMount = parent && id.device != parent->device
                            && !(m_filter && m_filter->crossMounts && !IsKernelFileSystem(fd));
    if (otherMount || (parent && m_trash.isHomeTrash(id.device, id.inode))) {
        ::close(fd);
        return false;
    }
    NameList matching, subFolders;
    if (!m_store || m_keep || !m_store->take(m_target, path, id, matching, subFolders)) {
        NameList files;
        // The folder's status was taken on entering it: the listing needs no second one.
        const int error = ListOpenFolderOn(fd, id.device, &files,
                                           m_withSubfolders ? &subFolders : nullptr);
        if (error != 0)
            reportFolder(path, error); // what was read before the failure is walked
        matching = m_specs.matching(files);
        filterNames(path, matching, false);
        filterNames(path, subFolders, true);
        if (m_store && m_keep)
            m_store->keep(m_target, path,
                          {id, FolderListings::pack(matching), FolderListings::pack(subFolders)});
    }
    m_levels.push_back(Level{std::move(path), std::move(name), id, fd, std::move(subFolders), 0});
    // The target's folder and the deepest levels stay open; the level beyond them is closed.
    if (m_levels.size() > size_t(OpenLevels) + 1) {
        Level &far = m_levels[m_levels.size() - 1 - size_t(OpenLevels)];
        if (far.fd >= 0 && &far != &m_levels.front()) {
            ::close(far.fd);
            far.fd = -1;
        }
    }
    const Level &top = m_levels.back();
    m_visitedFolder = FileEntry::NoFolder;
    m_ahead.reset();
    m_measuredFrom = 0;
    visit(WalkFolder{top.path, top.fd, matching, top.id});
    return true;
}

void FolderWalk::leave()
{
    Level child = std::move(m_levels.back());
    m_levels.pop_back();
    if (!m_levels.empty() && child.fd >= 0 && m_withSubfolders && SearchState == StateRunning) {
        Level &parent = m_levels.back();
        if (parent.fd < 0) {
            // The way back up: ".." of the child, if it is still the folder that was listed.
            int up;
            do {
                up = ::openat(child.fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
            } while (up < 0 && errno == EINTR);
            FileId id;
            if (up >= 0 && identityOf(up, id) && id == parent.id)
                parent.fd = up;
            else if (up >= 0)
                ::close(up);
        }
    }
    if (child.fd >= 0)
        ::close(child.fd);
}

bool FolderWalk::reopen(size_t level)
{
    // From the nearest open ancestor (the target's folder is always open), name by name, each
    // step checked against the folder that was listed there.
    size_t from = level;
    while (from > 0 && m_levels[from - 1].fd < 0)
        --from;
    if (from == 0) {
        errno = EBADF;
        return false;
    }
    const int base = m_levels[from - 1].fd;
    int current = base;
    for (size_t i = from; i <= level; ++i) {
        const Level &l = m_levels[i];
        const int next = OpenFolderAt(current, l.name, withoutSep(l.path));
        const int error = errno;
        if (current != base)
            ::close(current);
        if (next < 0) {
            errno = error;
            return false;
        }
        FileId id;
        if (!identityOf(next, id) || !(id == l.id)) {
            ::close(next);
            errno = ENOENT;
            return false;
        }
        current = next;
    }
    m_levels[level].fd = current;
    return true;
}

bool FolderWalk::wantsMore(const Level &level) const
{
    return m_withSubfolders && SearchState == StateRunning
           && level.next < level.subFolders.size();
}

void FolderWalk::reportFolder(const QByteArray &path, int error)
{
    if (m_reportFolders)
        m_host.cannotRead(withoutSep(path), error);
}

bool FolderWalk::measure(const WalkFolder &folder, qsizetype index, FileFacts &facts)
{
    Measured r;
    if (m_ahead && index >= m_measuredFrom && index < m_measuredFrom + m_ahead->count()) {
        r = m_ahead->take(index - m_measuredFrom);
    } else {
        // The rest of the folder (a stretch of it) is measured ahead on the crew.
        const qsizetype count = std::min(folder.files.size() - index, AheadRun);
        m_ahead.reset();
        if (count >= AheadAtLeast && MeasureCrew::shared().active()) {
            m_ahead = MeasureCrew::measureAhead(folder.fd, folder.path, folder.files, index, count);
            m_measuredFrom = index;
            r = m_ahead->take(0);
        } else {
            r = MeasureCrew::measureNow(folder.fd, folder.path, folder.files.at(index),
                                        FileFaults::any());
        }
    }
    if (r.error == 0) {
        facts = r.facts;
        return true;
    }
    // The whole path is what a report names.
    if (!IsVanished(r.error))
        m_host.cannotRead(folder.path + folder.files.at(index), r.error);
    return false;
}

void FolderWalk::yieldAndWait()
{
    m_host.yield();
    if (SearchState != StatePaused)
        return;
    // What was measured before the pause may have changed during it: the files not yet taken
    // are measured again after it.
    m_ahead.reset();
    MeasureCrew::shared().settle();
    while (SearchState == StatePaused)
        m_host.yieldWhilePaused();
}

qsizetype FolderWalk::repeatOf(const FileId &id, const QByteArray &name) const
{
    const size_t hash = hashOf(id, name);
    const FileTable &records = *m_table;
    // The table the records are being moved out of still holds every record it held.
    for (const SlotTable *held : {&m_slots, &m_movingSlots}) {
        if (held->empty())
            continue;
        const quint32 found = held->find(hash, [&](quint32 record) {
            const FileEntry &e = records(record);
            return e.Id == id && records.nameOf(e) == QByteArrayView(name);
        });
        if (found != 0)
            return qsizetype(found);
    }
    return 0;
}

void FolderWalk::reached(qsizetype record) const
{
    if (m_reference)
        (*m_table)(record).Reference = true;
}

void FolderWalk::expectRecords(qsizetype records)
{
    // Kept at most three quarters full, as noteRecord keeps it: linear probing stays short, and
    // the table is half the size a half-full one would need past a power of two.
    size_t size = std::max<size_t>(1024, m_slots.size());
    while (size * 3 < 4 * (m_used + size_t(std::max<qsizetype>(records, 0)) + 1))
        size *= 2;
    if (size > m_slots.size())
        placeAll(size);
}

void FolderWalk::place(quint32 record)
{
    const FileEntry &e = (*m_table)(record);
    m_slots.place(record, hashOf(e.Id, m_table->nameOf(e)));
}

void FolderWalk::placeAll(size_t size)
{
    const SlotTable old = std::move(m_slots);
    m_slots.reset(size);
    for (const quint32 r : old.numbers())
        if (r != 0)
            place(r);
    // Records still to be moved out of the table before are placed now as well.
    for (; m_movedUpTo < m_movingSlots.size(); ++m_movedUpTo)
        if (m_movingSlots.at(m_movedUpTo) != 0)
            place(m_movingSlots.at(m_movedUpTo));
    m_movingSlots = SlotTable();
    m_movedUpTo = 0;
}

FileEntry &FolderWalk::storeRecord(const WalkFolder &folder, qsizetype index, const FileId &id)
{
    const QByteArray &name = folder.files.at(index);
    FileTable &table = *m_table;
    FileEntry &e = table.addRecord();
    if (m_visitedFolder == FileEntry::NoFolder)
        m_visitedFolder = table.addFolder(folder.path, FolderIdentity{folder.id.device, folder.id.inode});
    e = FileEntry();
    table.setName(e, m_visitedFolder, name);
    e.Id = id;
    stamp(e);
    if (!m_namePlaces.empty())
        e.Target = m_namePlaces[size_t(index)];
    noteRecord(table.count());
    return e;
}

void FolderWalk::noteRecord(qsizetype record)
{
    if ((m_used + 1) * 4 > m_slots.size() * 3) {
        if (m_slots.empty()) {
            m_slots.reset(1024);
        } else {
            // A table twice the size; the records are moved over a few with each record
            // noted from now on (all of them long before it is half full), so no single record
            // waits for a whole table to be placed anew.
            if (!m_movingSlots.empty())
                placeAll(m_slots.size()); // not met: a move ends long before the next growth
            m_movingSlots = std::move(m_slots);
            m_movedUpTo = 0;
            m_slots.reset(m_movingSlots.size() * 2);
        }
    }
    place(quint32(record));
    ++m_used;
    if (!m_movingSlots.empty()) {
        const size_t end = std::min(m_movingSlots.size(), m_movedUpTo + MovedPerRecord);
        for (; m_movedUpTo < end; ++m_movedUpTo)
            if (m_movingSlots.at(m_movedUpTo) != 0)
                place(m_movingSlots.at(m_movedUpTo));
        if (m_movedUpTo == m_movingSlots.size()) {
            m_movingSlots = SlotTable();
            m_movedUpTo = 0;
        }
    }
}

} // namespace tf
