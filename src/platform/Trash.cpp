// SPDX-License-Identifier: GPL-3.0-or-later
// The shell's delete operation: the freedesktop.org trash, in the order that never loses the way
// back to a file.
//
// For each path:
//  1. the file is looked at where it lies (relative to its folder's descriptor, not following a
//     final link): only regular files and links are moved;
//  2. its trash is chosen: the home trash when the file lies on the home trash's mount, else
//     the trash at the top folder of the file's own mount (found from the file's folder through
//     "..", never by its path); a trash folder and its parts must be this user's own, no links,
//     and writable by nobody else;
//  3. a free name is reserved by creating its record info/NAME.trashinfo with O_EXCL (a name
//     whose record or file exists already gets a number: "a.2.txt");
//  4. the record is written whole, flushed, closed and its length checked;
//  5. the file is checked again (still the same regular file or link) and renamed into
//     files/NAME. A rename into the home trash that fails with EXDEV (a bind mount) tries the
//     top-folder trash instead; nothing is ever copied.
// Any failure after step 3 removes the record, so the file is either where it was or in the
// trash with a complete record.
#include "platform/Trash.h"

#include "platform/Dialogs.h"
#include "platform/FileAccess.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace tf {

namespace {

// Lists of this many files and more show the progress dialog; it appears only when the
// operation takes long.
constexpr int ProgressFrom = 2;

// Numbered names tried for one file before the trash counts as full of that name.
constexpr int MaxNameTries = 100000;

constexpr qsizetype NameMax = 255;
const QByteArray InfoSuffix = QByteArrayLiteral(".trashinfo");

struct Faults
{
    qint64 writeLimit = -1;
    int writeError = 0;
    QByteArray createTrash, moveTrash, topFolder;
    int createError = 0, moveError = 0;
    void (*beforeMove)(const QByteArray &) = nullptr;
};

Faults &faults()
{
    static Faults f;
    return f;
}

// A descriptor closed when it goes out of scope.
class Fd
{
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    Fd(Fd &&o) noexcept : m_fd(o.m_fd) { o.m_fd = -1; }
    Fd &operator=(Fd &&o) noexcept
    {
        if (this != &o) {
            reset();
            m_fd = o.m_fd;
            o.m_fd = -1;
        }
        return *this;
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd() { reset(); }
    int get() const { return m_fd; }
    // Gives the descriptor up without closing it.
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    bool valid() const { return m_fd >= 0; }
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

QString errorText(int error) { return qt_error_string(error); }

QString shown(const QByteArray &path) { return QFile::decodeName(path); }

// Which mount a file lies on: device, and the mount id where the system gives one (a bind
// mount shares the device of its source but not its mount).
struct Place
{
    quint64 device = 0;
    quint64 mount = 0;
    bool hasMount = false;
    bool same(const Place &o) const
    {
        return device == o.device && (!hasMount || !o.hasMount || mount == o.mount);
    }
};

bool placeAt(int dirFd, const char *name, int flags, Place &place, struct statx *out = nullptr)
{
    struct statx sx;
    if (::statx(dirFd, name, flags, STATX_TYPE | STATX_INO | STATX_MNT_ID, &sx) != 0)
        return false;
    place.device = (quint64(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
    place.hasMount = (sx.stx_mask & STATX_MNT_ID) != 0;
    place.mount = place.hasMount ? sx.stx_mnt_id : 0;
    if (out)
        *out = sx;
    return true;
}

// The place of a folder given by path (links followed), of any length.
bool placeOfFolder(const QByteArray &folder, Place &place)
{
    if (folder.size() < PATH_MAX)
        return placeAt(AT_FDCWD, folder.constData(), 0, place);
    Fd fd(OpenParentFolder(folder + "/.", nullptr));
    return fd.valid() && placeAt(fd.get(), "", AT_EMPTY_PATH, place);
}

// Opens a folder given by path, of any length.
Fd openFolder(const QByteArray &folder)
{
    if (folder.size() < PATH_MAX)
        return Fd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return Fd(OpenParentFolder(folder + "/.", nullptr));
}

// Why the folder open as `fd` may not hold a trash, in words that follow "cannot be used: "
// (`what` names it: "it", "its files folder"): a trash folder, its files/ and info/ parts and
// the folder that holds the home trash belong to this user, and nobody else may write to them,
// so that nobody else can put a folder of theirs in its place. Empty when it may.
QString unsafeFolder(int fd, const QString &what)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return errorText(errno);
    if (st.st_uid != ::getuid())
        return QStringLiteral("%1 belongs to another user").arg(what);
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("others may write to %1").arg(what);
    return QString();
}

// Opens the folder `name` of `parent`, creating it with mode 0700 when it is missing. It must
// be a real folder (not a link) of this user's own that nobody else may write to; otherwise
// `problem` says why (`what` names the folder in it).
bool openOrMake(int parent, const char *name, const QString &what, Fd &out, QString &problem)
{
    if (::mkdirat(parent, name, 0700) != 0 && errno != EEXIST) {
        problem = errorText(errno);
        return false;
    }
    Fd fd(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) {
        const int error = errno;
        struct stat st;
        if (::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            problem = QStringLiteral("%1 is a symbolic link").arg(what);
        else
            problem = errorText(error == ELOOP ? ENOTDIR : error);
        return false;
    }
    problem = unsafeFolder(fd.get(), what);
    if (!problem.isEmpty())
        return false;
    out = std::move(fd);
    return true;
}

// An opened trash folder.
struct TrashFolder
{
    QByteArray path;   // the trash folder itself, for messages and the fault seam
    Fd files, info;
    Place place;       // the mount of files/
    QString problem;   // why it cannot be used; empty when it can
    QString why;       // the same without the folder's name
};

QString unusable(const QByteArray &trash, const QString &why)
{
    return QStringLiteral("The trash folder '%1' cannot be used: %2").arg(shown(trash), why);
}

// Opens files/ and info/ of the trash folder `trash` (already open and checked).
void openParts(TrashFolder &t, int trash)
{
    QString problem;
    if (!openOrMake(trash, "files", QStringLiteral("its files folder"), t.files, problem)
        || !openOrMake(trash, "info", QStringLiteral("its info folder"), t.info, problem)
        || !placeAt(t.files.get(), "", AT_EMPTY_PATH, t.place)) {
        if (problem.isEmpty())
            problem = errorText(errno);
        t.files.reset();
        t.info.reset();
        t.problem = unusable(t.path, problem);
        t.why = problem;
    }
}

// Creates the folders of `path` that are missing (mode 0700), as mkdir -p does.
bool makePath(const QByteArray &path)
{
    struct stat st;
    if (::stat(path.constData(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const qsizetype slash = path.lastIndexOf('/');
    if (slash > 0 && !makePath(path.left(slash)))
        return false;
    return ::mkdir(path.constData(), 0700) == 0 || errno == EEXIST;
}

// The generic data folder: $XDG_DATA_HOME when it is an absolute path, else ~/.local/share.
QByteArray dataHome()
{
    const QByteArray xdg = qgetenv("XDG_DATA_HOME");
    if (xdg.startsWith('/'))
        return xdg;
    const QByteArray home = qgetenv("HOME");
    return home.isEmpty() ? QByteArray() : home + "/.local/share";
}

// The home trash, checked as a top folder's trash is: the data folder that holds it (reached
// as its path names it, links and all) and the trash with its two parts belong to this user
// and nobody else may write to them; the trash and its parts are no links.
void openHomeTrash(TrashFolder &t, const QByteArray &data)
{
    t.path = data + "/Trash";
    Fd dataFd = openFolder(data);
    if (!dataFd.valid()) {
        t.why = errorText(errno);
        t.problem = unusable(t.path, t.why);
        return;
    }
    QString problem = unsafeFolder(dataFd.get(), QStringLiteral("the folder that holds it"));
    Fd trash;
    if (problem.isEmpty())
        openOrMake(dataFd.get(), "Trash", QStringLiteral("it"), trash, problem);
    if (!trash.valid()) {
        t.problem = unusable(t.path, problem);
        t.why = problem;
        return;
    }
    openParts(t, trash.get());
}

// Which folder or file an open descriptor is: device and inode.
bool identityAt(int fd, const char *name, int flags, quint64 &device, quint64 &inode)
{
    struct stat st;
    if (::fstatat(fd, name, &st, flags) != 0)
        return false;
    device = quint64(st.st_dev);
    inode = quint64(st.st_ino);
    return true;
}

// The path the system gives for the folder open as `fd` (its name in this process's view of
// the mounts); empty when it gives none (no /proc, a folder removed meanwhile, a path too long).
QByteArray systemPathOf(int fd)
{
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    QByteArray buffer(PATH_MAX, Qt::Uninitialized);
    const ssize_t n = ::readlink(link.constData(), buffer.data(), size_t(buffer.size()));
    if (n <= 0 || n >= buffer.size() || buffer.at(0) != '/')
        return QByteArray();
    buffer.truncate(n);
    return buffer;
}

// The top folder of the mount that the folder `dir` (the file's held folder) lies on, found
// from that folder itself: ".." after "..", each folder above held open and taken while it is
// on the file's mount, never through a path, so no link on the way (nor one swapped in since
// the search) can make another folder the top. Its path, for the trash record and messages, is
// the folder of `path` that is that top folder (the same device and inode), else the path the
// system gives for it; the file's path relative to it likewise.
struct TopFolder
{
    Fd fd;
    QByteArray path;     // the top folder ("/" for the root)
    QByteArray recorded; // the file's path relative to it
};

QString findTopFolder(int dir, const QByteArray &name, const QByteArray &path, const Place &file,
                      TopFolder &top)
{
    const QString notFound = QStringLiteral("The top folder of its file system cannot be found.");
    const Faults &f = faults();
    if (!f.topFolder.isEmpty() && path.startsWith(f.topFolder + '/')) {
        top.fd = openFolder(f.topFolder);
        top.path = f.topFolder;
        top.recorded = path.mid(f.topFolder.size() + 1);
        return top.fd.valid() ? QString() : notFound;
    }
    Fd current(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    Place here;
    if (!current.valid() || !placeAt(current.get(), "", AT_EMPTY_PATH, here) || !here.same(file))
        return notFound;
    quint64 device = 0, inode = 0, folderDevice = 0, folderInode = 0;
    if (!identityAt(current.get(), "", AT_EMPTY_PATH, folderDevice, folderInode))
        return notFound;
    device = folderDevice;
    inode = folderInode;
    for (;;) {
        Fd up(::openat(current.get(), "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        Place above;
        quint64 upDevice = 0, upInode = 0;
        if (!up.valid() || !placeAt(up.get(), "", AT_EMPTY_PATH, above)
            || !identityAt(up.get(), "", AT_EMPTY_PATH, upDevice, upInode))
            return notFound;
        if ((upDevice == device && upInode == inode) || !above.same(file))
            break; // the root, or the folder above lies on another mount
        current = std::move(up);
        device = upDevice;
        inode = upInode;
    }
    top.fd = std::move(current);

    // The folder of the path that is the top folder, when the path still leads to the file's
    // folder.
    const qsizetype last = path.lastIndexOf('/');
    quint64 d = 0, i = 0;
    const auto isFolder = [&](const QByteArray &folder, quint64 wantDevice, quint64 wantInode) {
        Fd fd = openFolder(folder);
        return fd.valid() && identityAt(fd.get(), "", AT_EMPTY_PATH, d, i) && d == wantDevice
               && i == wantInode;
    };
    if (last >= 0 && isFolder(last == 0 ? QByteArray("/") : path.left(last), folderDevice, folderInode)) {
        for (qsizetype slash = last; slash >= 0; slash = slash == 0 ? -1 : path.lastIndexOf('/', slash - 1)) {
            const QByteArray folder = slash == 0 ? QByteArray("/") : path.left(slash);
            if (isFolder(folder, device, inode)) {
                top.path = folder;
                top.recorded = path.mid(slash + 1);
                return QString();
            }
        }
    }
    // Else the names the system gives for both folders.
    const QByteArray topPath = systemPathOf(top.fd.get());
    Fd folder(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const QByteArray folderPath = folder.valid() ? systemPathOf(folder.get()) : QByteArray();
    if (topPath.isEmpty() || folderPath.isEmpty())
        return notFound;
    const QByteArray prefix = topPath == "/" ? topPath : topPath + '/';
    if (folderPath == topPath)
        top.recorded = name;
    else if (folderPath.startsWith(prefix))
        top.recorded = folderPath.mid(prefix.size()) + '/' + name;
    else
        return notFound;
    top.path = topPath;
    return QString();
}

// Opens the trash of the top folder open as `topFd` (whose path is `top`): $top/.Trash/$uid
// when $top/.Trash is a real folder with the sticky bit, else $top/.Trash-$uid.
void openTopTrash(TrashFolder &t, int topFd, const QByteArray &top)
{
    const QByteArray uid = QByteArray::number(::getuid());
    const QByteArray base = top == "/" ? QByteArray() : top;
    Fd shared(::openat(topFd, ".Trash", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (shared.valid() && ::fstat(shared.get(), &st) == 0 && (st.st_mode & S_ISVTX)) {
        Fd mine;
        QString problem;
        if (openOrMake(shared.get(), uid.constData(), QStringLiteral("it"), mine, problem)) {
            t.path = base + "/.Trash/" + uid;
            openParts(t, mine.get());
            if (t.problem.isEmpty())
                return;
            t.problem.clear();
        }
    }
    t.path = base + "/.Trash-" + uid;
    Fd mine;
    QString problem;
    if (!openOrMake(topFd, (".Trash-" + uid).constData(), QStringLiteral("it"), mine, problem)) {
        t.problem = unusable(t.path, problem);
        t.why = problem;
        return;
    }
    openParts(t, mine.get());
}

// The name for the n-th try of `base` in the trash: "a.txt", "a.2.txt", "a.3.txt"; a name
// whose record would be longer than a file name may be is shortened before its extension.
QByteArray trashName(const QByteArray &base, int n)
{
    QByteArray stem = base, ext;
    const qsizetype dot = base.lastIndexOf('.');
    if (dot > 0 && base.size() - dot <= 16) {
        stem = base.left(dot);
        ext = base.mid(dot);
    }
    const QByteArray number = n == 1 ? QByteArray() : '.' + QByteArray::number(n);
    const qsizetype room = NameMax - InfoSuffix.size() - number.size() - ext.size();
    if (stem.size() > room) {
        qsizetype cut = room;
        while (cut > 0 && (uchar(stem[cut]) & 0xC0) == 0x80) // not inside a UTF-8 sequence
            --cut;
        stem.truncate(cut);
    }
    return stem + number + ext;
}

// Writes all of `data`; the fault seam may stop it part-way.
bool writeAll(int fd, const QByteArray &data, int &error)
{
    const Faults &f = faults();
    qint64 limit = f.writeLimit >= 0 ? qMin(f.writeLimit, qint64(data.size())) : data.size();
    qint64 done = 0;
    while (done < limit) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(limit - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            return false;
        }
        done += n;
    }
    if (done < data.size()) {
        error = f.writeError;
        return false;
    }
    return true;
}

// The record of a file: its original path (`recorded`: absolute for the home trash, relative
// to the top folder otherwise), percent-encoded with '/' kept, and the local time of its
// deletion.
QByteArray recordOf(const QByteArray &recorded)
{
    return "[Trash Info]\nPath=" + recorded.toPercentEncoding("/") + "\nDeletionDate="
           + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd'T'hh:mm:ss")).toLatin1()
           + '\n';
}

// The outcome of one move into one trash folder.
struct Move
{
    QString problem;      // empty when the file was moved
    bool otherMount = false; // the rename failed with EXDEV
};

// What the caller checks right before the file is moved, after its record is written: an
// empty text lets the move go on, any other is the reason it does not.
using LastCheck = std::function<QString()>;

// Moves the file `name` of folder `dir` (full path `path`, looked at as `before`) into `t`,
// its record naming it as `recorded`.
Move moveInto(TrashFolder &t, int dir, const QByteArray &name, const QByteArray &path,
              const QByteArray &recorded, const struct statx &before, const LastCheck &lastCheck)
{
    Move m;
    Faults &f = faults();
    const QByteArray record = recordOf(recorded);

    // Reserve a free name: its record is created exclusively.
    QByteArray trashed, infoName;
    Fd info;
    for (int n = 1; !info.valid(); ++n) {
        if (n > MaxNameTries) {
            m.problem = QStringLiteral("The trash holds too many files named '%1'.")
                            .arg(shown(name));
            return m;
        }
        trashed = trashName(name, n);
        infoName = trashed + InfoSuffix;
        struct stat st;
        if (::fstatat(t.files.get(), trashed.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            continue; // a file without a record holds the name
        int error = 0;
        if (!f.createTrash.isEmpty() && f.createTrash == t.path) {
            error = f.createError;
        } else {
            info = Fd(::openat(t.info.get(), infoName.constData(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (!info.valid())
                error = errno;
        }
        if (error == EEXIST)
            continue;
        if (error != 0) {
            m.problem = QStringLiteral("The trash record cannot be created in '%1/info': %2")
                            .arg(shown(t.path), errorText(error));
            return m;
        }
    }

    // Write it whole; on failure remove it.
    int error = 0;
    bool written = writeAll(info.get(), record, error);
    if (written && ::fsync(info.get()) != 0) {
        error = errno;
        written = false;
    }
    struct stat st;
    if (written && (::fstat(info.get(), &st) != 0 || st.st_size != record.size())) {
        error = EIO;
        written = false;
    }
    if (::close(info.release()) != 0 && written) {
        error = errno;
        written = false;
    }
    if (!written) {
        ::unlinkat(t.info.get(), infoName.constData(), 0);
        m.problem = QStringLiteral("The trash record cannot be written in '%1/info': %2")
                        .arg(shown(t.path), errorText(error));
        return m;
    }

    // Check the file again, then move it; on failure remove the record.
    if (f.beforeMove)
        f.beforeMove(path);
    struct statx now;
    Place ignored;
    if (!placeAt(dir, name.constData(), AT_SYMLINK_NOFOLLOW, ignored, &now)) {
        m.problem = errorText(errno); // it vanished
        ::unlinkat(t.info.get(), infoName.constData(), 0);
        return m;
    }
    if (now.stx_ino != before.stx_ino || now.stx_dev_major != before.stx_dev_major
        || now.stx_dev_minor != before.stx_dev_minor
        || (now.stx_mode & S_IFMT) != (before.stx_mode & S_IFMT)) {
        ::unlinkat(t.info.get(), infoName.constData(), 0);
        m.problem = QStringLiteral("It was replaced while it was being moved.");
        return m;
    }
    if (lastCheck) {
        const QString why = lastCheck();
        if (!why.isEmpty()) {
            ::unlinkat(t.info.get(), infoName.constData(), 0);
            m.problem = why;
            return m;
        }
    }
    if (!f.moveTrash.isEmpty() && f.moveTrash == t.path) {
        error = f.moveError;
    } else {
        int r = ::renameat2(dir, name.constData(), t.files.get(), trashed.constData(),
                            RENAME_NOREPLACE);
        if (r != 0 && errno == EINVAL) // a file system without the flag: the name is reserved
            r = ::renameat(dir, name.constData(), t.files.get(), trashed.constData());
        error = r == 0 ? 0 : errno;
    }
    if (error != 0) {
        ::unlinkat(t.info.get(), infoName.constData(), 0);
        m.otherMount = error == EXDEV;
        m.problem = error == EXDEV
            ? QStringLiteral("The trash folder '%1' lies on another file system.").arg(shown(t.path))
            : QStringLiteral("It cannot be moved into '%1/files': %2")
                  .arg(shown(t.path), errorText(error));
    }
    return m;
}

// The absolute form of a path; "." and empty components are dropped.
QByteArray absolutePath(const QByteArray &path)
{
    QByteArray full = path;
    if (!full.startsWith('/'))
        full = QFile::encodeName(QDir::currentPath()) + '/' + full;
    QByteArray clean;
    for (const QByteArray &part : full.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        clean += '/' + part;
    }
    return clean.isEmpty() ? QByteArray("/") : clean;
}

// One operation's trash folders: the home trash, opened at first use.
class Trashes
{
public:
    explicit Trashes(const QByteArray &data) : m_data(data) {}

    // Moves one file; gives an empty text on success and the reason otherwise.
    QString move(const QByteArray &given)
    {
        if (given.isEmpty())
            return QStringLiteral("The name is empty.");
        const QByteArray path = absolutePath(given);
        QByteArray name;
        Fd dir(OpenParentFolder(path, &name));
        if (!dir.valid())
            return errorText(errno);
        return moveAt(dir.get(), name, path, {});
    }

    // Moves the file `name` of the open folder `dir`, whose absolute path is `path`.
    QString moveAt(int dir, const QByteArray &name, const QByteArray &path, const LastCheck &lastCheck)
    {
        struct statx st;
        Place file;
        if (!placeAt(dir, name.constData(), AT_SYMLINK_NOFOLLOW, file, &st))
            return errorText(errno);
        if (!S_ISREG(st.stx_mode) && !S_ISLNK(st.stx_mode))
            return QStringLiteral("It is not a file.");

        if (!m_homeOpened) {
            openHomeTrash(m_home, m_data);
            m_homeOpened = true;
        }
        const bool toHome = m_home.problem.isEmpty() && m_home.place.same(file);
        if (toHome) {
            const Move m = moveInto(m_home, dir, name, path, path, st, lastCheck);
            if (!m.otherMount)
                return m.problem;
        } else {
            Place home;
            if (!m_home.problem.isEmpty() && placeOfFolder(m_data, home) && home.same(file))
                return m_home.problem; // the file belongs in the home trash, which is unusable
        }

        // The trash of the file's own file system, where the home trash cannot take it: a
        // failure there also says why the user's own trash was not used, since that is the
        // trash the user knows.
        const QString homeNote = whyNotHome();
        TopFolder top;
        const QString why = findTopFolder(dir, name, path, file, top);
        if (!why.isEmpty())
            return withNote(why, homeNote);
        TrashFolder t;
        openTopTrash(t, top.fd.get(), top.path);
        if (!t.problem.isEmpty())
            return withNote(t.problem, homeNote);
        const QString problem = moveInto(t, dir, name, path, top.recorded, st, lastCheck).problem;
        return problem.isEmpty() ? problem : withNote(problem, homeNote);
    }

private:
    // Why a file does not go to the home trash (it is opened already): it cannot be used, its
    // files folder is read-only, or it lies on another file system (or mount) than the file.
    QString whyNotHome() const
    {
        const QString folder = shown(m_home.path);
        if (!m_home.problem.isEmpty())
            return QStringLiteral("Your trash folder '%1' cannot be used either: %2").arg(folder, m_home.why);
        struct statvfs vfs;
        if (m_home.files.valid() && ::fstatvfs(m_home.files.get(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY))
            return QStringLiteral("Your trash folder '%1' is on a read-only mount.").arg(folder);
        return QStringLiteral("Your trash folder '%1' is on another file system, and a file is moved to the "
                              "trash, never copied.")
            .arg(folder);
    }

    static QString withNote(const QString &problem, const QString &note)
    {
        if (note.isEmpty())
            return problem;
        return problem + (problem.endsWith(QLatin1Char('.')) ? QStringLiteral(" ") : QStringLiteral(". ")) + note;
    }

    QByteArray m_data;
    TrashFolder m_home;
    bool m_homeOpened = false;
};

QString confirmationText(const QList<QByteArray> &paths)
{
    if (paths.size() == 1) {
        const QByteArray &p = paths.constFirst();
        return QStringLiteral("Are you sure you want to move '%1' to the trash?")
            .arg(shown(p.mid(p.lastIndexOf('/') + 1)));
    }
    return QStringLiteral("Are you sure you want to move these %1 files to the trash?")
        .arg(QLocale().toString(qlonglong(paths.size())));
}

void showError(const QByteArray &path, const QString &reason)
{
    Dialogs().message(QStringLiteral("Cannot move '%1' to the trash: %2").arg(shown(path), reason),
                      QStringLiteral("Error Deleting File"), Buttons::Ok, Icon::Critical);
}

} // namespace

ShellResult DeleteToTrash(const QList<QByteArray> &paths)
{
    ShellResult result;
    if (paths.isEmpty())
        return result;
    if (Dialogs().message(confirmationText(paths), QStringLiteral("Confirm File Delete"),
                          Buttons::YesNo, Icon::Question) != Answer::Yes) {
        result.aborted = true;
        return result;
    }

    // The home trash lives in the generic data folder, which may not exist yet.
    const QByteArray data = dataHome();
    if (data.isEmpty() || !makePath(data)) {
        showError(paths.constFirst(),
                  QStringLiteral("The folder %1 cannot be created.").arg(shown(data)));
        result.code = ShellFileNotMoved;
        return result;
    }

    Trashes trashes(data);
    const int n = int(paths.size());
    const bool withProgress = n >= ProgressFrom;
    if (withProgress)
        Dialogs().progressBegin(QStringLiteral("Moving files to the trash..."), n);
    QByteArray failedPath;
    QString reason;
    for (int i = 0; i < n; ++i) {
        if (withProgress && !Dialogs().progressStep(i)) {
            result.aborted = true;
            break;
        }
        reason = trashes.move(paths[i]);
        if (!reason.isEmpty()) {
            failedPath = paths[i];
            break;
        }
    }
    if (withProgress) {
        if (!result.aborted && reason.isEmpty())
            Dialogs().progressStep(n);
        Dialogs().progressEnd();
    }
    if (!reason.isEmpty()) {
        showError(failedPath, reason);
        result.code = ShellFileNotMoved;
    }
    return result;
}

QByteArray HomeTrashFolder()
{
    const QByteArray data = dataHome();
    return data.isEmpty() ? QByteArray() : data + "/Trash";
}

QString MoveToTrash(const QByteArray &path)
{
    const QByteArray data = dataHome();
    if (data.isEmpty() || !makePath(data))
        return QStringLiteral("The folder %1 cannot be created.").arg(shown(data));
    Trashes trashes(data);
    return trashes.move(path);
}

QString MoveToTrashAt(int folderFd, const QByteArray &name, const QByteArray &path,
                      const std::function<QString()> &lastCheck)
{
    const QByteArray data = dataHome();
    if (data.isEmpty() || !makePath(data))
        return QStringLiteral("The folder %1 cannot be created.").arg(shown(data));
    Trashes trashes(data);
    return trashes.moveAt(folderFd, name, absolutePath(path), lastCheck);
}

ShellResult DeleteToTrash(const QStringList &paths)
{
    QList<QByteArray> bytes;
    bytes.reserve(paths.size());
    for (const QString &p : paths)
        bytes.append(QFile::encodeName(p));
    return DeleteToTrash(bytes);
}

namespace TrashFaults {
void failInfoWrite(qint64 bytes, int error)
{
    faults().writeLimit = bytes;
    faults().writeError = error;
}
void failInfoCreate(const QByteArray &trash, int error)
{
    faults().createTrash = trash;
    faults().createError = error;
}
void failMove(const QByteArray &trash, int error)
{
    faults().moveTrash = trash;
    faults().moveError = error;
}
void setTopFolder(const QByteArray &folder) { faults().topFolder = folder; }
void beforeMove(void (*hook)(const QByteArray &path)) { faults().beforeMove = hook; }
void clear() { faults() = Faults(); }
} // namespace TrashFaults

} // namespace tf
