// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileAccess.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <mutex>

#include <algorithm>
#include <vector>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace tf {

namespace {

// 100 ns intervals between 1601-01-01 and 1970-01-01.
constexpr qint64 EpochDelta = 116444736000000000LL;

// What fstat told at open time, per descriptor: the length, time and identity are read from
// it, so a file opened to be measured costs one open, one fstat and one close. The sequential
// hint is given before the first read, so files only measured never pay for it.
struct OpenInfo
{
    qint64 size = -1;
    FileTime time = 0;
    FileId id;
    bool hinted = false;
};

std::vector<OpenInfo> &openInfo()
{
    static std::vector<OpenInfo> v;
    return v;
}

OpenInfo *infoOf(FileHandle h)
{
    auto &v = openInfo();
    return (h >= 0 && size_t(h) < v.size() && v[size_t(h)].size >= 0) ? &v[size_t(h)] : nullptr;
}

struct Faults
{
    QSet<QByteArray> open, read, time, birth;
    QHash<int, int> kinds; // handle -> bit 1 read fault, bit 2 time fault
    std::function<void(const QByteArray &)> onOpen;
    std::function<void(const QByteArray &, qint64)> onRead;
    QHash<int, QByteArray> paths; // handle -> the path it was opened by, while onRead is set
    bool any = false;
};

Faults &faults()
{
    static Faults f;
    return f;
}

} // namespace

namespace FileFaults {
void failOpen(const QByteArray &path) { faults().open.insert(path); faults().any = true; }
void failRead(const QByteArray &path) { faults().read.insert(path); faults().any = true; }
void failTime(const QByteArray &path) { faults().time.insert(path); faults().any = true; }
void hideBirthTime(const QByteArray &path) { faults().birth.insert(path); faults().any = true; }
bool birthTimeHidden(const QByteArray &path) { return faults().any && faults().birth.contains(path); }
void failOpen(const QString &path) { failOpen(QFile::encodeName(path)); }
void failRead(const QString &path) { failRead(QFile::encodeName(path)); }
void failTime(const QString &path) { failTime(QFile::encodeName(path)); }
void onOpen(std::function<void(const QByteArray &)> hook)
{
    faults().onOpen = std::move(hook);
    if (faults().onOpen)
        faults().any = true;
}
void onRead(std::function<void(const QByteArray &, qint64)> hook)
{
    faults().onRead = std::move(hook);
    if (faults().onRead)
        faults().any = true;
}
void clear() { faults() = Faults(); }
bool any() { return faults().any; }
} // namespace FileFaults

