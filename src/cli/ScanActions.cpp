// SPDX-License-Identifier: GPL-3.0-or-later
// twinfold-scan's actions on the duplicate groups: the trash and hard links. Nothing is acted
// on that the comparison did not see as it is now: each file and the file kept for it are
// measured again, relative to their folders, just before each step.
#include "cli/ScanActions.h"

#include "platform/FileAccess.h"
#include "platform/ListFileWriter.h"
#include "platform/Trash.h"

#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tf::cli {

namespace {

// A folder descriptor closed when it goes out of scope (AT_FDCWD is never closed).
class FolderFd
{
public:
    explicit FolderFd(int fd) : m_fd(fd) {}
    FolderFd(const FolderFd &) = delete;
    FolderFd &operator=(const FolderFd &) = delete;
    ~FolderFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0 || m_fd == AT_FDCWD; }

private:
    int m_fd;
};

QString systemReason(int error)
{
    return error == 0 ? QStringLiteral("unknown error") : QString::fromLocal8Bit(std::strerror(error));
}

// Why the file measured as `now` (or not measured, `measured` false with errno) is no longer
// the one the comparison saw; empty when it still is.
QString differsFrom(const FileRef &file, bool measured, const FileFacts &now)
{
    if (!measured)
        return errno == ENOENT ? QStringLiteral("it is gone") : systemReason(errno);
    if (now.id.device != file.device || now.id.inode != file.inode)
        return QStringLiteral("it was replaced since it was compared");
    if (now.size != file.size || now.time != file.time)
        return QStringLiteral("it changed since it was compared");
    return QString();
}

QString checkByPath(const FileRef &file)
{
    FileFacts now;
    const bool measured = MeasureFile(file.path, now);
    return differsFrom(file, measured, now);
}

QString checkAt(int folder, const QByteArray &name, const FileRef &file)
{
    FileFacts now;
    const bool measured = MeasureFileAt(folder, name, file.path, now);
    return differsFrom(file, measured, now);
}

// Replaces `copy` with a hard link to `kept`: the link is made under a free temporary name in
// the copy's folder and renamed over the copy, so that a failure leaves the copy in place.
QString linkOver(const FileRef &copy, const FileRef &kept, bool dryRun)
{
    if (copy.device != kept.device)
        return QStringLiteral("it lies on another file system than the kept file");
    QByteArray name, keptName;
    FolderFd folder(OpenParentFolder(copy.path, &name));
    if (!folder.valid())
        return systemReason(errno);
    FolderFd keptFolder(OpenParentFolder(kept.path, &keptName));
    if (!keptFolder.valid())
        return QStringLiteral("the kept file cannot be reached: ") + systemReason(errno);
    QString why = checkAt(folder.get(), name, copy);
    if (!why.isEmpty())
        return why;
    why = checkAt(keptFolder.get(), keptName, kept);
    if (!why.isEmpty())
        return QStringLiteral("the kept file: ") + why;
    if (dryRun)
        return QString();

    QByteArray temporary;
    for (int tries = 0;; ++tries) {
        temporary = ".twinfold-link-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
        if (::linkat(keptFolder.get(), keptName.constData(), folder.get(), temporary.constData(), 0) == 0)
            break;
        if (errno != EEXIST || tries == 100)
            return QStringLiteral("the link cannot be made: ") + systemReason(errno);
    }
    // Both files once more, and the new link is the kept file.
    why = checkAt(folder.get(), name, copy);
    if (why.isEmpty()) {
        why = checkAt(keptFolder.get(), keptName, kept);
        if (!why.isEmpty())
            why = QStringLiteral("the kept file: ") + why;
    }
    struct stat made;
    if (why.isEmpty()
        && (::fstatat(folder.get(), temporary.constData(), &made, AT_SYMLINK_NOFOLLOW) != 0
            || quint64(made.st_ino) != kept.inode))
        why = QStringLiteral("the kept file was replaced while it was being linked");
    if (why.isEmpty() && ::renameat(folder.get(), temporary.constData(), folder.get(), name.constData()) != 0)
        why = QStringLiteral("the link cannot take its place: ") + systemReason(errno);
    if (!why.isEmpty())
        ::unlinkat(folder.get(), temporary.constData(), 0);
    return why;
}

QString trashFile(const FileRef &copy, const FileRef &kept, bool dryRun)
{
    QString why = checkByPath(copy);
    if (!why.isEmpty())
        return why;
    why = checkByPath(kept);
    if (!why.isEmpty())
        return QStringLiteral("the kept file: ") + why;
    return dryRun ? QString() : MoveToTrash(copy.path);
}

} // namespace

bool UnderKeepFolder(const QByteArray &path, const QList<QByteArray> &folders)
{
    for (const QByteArray &folder : folders) {
        if (path == folder)
            return true;
        const QByteArray prefix = folder.endsWith('/') ? folder : folder + '/';
        if (path.startsWith(prefix))
            return true;
    }
    return false;
}

bool IsKeepFile(const FileRef &file, const KeepChoice &choice)
{
    return file.reference || UnderKeepFolder(file.path, choice.folders);
}

std::vector<bool> KeptMembers(const DupGroup &group, const KeepChoice &choice)
{
    std::vector<KeepCandidate> candidates;
    candidates.reserve(size_t(group.members.size()));
    for (const FileRef &f : group.members)
        candidates.push_back(KeepCandidate{IsKeepFile(f, choice), f.target, true, f.time, f.path});
    return ChooseKept(candidates, choice.policy);
}

ActionTotals ActOnDuplicates(const RunResults &results, ScanAction action, const KeepChoice &choice,
                             bool dryRun, FILE *out)
{
    ActionTotals totals;
    if (action == ScanAction::None)
        return totals;
    const auto line = [&](const QByteArray &text) {
        const QByteArray l = text + '\n';
        if (std::fwrite(l.constData(), 1, size_t(l.size()), out) != size_t(l.size()))
            totals.outputFailed = true;
    };
    const QByteArray would = dryRun ? QByteArrayLiteral("would ") : QByteArray();
    for (const DupGroup &group : results.dupGroups()) {
        if (!group.complete || group.members.size() < 2)
            continue;
        const std::vector<bool> kept = KeptMembers(group, choice);
        for (qsizetype i = 0; i < group.members.size(); ++i) {
            if (kept[size_t(i)])
                continue;
            const FileRef &copy = group.members[i];
            // The file kept for it: the first kept member that is still as compared.
            const FileRef *keptFile = nullptr;
            QString why;
            for (qsizetype k = 0; k < group.members.size() && !keptFile; ++k) {
                if (!kept[size_t(k)])
                    continue;
                const QString keptWhy = checkByPath(group.members[k]);
                if (keptWhy.isEmpty())
                    keptFile = &group.members[k];
                else if (why.isEmpty())
                    why = QStringLiteral("the kept file: ") + keptWhy;
            }
            if (keptFile)
                why = action == ScanAction::Trash ? trashFile(copy, *keptFile, dryRun)
                                                  : linkOver(copy, *keptFile, dryRun);
            const QByteArray path = ListPathField(copy.path);
            if (!why.isEmpty()) {
                ++totals.skipped;
                line("skip " + path + ": " + why.toLocal8Bit());
            } else {
                ++totals.done;
                if (action == ScanAction::Trash)
                    line(would + "trash " + path);
                else
                    line(would + "link " + path + " -> " + ListPathField(keptFile->path));
            }
        }
    }
    if (std::fflush(out) != 0)
        totals.outputFailed = true;
    return totals;
}

} // namespace tf::cli
