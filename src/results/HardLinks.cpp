// SPDX-License-Identifier: GPL-3.0-or-later
// A copy's name made a hard link to a kept file: the attributes the link would change compared,
// then the link made under a temporary name, both files checked again, and the rename over the
// copy.
#include "results/HardLinks.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tf {

namespace {

std::function<void(const QByteArray &)> &afterLinkHook()
{
    static std::function<void(const QByteArray &)> hook;
    return hook;
}

QString systemReason(int error)
{
    return error == 0 ? QStringLiteral("unknown error") : QString::fromLocal8Bit(std::strerror(error));
}

const QString KeptPrefix = QStringLiteral("the kept file: ");

// A descriptor closed when it goes out of scope.
class Fd
{
public:
    explicit Fd(int fd) : m_fd(fd) {}
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

// --- What a hard link would change: the owner, group, permissions, access list and extended
// attributes of the copy's names become the kept file's.

struct Attributes
{
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
    std::vector<std::pair<QByteArray, QByteArray>> extended; // by name
};

bool isAccessList(const QByteArray &name)
{
    return name == "system.posix_acl_access" || name == "system.posix_acl_default";
}

// Reads a list or a value of extended attributes into `out` (size first, then the bytes, again
// when it grew in between); false with errno set on failure.
bool readSized(QByteArray &out, const std::function<ssize_t(char *, size_t)> &read)
{
    for (int tries = 0; tries < 8; ++tries) {
        const ssize_t size = read(nullptr, 0);
        if (size < 0)
            return false;
        out.resize(qsizetype(size));
        const ssize_t got = read(out.data(), size_t(size));
        if (got >= 0) {
            out.resize(qsizetype(got));
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
    errno = ERANGE;
    return false;
}

// The attributes of the file a name reached names, read through a descriptor opened in the
// held folder (never through a link), which must be the file compared.
QString readAttributes(const ReachedFile &reached, const FileRef &file, Attributes &a)
{
    const Fd fd(::openat(reached.folder(), reached.name().constData(),
                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0)
        return QStringLiteral("its attributes cannot be read: ") + systemReason(errno);
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        return QStringLiteral("its attributes cannot be read: ") + systemReason(errno);
    if (!S_ISREG(st.st_mode) || quint64(st.st_dev) != file.device || quint64(st.st_ino) != file.inode)
        return QStringLiteral("it was replaced since it was compared");
    a.owner = st.st_uid;
    a.group = st.st_gid;
    a.mode = st.st_mode & 07777;
    QByteArray names;
    if (!readSized(names, [&](char *b, size_t n) { return ::flistxattr(fd.get(), b, n); })) {
        if (errno == ENOTSUP)
            return QString(); // a file system without extended attributes
        return QStringLiteral("its extended attributes cannot be read: ") + systemReason(errno);
    }
    for (const QByteArray &name : names.split('\0')) {
        if (name.isEmpty())
            continue;
        QByteArray value;
        if (!readSized(value, [&](char *b, size_t n) { return ::fgetxattr(fd.get(), name.constData(), b, n); })) {
            if (errno == ENODATA)
                continue; // taken away in between
            return QStringLiteral("its extended attributes cannot be read: ") + systemReason(errno);
        }
        a.extended.emplace_back(name, value);
    }
    std::sort(a.extended.begin(), a.extended.end());
    return QString();
}

QString octal(mode_t mode)
{
    return QStringLiteral("%1").arg(uint(mode), 4, 8, QLatin1Char('0'));
}

// Why linking the copy to the kept file would change what the copy's names show; empty when
// nothing would.
QString attributesDiffer(const Attributes &copy, const Attributes &kept)
{
    if (copy.owner != kept.owner)
        return QStringLiteral("it has another owner than the kept file");
    if (copy.group != kept.group)
        return QStringLiteral("it has another group than the kept file");
    if (copy.mode != kept.mode)
        return QStringLiteral("it has other permissions than the kept file (%1, the kept file %2)")
            .arg(octal(copy.mode), octal(kept.mode));
    const auto part = [](const Attributes &a, bool acl) {
        std::vector<std::pair<QByteArray, QByteArray>> of;
        for (const auto &x : a.extended)
            if (isAccessList(x.first) == acl)
                of.push_back(x);
        return of;
    };
    if (part(copy, true) != part(kept, true))
        return QStringLiteral("it has another access list (ACL) than the kept file");
    if (part(copy, false) != part(kept, false))
        return QStringLiteral("it has other extended attributes than the kept file");
    return QString();
}

} // namespace

QString BothStillAsCompared(const FileRef &copy, const ReachedFile &copyAt, const FileRef &kept,
                            const ReachedFile &keptAt, bool *keptFine)
{
    const QString keptWhy = StillAsCompared(keptAt, kept);
    if (keptFine)
        *keptFine = keptWhy.isEmpty();
    const QString why = StillAsCompared(copyAt, copy);
    if (!why.isEmpty())
        return why;
    return keptWhy.isEmpty() ? QString() : KeptPrefix + keptWhy;
}

QString LinkWouldChangeAttributes(const FileRef &copy, const ReachedFile &copyAt, const FileRef &kept,
                                  const ReachedFile &keptAt)
{
    Attributes mine, theirs;
    QString why = readAttributes(copyAt, copy, mine);
    if (!why.isEmpty())
        return why;
    why = readAttributes(keptAt, kept, theirs);
    if (!why.isEmpty())
        return KeptPrefix + why;
    return attributesDiffer(mine, theirs);
}

QString LinkOverCopy(const FileRef &copy, const ReachedFile &copyAt, FileRef &kept, const ReachedFile &keptAt)
{
    // A rename of one name of a file over another name of it does nothing and succeeds: the
    // temporary name would stay.
    if (copy.device == kept.device && copy.inode == kept.inode)
        return QStringLiteral("it is a name of the kept file already");
    QString why = BothStillAsCompared(copy, copyAt, kept, keptAt);
    if (!why.isEmpty())
        return why;
    QByteArray temporary;
    for (int tries = 0;; ++tries) {
        temporary = ".twinfold-link-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
        if (::linkat(keptAt.folder(), keptAt.name().constData(), copyAt.folder(), temporary.constData(), 0) == 0)
            break;
        if (errno != EEXIST || tries == 100)
            return QStringLiteral("the link cannot be made: ") + systemReason(errno);
    }
    // The new link changed the kept file's status change time: the action's own change.
    const QString own = TakeOwnChange(keptAt, kept);
    if (afterLinkHook())
        afterLinkHook()(copyAt.path());
    bool keptFine = false;
    why = own.isEmpty() ? BothStillAsCompared(copy, copyAt, kept, keptAt, &keptFine) : KeptPrefix + own;
    // The new link is the kept file.
    struct stat made;
    if (why.isEmpty()
        && (::fstatat(copyAt.folder(), temporary.constData(), &made, AT_SYMLINK_NOFOLLOW) != 0
            || quint64(made.st_ino) != kept.inode || quint64(made.st_dev) != kept.device))
        why = QStringLiteral("the kept file was replaced while it was being linked");
    if (why.isEmpty() && ::renameat(copyAt.folder(), temporary.constData(), copyAt.folder(), copyAt.name().constData()) != 0)
        why = QStringLiteral("the link cannot take its place: ") + systemReason(errno);
    if (!why.isEmpty())
        ::unlinkat(copyAt.folder(), temporary.constData(), 0);
    // The rename (or the link taken away again) changed it once more; not a change that
    // someone else made, as the last check found it as compared.
    if (keptFine)
        TakeOwnChange(keptAt, kept);
    return why;
}

void SetAfterLinkHook(std::function<void(const QByteArray &copy)> hook)
{
    afterLinkHook() = std::move(hook);
}

} // namespace tf