namespace {

// Opens a regular file named relative to an open folder for reading, never through a final link
// and never hanging on a FIFO (O_NONBLOCK, which changes nothing for a regular file), and gives
// its status. -1 with errno set: the system's reason, EISDIR for a folder and EINVAL for anything
// else that is not a regular file. Safe on any thread.
int OpenRegularAt(int folderFd, const char *name, struct stat &st)
{
    int fd;
    do {
        fd = ::openat(folderFd, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    const bool measured = ::fstat(fd, &st) == 0;
    if (!measured || !S_ISREG(st.st_mode)) {
        const int why = !measured ? errno : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        errno = why;
        return -1;
    }
    return fd;
}

FileHandle openRegular(int folderFd, const QByteArray &encoded, const QByteArray &path)
{
    Faults &f = faults();
    if (f.any && f.open.contains(path)) {
        errno = EACCES;
        return InvalidHandle;
    }
    if (encoded.isEmpty())
        return InvalidHandle;
    struct stat st;
    const int fd = OpenRegularAt(folderFd, encoded.constData(), st);
    if (fd < 0)
        return InvalidHandle;
    auto &v = openInfo();
    if (size_t(fd) >= v.size())
        v.resize(size_t(fd) + 64);
    OpenInfo &info = v[size_t(fd)];
    info.size = qint64(st.st_size);
    info.time = FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    info.id = FileId{quint64(st.st_dev), quint64(st.st_ino)};
    info.hinted = false;
    if (f.any) {
        int kind = (f.read.contains(path) ? 1 : 0) | (f.time.contains(path) ? 2 : 0);
        if (kind)
            f.kinds.insert(fd, kind);
        if (f.onRead)
            f.paths.insert(fd, path);
        if (f.onOpen)
            f.onOpen(path);
    }
    return fd;
}

} // namespace

namespace {

// True when the status shows that the effective ids may read the file: the super-user may read
// any file, and the owner exactly when the owner's read bit is set (an access list never
// changes the owner's class). Any other case is left to the kernel's own check.
bool ReadableByStatus(const struct stat &st)
{
    static const uid_t effective = ::geteuid();
    if (effective == 0)
        return true;
    return st.st_uid == effective && (st.st_mode & S_IRUSR) != 0;
}

} // namespace

namespace {

// MeasureFileAt past the fault seam, for a name that is not empty.
bool measureNameAt(int folderFd, const char *name, FileFacts &facts)
{
    struct stat st;
    if (::fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (!S_ISREG(st.st_mode)) {
        errno = ENOENT; // no regular file by that name any more
        return false;
    }
    // The open for reading succeeds where read access is granted to the effective ids. Where
    // the status alone settles it (the super-user, or the owner, whose class of the mode no
    // access list changes) no second call is made: in a tree of one's own files that halves
    // the walk's calls.
    if (!ReadableByStatus(st) && ::faccessat(folderFd, name, R_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    facts.size = qint64(st.st_size);
    facts.time = FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    facts.id = FileId{quint64(st.st_dev), quint64(st.st_ino)};
    facts.changedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return true;
}

} // namespace

bool MeasureFileAt(int folderFd, const QByteArray &encoded, const QByteArray &fullPath,
                   FileFacts &facts)
{
    Faults &f = faults();
    if (f.any && f.open.contains(fullPath)) {
        errno = EACCES;
        return false;
    }
    if (f.any && f.time.contains(fullPath)) {
        errno = EIO;
        return false;
    }
    if (encoded.isEmpty()) {
        errno = ENOENT;
        return false;
    }
    return measureNameAt(folderFd, encoded.constData(), facts);
}

bool MeasureFileAt(int folderFd, const QString &name, const QString &fullPath, FileFacts &facts)
{
    return MeasureFileAt(folderFd, QFile::encodeName(name), QFile::encodeName(fullPath), facts);
}

bool MeasureFile(const QByteArray &path, FileFacts &facts)
{
    if (path.size() < PATH_MAX)
        return MeasureFileAt(AT_FDCWD, path, path, facts);
    QByteArray name;
    const int dfd = OpenParentFolder(path, &name);
    if (dfd < 0)
        return false;
    const bool ok = MeasureFileAt(dfd, name, path, facts);
    const int why = errno;
    if (dfd != AT_FDCWD)
        ::close(dfd);
    errno = why;
    return ok;
}

namespace {

// The kept folder `place` names for `path`, and the file's name in it; -1 when there is none.
int placedFolder(const QByteArray &path, const FilePlace &place, const char *&name)
{
    if (!place.folders || place.nameAt <= 0 || place.nameAt >= path.size())
        return -1;
    const int fd = place.folders->descriptor(place.folder, QByteArrayView(path).first(place.nameAt));
    if (fd >= 0)
        name = path.constData() + place.nameAt;
    return fd;
}

} // namespace

bool MeasureFile(const QByteArray &path, FileFacts &facts, const FilePlace &place)
{
    const char *name = nullptr;
    const int dfd = placedFolder(path, place, name);
    if (dfd < 0)
        return MeasureFile(path, facts);
    return MeasureFileAt(dfd, QByteArray::fromRawData(name, path.size() - place.nameAt), path, facts);
}

bool MeasureFileIn(QByteArrayView folder, QByteArrayView name, FileFacts &facts, const FilePlace &place)
{
    // With no fault set and the folder kept, the name alone is measured, copied to the stack.
    if (!faults().any && place.folders && !folder.isEmpty() && !name.isEmpty() && name.size() <= NAME_MAX
        && !name.contains('/')) {
        const int fd = place.folders->descriptor(place.folder, folder);
        if (fd >= 0) {
            char own[NAME_MAX + 1];
            std::memcpy(own, name.data(), size_t(name.size()));
            own[name.size()] = '\0';
            return measureNameAt(fd, own, facts);
        }
        // Not kept (or asked for the first time): by the whole path, without asking again.
        return MeasureFile(folder.toByteArray() + name.toByteArray(), facts);
    }
    QByteArray path;
    path.reserve(folder.size() + name.size());
    path.append(folder).append(name);
    return MeasureFile(path, facts, FilePlace{place.folders, place.folder, folder.size()});
}

namespace {
// The states of a folder that holds no descriptor.
constexpr int NeverAsked = -1;
constexpr int AskedOnce = -2;
constexpr int NotKept = -3; // it could not be opened, or the budget is spent
} // namespace

FolderDescriptors::FolderDescriptors(quint32 count, int budget)
    : m_fds(new std::atomic<int>[count]), m_count(count), m_budget(budget)
{
    for (quint32 i = 0; i < count; ++i)
        m_fds[i].store(NeverAsked, std::memory_order_relaxed);
}

FolderDescriptors::~FolderDescriptors()
{
    for (quint32 i = 0; i < m_count; ++i)
        if (const int fd = m_fds[i].load(); fd >= 0)
            ::close(fd);
}

int FolderDescriptors::descriptor(quint32 key, QByteArrayView folder)
{
    if (key >= m_count)
        return -1;
    std::atomic<int> &slot = m_fds[key];
    int state = slot.load(std::memory_order_acquire);
    if (state >= 0 || state == NotKept)
        return state >= 0 ? state : -1;
    if (state == NeverAsked) {
        if (slot.compare_exchange_strong(state, AskedOnce, std::memory_order_acq_rel))
            return -1;
        if (state >= 0 || state == NotKept)
            return state >= 0 ? state : -1;
    }
    if (m_budget.fetch_sub(1, std::memory_order_relaxed) <= 0) {
        slot.store(NotKept, std::memory_order_release);
        return -1;
    }
    const int saved = errno;
    const int fd = OpenFolder(folder.toByteArray());
    errno = saved;
    int expected = AskedOnce;
    if (slot.compare_exchange_strong(expected, fd >= 0 ? fd : NotKept, std::memory_order_acq_rel))
        return fd >= 0 ? fd : -1; // a folder that cannot be opened: its files' opens tell why
    // Another thread kept it meanwhile.
    if (fd >= 0)
        ::close(fd);
    m_budget.fetch_add(1, std::memory_order_relaxed);
    return expected >= 0 ? expected : -1;
}

int FolderDescriptors::defaultBudget()
{
    struct rlimit limit;
    const rlim_t files = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                             ? limit.rlim_cur
                             : 1024;
    // A quarter of the limit, so the walk, the readers' files and the cache keep the rest.
    return int(std::min<rlim_t>(files / 4, 1 << 20));
}

bool MeasureHandle(FileHandle handle, FileFacts &facts)
{
    struct stat st;
    if (handle < 0 || ::fstat(handle, &st) != 0)
        return false;
    facts.size = qint64(st.st_size);
    facts.time = FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    facts.id = FileId{quint64(st.st_dev), quint64(st.st_ino)};
    facts.changedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return true;
}

int OpenParentFolder(const QByteArray &path, QByteArray *name)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (name)
        *name = slash < 0 ? path : path.mid(slash + 1);
    if (slash < 0)
        return AT_FDCWD;
    const QByteArray folder = slash == 0 ? QByteArray("/") : path.left(slash);
    // Each step opens at most PATH_MAX - 1 bytes of the folder's path, cut at a '/', relative
    // to the folder the step before opened.
    int fd = AT_FDCWD;
    qsizetype pos = 0;
    while (pos < folder.size()) {
        qsizetype end = folder.size();
        if (end - pos >= PATH_MAX) {
            end = folder.lastIndexOf('/', pos + PATH_MAX - 2);
            if (end <= pos) { // one component longer than PATH_MAX cannot exist
                if (fd != AT_FDCWD)
                    ::close(fd);
                errno = ENAMETOOLONG;
                return -1;
            }
        }
        QByteArray step = folder.mid(pos, end - pos);
        if (step.isEmpty()) // the leading '/' of an absolute path
            step = QByteArray("/");
        int next;
        do {
            next = ::openat(fd, step.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        } while (next < 0 && errno == EINTR);
        const int saved = errno;
        if (fd != AT_FDCWD)
            ::close(fd);
        if (next < 0) {
            errno = saved;
            return -1;
        }
        fd = next;
        pos = end;
        while (pos < folder.size() && folder[pos] == '/')
            ++pos;
    }
    return fd;
}

namespace {

int openFolderRaw(int parentFd, const char *name, int flags)
{
    int fd;
    do {
        fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | flags);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool folderFault(const QByteArray &fullPath)
{
    const Faults &f = faults();
    if (f.any && f.open.contains(fullPath)) {
        errno = EACCES;
        return true;
    }
    return false;
}

} // namespace

int OpenFolderAt(int parentFd, const QByteArray &name, const QByteArray &fullPath)
{
    if (folderFault(fullPath))
        return -1;
    if (name.isEmpty()) {
        errno = ENOENT;
        return -1;
    }
    return openFolderRaw(parentFd, name.constData(), O_NOFOLLOW);
}

int OpenFolder(const QByteArray &path)
{
    QByteArray folder = path;
    while (folder.size() > 1 && folder.endsWith('/'))
        folder.chop(1);
    if (folderFault(folder))
        return -1;
    if (folder.isEmpty()) {
        errno = ENOENT;
        return -1;
    }
    if (folder.size() < PATH_MAX)
        return openFolderRaw(AT_FDCWD, folder.constData(), 0);
    QByteArray name;
    const int dfd = OpenParentFolder(folder, &name);
    if (dfd < 0)
        return -1;
    const int fd = openFolderRaw(dfd, name.constData(), 0);
    const int saved = errno;
    if (dfd != AT_FDCWD)
        ::close(dfd);
    errno = saved;
    return fd;
}

FileHandle OpenForRead(const QByteArray &path)
{
    if (path.size() < PATH_MAX)
        return openRegular(AT_FDCWD, path, path);
    QByteArray name;
    const int dfd = OpenParentFolder(path, &name);
    if (dfd < 0)
        return InvalidHandle;
    const FileHandle h = openRegular(dfd, name, path);
    if (dfd != AT_FDCWD)
        ::close(dfd);
    return h;
}

FileHandle OpenForRead(const QByteArray &path, const FilePlace &place)
{
    const char *name = nullptr;
    const int dfd = placedFolder(path, place, name);
    if (dfd < 0)
        return OpenForRead(path);
    return openRegular(dfd, QByteArray::fromRawData(name, path.size() - place.nameAt), path);
}

FileHandle OpenForRead(const QString &path)
{
    return OpenForRead(QFile::encodeName(path));
}

FileHandle OpenForReadAt(int folderFd, const QByteArray &name, const QByteArray &fullPath)
{
    return openRegular(folderFd, name, fullPath);
}

FileHandle OpenForReadAt(int folderFd, const QString &name, const QString &fullPath)
{
    return openRegular(folderFd, QFile::encodeName(name), QFile::encodeName(fullPath));
}

qint64 ReadBlock(FileHandle handle, char *buffer, qint64 n)
{
    if (handle < 0 || n < 0)
        return -1;
    Faults &f = faults();
    if (f.any && (f.kinds.value(handle) & 1)) {
        errno = EIO;
        return -1;
    }
    // A first read that asks for the whole file leaves nothing for read-ahead to do, so the
    // hint (a system call per file) is given only when more reads may follow.
    if (OpenInfo *info = infoOf(handle); info && !info->hinted) {
        if (info->size > n)
            ::posix_fadvise(handle, 0, 0, POSIX_FADV_SEQUENTIAL);
        info->hinted = true;
    }
    ssize_t got;
    do {
        got = ::read(handle, buffer, size_t(n));
    } while (got < 0 && errno == EINTR);
    if (f.any && f.onRead && got > 0) {
        const int saved = errno;
        f.onRead(f.paths.value(handle), qint64(got));
        errno = saved;
    }
    return got < 0 ? -1 : qint64(got);
}

qint64 ReadFull(FileHandle handle, char *buffer, qint64 n)
{
    qint64 done = 0;
    while (done < n) {
        const qint64 got = ReadBlock(handle, buffer + done, n - done);
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

bool SeekTo(FileHandle handle, qint64 offset)
{
    return handle >= 0 && offset >= 0 && ::lseek(handle, off_t(offset), SEEK_SET) == off_t(offset);
}

void CloseFileHandle(FileHandle handle)
{
    if (handle < 0)
        return;
    Faults &f = faults();
    if (f.any)
        f.kinds.remove(handle);
    if (OpenInfo *info = infoOf(handle))
        *info = OpenInfo();
    ::close(handle);
}

qint64 FileSizeOf(FileHandle handle)
{
    const OpenInfo *info = infoOf(handle);
    return info ? info->size : -1;
}

FileTime FileTimeFromUnix(qint64 seconds, qint64 nanoseconds)
{
    return seconds * 10000000LL + nanoseconds / 100 + EpochDelta;
}

qint64 UnixMsecsFromFileTime(FileTime time)
{
    const qint64 t = time - EpochDelta;
    // floor division, so times before 1970 round towards the past
    return t >= 0 ? t / 10000 : -((-t + 9999) / 10000);
}

bool LastWriteTimeOfHandle(FileHandle handle, FileTime &time)
{
    Faults &f = faults();
    const OpenInfo *info = infoOf(handle);
    if (!info || (f.any && (f.kinds.value(handle) & 2)))
        return false;
    time = info->time;
    return true;
}

bool LastWriteTimeOf(const QString &path, FileTime &time)
{
    return LastWriteTimeOf(QFile::encodeName(path), time);
}

bool LastWriteTimeOf(const QByteArray &path, FileTime &time)
{
    const FileHandle h = OpenForRead(path);
    if (h == InvalidHandle)
        return false;
    const bool ok = LastWriteTimeOfHandle(h, time);
    CloseFileHandle(h);
    return ok;
}

bool FileIdOf(FileHandle handle, FileId &id)
{
    const OpenInfo *info = infoOf(handle);
    if (!info)
        return false;
    id = info->id;
    return true;
}

} // namespace tf

namespace tf {

FileHandle OpenForReadConcurrently(const QByteArray &path, FileFacts &facts, bool &timeKnown, bool &readFault,
                                   const FilePlace &place)
{
    timeKnown = true;
    readFault = false;
    // The seam's sets are only read here; tests fill them before a pass starts.
    const Faults &f = faults();
    if (f.any && f.open.contains(path)) {
        errno = EACCES;
        return InvalidHandle;
    }
    if (path.isEmpty())
        return InvalidHandle;
    QByteArray name = path;
    const char *placed = nullptr;
    int dfd = placedFolder(path, place, placed);
    const bool kept = dfd >= 0;
    if (kept)
        name = QByteArray::fromRawData(placed, path.size() - place.nameAt);
    else
        dfd = AT_FDCWD;
    if (!kept && path.size() >= PATH_MAX) {
        dfd = OpenParentFolder(path, &name);
        if (dfd < 0)
            return InvalidHandle;
    }
    struct stat st;
    const int fd = OpenRegularAt(dfd, name.constData(), st);
    const int openError = errno;
    if (!kept && dfd != AT_FDCWD)
        ::close(dfd);
    if (fd < 0) {
        errno = openError;
        return InvalidHandle;
    }
    facts.size = qint64(st.st_size);
    facts.time = FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    facts.id = FileId{quint64(st.st_dev), quint64(st.st_ino)};
    if (f.any) {
        readFault = f.read.contains(path);
        timeKnown = !f.time.contains(path);
        if (f.onOpen) {
            static std::mutex hookMutex;
            std::lock_guard<std::mutex> lock(hookMutex);
            f.onOpen(path);
        }
    }
    return fd;
}

qint64 ReadConcurrently(FileHandle handle, char *buffer, qint64 n, qint64 offset, bool readFault)
{
    if (handle < 0 || n < 0 || offset < 0)
        return -1;
    if (readFault) {
        errno = EIO;
        return -1;
    }
    qint64 done = 0;
    while (done < n) {
        const ssize_t got = ::pread(handle, buffer + done, size_t(n - done), off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

void CloseConcurrently(FileHandle handle)
{
    if (handle >= 0)
        ::close(handle);
}

bool IsKernelFileSystem(int fd)
{
    struct statfs st;
    if (::fstatfs(fd, &st) != 0)
        return false;
    switch (static_cast<unsigned long>(st.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case DEVPTS_SUPER_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case SELINUX_MAGIC:
    case SMACK_MAGIC:
    case PSTOREFS_MAGIC:
    case BPF_FS_MAGIC:
    case BINFMTFS_MAGIC:
    case EFIVARFS_MAGIC:
    case NSFS_MAGIC:
    case AUTOFS_SUPER_MAGIC:
    case 0x62656570UL: // configfs
    case 0x65735543UL: // fusectl
    case 0x19800202UL: // mqueue
        return true;
    default:
        return false;
    }
}

} // namespace tf
