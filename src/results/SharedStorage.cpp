// SPDX-License-Identifier: GPL-3.0-or-later
// One copy made to share a kept file's storage: reach both as compared, open them there, look
// at their extent maps, ask the file system, check both again, let the kernel compare and share,
// and look at both once more.
#include "results/SharedStorage.h"

#include "platform/StorageSharing.h"
#include "results/FileChecks.h"
#include "run/NumberForms.h"

#include <QFile>
#include <QStorageInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tf {

namespace {

std::function<void(const QByteArray &)> &beforeDedupeHook()
{
    static std::function<void(const QByteArray &)> hook;
    return hook;
}

const QString KeptPrefix = QStringLiteral("the kept file: ");

QString systemReason(int error)
{
    return error == 0 ? QStringLiteral("unknown error") : QString::fromLocal8Bit(std::strerror(error));
}

// A descriptor closed when it goes out of scope.
class Fd
{
public:
    Fd() = default;
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd() { reset(); }
    int get() const { return m_fd; }
    int *put()
    {
        reset();
        return &m_fd;
    }
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

bool isUnsupported(int error)
{
    return error == EOPNOTSUPP || error == ENOTTY || error == ENOSYS;
}

ShareOutcome skipped(const QString &why)
{
    ShareOutcome out;
    out.kind = ShareOutcome::Kind::Skipped;
    out.reason = why;
    return out;
}

// What follows a reason when the first bytes were shared before the request ended.
QString sharedBefore(qint64 bytes)
{
    if (bytes <= 0)
        return QString();
    return QStringLiteral(" (its first %1 bytes are shared)").arg(GroupedForm0(bytes));
}

} // namespace

ShareOutcome StorageSharer::share(const FileRef &file, const QList<FileRef> &kept)
{
    // 1. The kept file, then the copy, reached through their folders and opened there.
    ReachedFile keptAt;
    const FileRef *keptFile = nullptr;
    QString firstWhy;
    for (int pass = 0; pass < 2 && !keptFile; ++pass) {
        for (const FileRef &k : kept) {
            if ((k.device == file.device) != (pass == 0))
                continue;
            const QString why = ReachAsCompared(k, keptAt);
            if (why.isEmpty()) {
                keptFile = &k;
                break;
            }
            if (firstWhy.isEmpty())
                firstWhy = why;
        }
    }
    if (!keptFile)
        return skipped(KeptPrefix + (firstWhy.isEmpty() ? QStringLiteral("it is gone") : firstWhy));
    ReachedFile at;
    QString why = ReachAsCompared(file, at);
    if (!why.isEmpty())
        return skipped(why);
    Fd source, destination;
    why = OpenAsCompared(keptAt, *keptFile, O_RDONLY, *source.put());
    if (!why.isEmpty())
        return skipped(KeptPrefix + why);
    why = OpenAsCompared(at, file, O_RDONLY, *destination.put());
    if (!why.isEmpty())
        return skipped(why);

    ShareOutcome out;
    out.keptPath = keptAt.path();
    out.bytes = file.size;
    const auto unsupported = [&](int error) {
        m_support.insert(file.device, error);
        out.kind = ShareOutcome::Kind::Unsupported;
        out.bytes = 0;
        out.fileSystem = FileSystemTypeName(destination.get());
        const QStorageInfo volume(QFile::decodeName(at.path()));
        if (volume.isValid())
            out.mountPoint = QFile::encodeName(volume.rootPath());
        out.firstOfFileSystem = !m_said.contains(file.device);
        m_said.insert(file.device);
        out.reason = QStringLiteral("its file system (%1) cannot share storage between files")
                         .arg(QString::fromLatin1(out.fileSystem));
        return out;
    };

    // 2. A file system already found unable.
    const bool asked = m_support.contains(file.device);
    if (asked && m_support.value(file.device) != 0)
        return unsupported(m_support.value(file.device));

    // 3. Storage already shared, or kept where it cannot be.
    if (keptFile->device != file.device && !OnOneFileSystem(source.get(), destination.get()))
        return skipped(QStringLiteral("it lies on another file system than the kept file"));
    switch (CompareExtents(source.get(), destination.get())) {
    case ExtentMatch::Same:
        out.kind = ShareOutcome::Kind::AlreadyShared;
        return out;
    case ExtentMatch::Inline:
        out.kind = ShareOutcome::Kind::Inline;
        out.bytes = 0;
        return out;
    case ExtentMatch::Different:
    case ExtentMatch::Unknown:
        break;
    }

    // 4. Whether the file system shares storage at all.
    if (!asked) {
        const int support = StorageSharingSupport(source.get());
        if (support != 0 && isUnsupported(support))
            return unsupported(support);
        m_support.insert(file.device, 0);
    }
    if (m_dryRun) {
        out.kind = ShareOutcome::Kind::WouldShare;
        return out;
    }

    // 5. The last checks, then the kernel's comparison and sharing.
    why = StillAsCompared(keptAt, *keptFile);
    if (!why.isEmpty())
        return skipped(KeptPrefix + why);
    why = StillAsCompared(at, file);
    if (!why.isEmpty())
        return skipped(why);
    if (beforeDedupeHook())
        beforeDedupeHook()(at.path());
    DedupeOutcome done = DedupeFile(source.get(), destination.get(), file.size);
    if (done.kind == DedupeOutcome::Kind::Refused && done.ofRange && (done.error == EPERM || done.error == EINVAL)) {
        // The kernel shares a destination open for reading only with its owner, with one who may
        // write it, or with the super-user (before Linux 4.19, one open for writing only).
        Fd writable;
        why = OpenAsCompared(at, file, O_WRONLY, *writable.put());
        if (!why.isEmpty()) {
            why = why == systemReason(EACCES)
                      ? QStringLiteral("this user may not share its storage (neither its owner nor "
                                       "allowed to write to it): ")
                            + why
                      : QStringLiteral("the file system shares it only opened for writing, and it "
                                       "cannot be: ")
                            + why;
            return skipped(why + sharedBefore(done.bytes));
        }
        done = DedupeFile(source.get(), writable.get(), file.size);
    }
    switch (done.kind) {
    case DedupeOutcome::Kind::Shared:
        break;
    case DedupeOutcome::Kind::Differs:
        return skipped(QStringLiteral("its bytes are no longer the kept file's (the file system "
                                      "compared them): it changed since it was compared")
                       + sharedBefore(done.bytes));
    case DedupeOutcome::Kind::Refused:
        if (isUnsupported(done.error) && done.bytes == 0)
            return unsupported(done.error);
        if (done.error == EXDEV)
            return skipped(QStringLiteral("it lies on another file system than the kept file"));
        return skipped(QStringLiteral("its storage cannot be shared: ") + systemReason(done.error)
                       + sharedBefore(done.bytes));
    }

    // 6. Both looked at again: a change that came meanwhile is named.
    why = StillAsCompared(at, file);
    if (!why.isEmpty())
        return skipped(why == QStringLiteral("it changed since it was compared")
                           ? QStringLiteral("it changed while its storage was being shared")
                           : why);
    why = StillAsCompared(keptAt, *keptFile);
    if (!why.isEmpty())
        return skipped(KeptPrefix
                       + (why == QStringLiteral("it changed since it was compared")
                              ? QStringLiteral("it changed while its storage was being shared")
                              : why));
    out.kind = ShareOutcome::Kind::Shared;
    return out;
}

void SetBeforeDedupeHook(std::function<void(const QByteArray &copy)> hook)
{
    beforeDedupeHook() = std::move(hook);
}

} // namespace tf
