// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/FolderWalk.h"

#include "run/ProgressHost.h"
#include "run/RunState.h"
#include "run/FileTable.h"

#include <QByteArrayView>
#include <QFile>
#include <QHashFunctions>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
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

// How many files ahead of the one in hand are measured at once, per thread: enough that the
// threads' hand-over costs little beside the status calls, few enough that a run of them is
// done well within the time between two yields the windows allow.
constexpr qsizetype RunPerThread = 32;

} // namespace

int WalkThreads()
{
    const int chosen = chosenWalkThreads.load();
    if (chosen >= 1)
        return chosen;
    if (const char *env = std::getenv("TWINFOLD_WALKERS"); env && *env)
        return std::clamp(std::atoi(env), 1, 64);
    // Status calls scale with the cores until the file system's own locks and the hand-over
    // between threads take over; a few threads get most of what there is.
    const int cores = int(std::thread::hardware_concurrency());
    return std::clamp(cores / 2, 1, 4);
}

void SetWalkThreads(int threads)
{
    chosenWalkThreads.store(threads < 1 ? -1 : threads);
}

struct MeasureCrew::Shared
{
    struct Job
    {
        const std::function<void(qsizetype)> &task;
        qsizetype count;
        std::atomic<qsizetype> next{0};
    };

    static void work(Job &job)
    {
        for (;;) {
            const qsizetype i = job.next.fetch_add(1, std::memory_order_relaxed);
            if (i >= job.count)
                return;
            job.task(i);
        }
    }

    void run()
    {
        quint64 seen = 0;
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return quit || (job && generation != seen); });
            if (quit)
                return;
            seen = generation;
            Job *j = job;
            ++inside;
            lock.unlock();
            work(*j);
            lock.lock();
            if (--inside == 0)
                idle.notify_all();
        }
    }

    void stop()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            quit = true;
        }
        wake.notify_all();
        for (std::thread &t : threads)
            t.join();
        threads.clear();
        quit = false;
    }

    std::mutex mutex;
    std::condition_variable wake, idle;
    std::vector<std::thread> threads;
    Job *job = nullptr;     // the run being measured, open to threads that join it
    quint64 generation = 0; // counts the runs, so a thread joins each at most once
    int inside = 0;         // threads working on the open run
    bool quit = false;
};

MeasureCrew &MeasureCrew::shared()
{
    static MeasureCrew crew;
    return crew;
}

MeasureCrew::~MeasureCrew()
{
    if (m)
        m->stop();
}

void MeasureCrew::each(qsizetype count, const std::function<void(qsizetype)> &task)
{
    if (count <= 0)
        return;
    Shared::Job job{task, count};
    const int threads = WalkThreads();
    if (threads <= 1 || count < 4) {
        Shared::work(job);
        return;
    }
    if (!m)
        m = std::make_unique<Shared>();
    if (m->threads.size() != size_t(threads - 1)) {
        m->stop();
        for (int i = 1; i < threads; ++i)
            m->threads.emplace_back([s = m.get()] { s->run(); });
    }
    {
        std::lock_guard<std::mutex> lock(m->mutex);
        m->job = &job;
        ++m->generation;
    }
    m->wake.notify_all();
    Shared::work(job);
    // Closed to threads that have not joined yet; those inside finish their tasks.
    std::unique_lock<std::mutex> lock(m->mutex);
    m->job = nullptr;
    m->idle.wait(lock, [&] { return m->inside == 0; });
}

void MeasureCrew::measure(int fd, const QByteArray &folderPath, const NameList &names,
                          qsizetype from, qsizetype count, Measured *results)
{
    const bool seam = FileFaults::any(); // it matches full paths
    each(count, [&](qsizetype i) {
        const QByteArray &name = names.at(from + i);
        const QByteArray full = seam ? folderPath + name : QByteArray();
        Measured &r = results[i];
        errno = 0;
        r.error = MeasureFileAt(fd, name, full, r.facts) ? 0 : (errno != 0 ? errno : EIO);
    });
}

void FolderListings::keep(int target, const QByteArray &path, Listing listing)
{
    m_listings.insert(qMakePair(target, path), std::move(listing));
}

bool FolderListings::take(int target, const QByteArray &path, const FileId &id, NameList &files,
                          NameList &subFolders)
{
    const auto it = m_listings.find(qMakePair(target, path));
    if (it == m_listings.end())
        return false;
    const bool same = it->id == id;
    if (same) {
        files = unpack(it->files);
        subFolders = unpack(it->subFolders);
    }
    m_listings.erase(it);
    return same;
}

QByteArray FolderListings::pack(const NameList &names)
{
    qsizetype size = 0;
    for (const QByteArray &n : names)
        size += n.size() + 1;
    QByteArray out;
    out.reserve(size);
    for (const QByteArray &n : names) {
        out += n;
        out += '\0';
    }
    return out;
}

