// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/FileChecks.h"

#include "platform/FileAccess.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tf {

namespace {

// Both "no such entry" and "a part of the way is not a folder" mean that the file is gone. An
// error of 0 gets words of its own, because strerror would describe it as success.
QString systemReason(int error)
{
    if (error == ENOENT || error == ENOTDIR)
        return QStringLiteral("it is gone");
    return error == 0 ? QStringLiteral("unknown error") : QString::fromLocal8Bit(std::strerror(error));
}

// Why the file measured as `now` is not the one recorded; empty when it is.
QString differsFrom(const FileRef &file, const FileFacts &now)
{
    // Identity is compared before the contents' facts, so another file under the same name is
    // reported as replaced even when its size differs too.
    if (now.id.device != file.device || now.id.inode != file.inode)
        return QStringLiteral("it was replaced since it was compared");
    // Size and times must match exactly. A recorded status change time of 0 turns off that one
    // comparison, which TakeOwnChange relies on.
    if (now.size != file.size || now.time != file.time
        || (file.changedNs != 0 && now.changedNs != file.changedNs))
        return QStringLiteral("it changed since it was compared");
    return QString();
}

QString measureIn(int folder, const QByteArray &name, const QByteArray &path, const FileRef &file,
                  FileFacts &now)
{
    if (!MeasureFileAt(folder, name, path, now))
        return systemReason(errno);
    return differsFrom(file, now);
}

} // namespace

ReachedFile::~ReachedFile()
{
    close();
}

ReachedFile::ReachedFile(ReachedFile &&o) noexcept
    : m_folder(o.m_folder), m_name(std::move(o.m_name)), m_path(std::move(o.m_path))
{
    // Gives up the descriptor, so that only one of the two objects closes it.
    o.m_folder = -1;
}

ReachedFile &ReachedFile::operator=(ReachedFile &&o) noexcept
{
    // Moving an object onto itself must do nothing: close would otherwise drop the folder it is to
    // keep. For another object, close releases the folder held so far before its number is
    // overwritten.
    if (this != &o) {
        close();
        m_folder = o.m_folder;
        m_name = std::move(o.m_name);
        m_path = std::move(o.m_path);
        o.m_folder = -1;
    }
    return *this;
}

void ReachedFile::close()
{
    if (m_folder >= 0)
        ::close(m_folder);
    // Makes a second close harmless and isOpen false. The name and path stay readable.
    m_folder = -1;
}

QString ReachAsCompared(const FileRef &file, ReachedFile &reached)
{
    reached.close();
    const QByteArray path = file.path.bytes();
    if (path.isEmpty())
        return QStringLiteral("it is gone");
    QByteArray name;
    int fd = OpenParentFolder(path, &name);
    // AT_FDCWD is negative, so this must come before the test for failure. A real descriptor is
    // opened because isOpen and close take any negative value as no folder.
    if (fd == AT_FDCWD) // a bare name: its folder is the current one
        fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return systemReason(errno);
    // From here `reached` owns the descriptor, so the failing returns below close it through that
    // object.
    reached.m_folder = fd;
    reached.m_name = name;
    reached.m_path = path;
    const FolderIdentity seen = file.path.folderIdentity();
    if (seen.known()) {
        struct stat st;
        if (::fstat(fd, &st) != 0) {
            // Saved before close, which may change errno.
            const int error = errno;
            reached.close();
            return systemReason(error);
        }
        if (quint64(st.st_dev) != seen.device || quint64(st.st_ino) != seen.inode) {
            reached.close();
            return QStringLiteral("its folder was replaced since it was compared");
        }
    }
    FileFacts now;
    const QString why = measureIn(fd, name, path, file, now);
    // Keeps the rule callers build on: `reached` is open exactly when the text given back is
    // empty.
    if (!why.isEmpty())
        reached.close();
    return why;
}

QString StillAsCompared(const ReachedFile &reached, const FileRef &file)
{
    if (!reached.isOpen())
        return QStringLiteral("it is gone");
    FileFacts now;
    return measureIn(reached.folder(), reached.name(), reached.path(), file, now);
}

QString OpenAsCompared(const ReachedFile &reached, const FileRef &file, int flags, int &fd)
{
    // Set first, so each failing return leaves -1 with the caller.
    fd = -1;
    if (!reached.isOpen())
        return QStringLiteral("it is gone");
    // O_NONBLOCK keeps the open from waiting for a partner if a named pipe has taken the name, and
    // O_NOCTTY keeps a terminal from becoming the controlling one.
    const int opened = ::openat(reached.folder(), reached.name().constData(),
                                flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // ELOOP is how O_NOFOLLOW reports a link at the name, and a link there means the compared file
    // was replaced.
    if (opened < 0)
        return errno == ELOOP ? QStringLiteral("it was replaced since it was compared") : systemReason(errno);
    struct stat st;
    if (::fstat(opened, &st) != 0) {
        const int error = errno;
        ::close(opened);
        return systemReason(error);
    }
    // These facts come from the open descriptor rather than the name, so they describe the very
    // file the caller will use.
    FileFacts now;
    now.size = qint64(st.st_size);
    now.time = FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    now.id = FileId{quint64(st.st_dev), quint64(st.st_ino)};
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005. The 64-bit cast
    // comes before the multiplication so that it cannot overflow a narrower type.
    now.changedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    QString why = S_ISREG(st.st_mode) ? differsFrom(file, now)
                                      : QStringLiteral("it was replaced since it was compared");
    if (!why.isEmpty()) {
        ::close(opened);
        return why;
    }
    // Only here does the descriptor pass to the caller; the failures above have closed it.
    fd = opened;
    return QString();
}

QString TakeOwnChange(const ReachedFile &reached, FileRef &file)
{
    if (!reached.isOpen())
        return QStringLiteral("it is gone");
    FileFacts now;
    if (!MeasureFileAt(reached.folder(), reached.name(), reached.path(), now))
        return systemReason(errno);
    // The check runs on a copy whose time of 0 is not compared, so `file` changes only if
    // everything else still matches. Without the new time, the next StillAsCompared would report
    // the action's own change as "it changed since it was compared".
    FileRef expected = file;
    expected.changedNs = 0; // the one fact the action changed
    const QString why = differsFrom(expected, now);
    if (why.isEmpty())
        file.changedNs = now.changedNs;
    return why;
}

bool LookAtFile(const QByteArray &path, QExplicitlySharedDataPointer<PathBook> &book, FileRef &file)
{
    QByteArray name;
    int fd = OpenParentFolder(path, &name);
    if (fd == AT_FDCWD)
        fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat folder;
    FileFacts facts;
    const bool measured = ::fstat(fd, &folder) == 0 && MeasureFileAt(fd, name, path, facts);
    // Kept over the close so the caller finds the errno of the step that failed.
    const int error = errno;
    ::close(fd);
    if (!measured) {
        errno = error;
        return false;
    }
    // Reached only after success, so a failure leaves both `file` and `book` as they were.
    file = FileRef{};
    // The folder's identity is stored with the path, which lets a later ReachAsCompared notice
    // that the folder was swapped.
    file.path = PathRef(book, book->add(path, FolderIdentity{quint64(folder.st_dev), quint64(folder.st_ino)}));
    file.device = facts.id.device;
    file.inode = facts.id.inode;
    file.size = facts.size;
    file.time = facts.time;
    file.changedNs = facts.changedNs;
    return true;
}

} // namespace tf
