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
    const QByteArray name = QFile::encodeName(path.isEmpty() ? QStringLiteral("/") : path);
    const int dfd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0)
        return false;
    struct stat self;
    if (::fstat(dfd, &self) != 0) {
        ::close(dfd);
        return false;
    }
    DIR *dir = ::fdopendir(dfd);
    if (!dir) {
        ::close(dfd);
        return false;
    }
    while (struct dirent *e = ::readdir(dir)) {
        const char *n = e->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        unsigned char type = e->d_type;
        bool sameDevice = true;
        if (type == DT_UNKNOWN || (type == DT_DIR && subFolders)) {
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
    ::closedir(dir);
    if (files)
        FolderLister::sortNames(*files);
    if (subFolders)
        FolderLister::sortNames(*subFolders);
    return true;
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
    if (folder.isEmpty() || !ReadFolder(folder, &files, &dirs))
        return false;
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
