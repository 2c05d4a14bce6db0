// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FolderLister.h"

#include "platform/Wildcard.h"

#include <QFile>
#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tf {

namespace {

bool lessName(const QString &a, const QString &b)
{
    const int c = QString::compare(a, b, Qt::CaseInsensitive);
    if (c != 0)
        return c < 0;
    return QString::compare(a, b, Qt::CaseSensitive) < 0;
}

QString withoutTrailingSep(const QString &path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

} // namespace

void FolderLister::sortNames(QStringList &names)
{
    std::sort(names.begin(), names.end(), lessName);
}

bool ReadFolder(const QString &path, QStringList *files, QStringList *subFolders,
                bool normalFilesOnly)
{
    const int fd = ReadFolderAt(AT_FDCWD, path.isEmpty() ? QStringLiteral("/") : path, files,
                                subFolders, normalFilesOnly, nullptr);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

int ReadFolderAt(int parentFd, const QString &path, QStringList *files, QStringList *subFolders,
                 bool normalFilesOnly, quint64 *device)
{
    const QByteArray name = QFile::encodeName(path);
    const int dfd = ::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0)
        return -1;
    struct stat self;
    if (::fstat(dfd, &self) != 0) {
        ::close(dfd);
        return -1;
    }
    if (device)
        *device = quint64(self.st_dev);
    // Sub-folders are told from mount points of other file systems only when the walk enters
    // them (by their device), unless the caller wants the plain listing checked here.
    const bool checkDevices = subFolders && !device;
    // The entries are read straight from the folder's descriptor, which stays open for the
    // caller: no duplicate descriptor and no directory stream. A read that fails ends the
    // listing with what it has, as a failing readdir would.
    alignas(struct dirent64) char buffer[32768];
    for (;;) {
        const ssize_t got = ::getdents64(dfd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        for (ssize_t pos = 0; pos < got;) {
            const auto *e = reinterpret_cast<const struct dirent64 *>(buffer + pos);
            pos += e->d_reclen;
            const char *n = e->d_name;
            if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
                continue;
            unsigned char type = e->d_type;
            bool sameDevice = true;
            if (type == DT_UNKNOWN || (type == DT_DIR && checkDevices)) {
                struct stat st;
                if (::fstatat(dfd, n, &st, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_UNKNOWN;
                sameDevice = st.st_dev == self.st_dev;
            }
            if (type == DT_REG) {
                if (files && !(normalFilesOnly && n[0] == '.'))
                    files->append(QFile::decodeName(n));
            } else if (type == DT_DIR && sameDevice) {
                if (subFolders)
                    subFolders->append(QFile::decodeName(n));
            }
        }
    }
    if (files)
        FolderLister::sortNames(*files);
    if (subFolders)
        FolderLister::sortNames(*subFolders);
    return dfd;
}

void FolderLister::setPattern(const QString &specs)
{
    m.pattern = specs;
    m.filtered = false;
    m.files.clear();
}

bool FolderLister::setFolder(const QString &path)
{
    QStringList files, dirs;
    const QString folder = withoutTrailingSep(path);
    if (folder.isEmpty())
        return false;
    // A sub-folder of the open folder is opened relative to it.
    int parentFd = AT_FDCWD;
    QString name = folder;
    if (m.folderFd && folder.size() > m.folder.size() + 1 && folder.startsWith(m.folder)) {
        const qsizetype cut = m.folder == QLatin1String("/") ? 1 : m.folder.size() + 1;
        if ((cut == 1 || folder[m.folder.size()] == QLatin1Char('/'))
            && folder.indexOf(QLatin1Char('/'), cut) < 0) {
            parentFd = *m.folderFd;
            name = folder.mid(cut);
        }
    }
    quint64 device = 0;
    const int fd = ReadFolderAt(parentFd, name, &files, &dirs, false, &device);
    if (fd < 0)
        return false;
    // A sub-folder on another file system is the mount point of another drive: never entered.
    if (parentFd != AT_FDCWD && device != m.device) {
        ::close(fd);
        return false;
    }
    m.device = device;
    m.folderFd = std::shared_ptr<const int>(new int(fd), [](const int *p) {
        ::close(*p);
        delete p;
    });
    m.folder = folder;
    m.allFiles = std::move(files);
    m.subFolders = std::move(dirs);
    m.files.clear();
    m.filtered = false;
    return true;
}

void FolderLister::filter() const
{
    if (m.filtered)
        return;
    const QStringList specs = SplitSpecs(m.pattern);
    if (specs.contains(QLatin1String("*.*")) || specs.contains(QLatin1String("*"))) {
        m.files = m.allFiles;
    } else {
        m.files.clear();
        for (const QString &f : m.allFiles)
            if (MatchesAny(specs, f))
                m.files.append(f);
    }
    m.filtered = true;
}

int FolderLister::fileCount() const
{
    filter();
    return int(m.files.size());
}

QString FolderLister::fileName(int i) const
{
    filter();
    return m.files.at(i);
}

QString FolderLister::subFolder(int i) const
{
    const QString &n = m.subFolders.at(i);
    return m.folder == QLatin1String("/") ? QLatin1Char('/') + n : m.folder + QLatin1Char('/') + n;
}

} // namespace tf

namespace tf {

QStringList FolderLister::subFolderPaths() const
{
    QStringList out;
    out.reserve(m.subFolders.size());
    for (int i = 0; i < subFolderCount(); ++i)
        out.append(subFolder(i));
    return out;
}

} // namespace tf