NameList FolderListings::unpack(const QByteArray &packed)
{
    NameList names;
    qsizetype from = 0;
    while (from < packed.size()) {
        const qsizetype end = packed.indexOf('\0', from);
        names.append(packed.mid(from, end - from));
        from = end + 1;
    }
    return names;
}

bool IsVanished(int error)
{
    return error == ENOENT || error == ENOTDIR || error == ELOOP;
}

FolderWalk::~FolderWalk()
{
    for (const Level &l : m_levels)
        if (l.fd >= 0)
            ::close(l.fd);
}

void FolderWalk::walkTarget(const QString &folder, const QString &specs, bool withSubfolders)
{
    ++m_target;
    if (!arrive())
        return;
    m_specs = SpecMatcher(specs);
    m_withSubfolders = withSubfolders;
    QByteArray path = folderForm(QFile::encodeName(folder));
    const int fd = OpenFolder(path);
    if (fd < 0) {
        const int error = errno;
        if (!IsVanished(error))
            reportFolder(path, error);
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
        const Level &parent = m_levels[at];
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
    // A sub-folder on another file system is the mount point of another drive: never entered.
    if (parent && id.device != parent->device) {
        ::close(fd);
        return false;
    }
    NameList matching, subFolders;
    if (!m_store || m_keep || !m_store->take(m_target, path, id, matching, subFolders)) {
        NameList files;
        quint64 device = 0;
        const int error = ListOpenFolder(fd, &files, m_withSubfolders ? &subFolders : nullptr, false,
                                         &device);
        if (error != 0)
            reportFolder(path, error); // what was read before the failure is walked
        matching = m_specs.matching(files);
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
    m_measuredFrom = m_measuredTo = 0;
    visit(WalkFolder{top.path, top.fd, matching});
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
    if (index < m_measuredFrom || index >= m_measuredTo) {
        const int threads = WalkThreads();
        const qsizetype run = threads <= 1 ? 1 : RunPerThread * threads;
        const qsizetype count = std::min(folder.files.size() - index, run);
        if (m_measured.size() < size_t(count))
            m_measured.resize(size_t(count));
        MeasureCrew::shared().measure(folder.fd, folder.path, folder.files, index, count,
                                      m_measured.data());
        m_measuredFrom = index;
        m_measuredTo = index + count;
    }
    const Measured &r = m_measured[size_t(index - m_measuredFrom)];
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
    // What was measured before the pause may have changed during it.
    m_measuredTo = m_measuredFrom;
    while (SearchState == StatePaused)
        m_host.yieldWhilePaused();
}

qsizetype FolderWalk::repeatOf(const FileId &id, const QByteArray &name) const
{
    if (m_slots.empty())
        return 0;
    const size_t mask = m_slots.size() - 1;
    for (size_t i = hashOf(id, name) & mask; m_slots[i] != 0; i = (i + 1) & mask) {
        const FileEntry &e = FileTable(m_slots[i]);
        if (e.Id == id && FileTable.nameOf(e) == QByteArrayView(name))
            return qsizetype(m_slots[i]);
    }
    return 0;
}

void FolderWalk::reached(qsizetype record) const
{
    if (m_reference)
        FileTable(record).Reference = true;
}

void FolderWalk::expectRecords(qsizetype records)
{
    // Kept at most half full, as noteRecord keeps it.
    size_t size = std::max<size_t>(1024, m_slots.size());
    while (size < 2 * (m_used + size_t(std::max<qsizetype>(records, 0)) + 1))
        size *= 2;
    if (size > m_slots.size())
        placeAll(size);
}

void FolderWalk::place(quint32 record)
{
    const FileEntry &e = FileTable(record);
    const size_t mask = m_slots.size() - 1;
    size_t i = hashOf(e.Id, FileTable.nameOf(e)) & mask;
    while (m_slots[i] != 0)
        i = (i + 1) & mask;
    m_slots[i] = record;
}

void FolderWalk::placeAll(size_t size)
{
    const std::vector<quint32> old = std::move(m_slots);
    m_slots.assign(size, 0);
    for (const quint32 r : old)
        if (r != 0)
            place(r);
}

FileEntry &FolderWalk::storeRecord(const WalkFolder &folder, const QByteArray &name, const FileId &id)
{
    ++FileCount;
    if (FileTable.size() < FileCount)
        FileTable.growTo(FileCount);
    if (m_visitedFolder == FileEntry::NoFolder)
        m_visitedFolder = FileTable.addFolder(folder.path);
    FileEntry &e = FileTable(FileCount);
    e = FileEntry();
    FileTable.setName(e, m_visitedFolder, name);
    e.Id = id;
    stamp(e);
    noteRecord(FileCount);
    return e;
}

void FolderWalk::noteRecord(qsizetype record)
{
    if ((m_used + 1) * 2 > m_slots.size())
        placeAll(std::max<size_t>(1024, m_slots.size() * 2));
    place(quint32(record));
    ++m_used;
}

} // namespace tf
