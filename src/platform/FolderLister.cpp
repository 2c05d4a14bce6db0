// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FolderLister.h"

#include "platform/FileAccess.h"
#include "platform/LosslessText.h"
#include "platform/Wildcard.h"

#include <QFile>
#include <algorithm>
#include <vector>

#include <cerrno>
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

QByteArray withoutTrailingSep(const QByteArray &path)
{
    QByteArray p = path;
    while (p.size() > 1 && p.endsWith('/'))
        p.chop(1);
    return p;
}

} // namespace

namespace {

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
}

bool allAscii(const NameList &names)
{
    for (const QByteArray &n : names)
        for (const char c : n)
            if (quint8(c) >= 0x80)
                return false;
    return true;
}

// The order of two names of ASCII characters only, as the text comparison below gives it:
// case-folded first, then as written (which for ASCII is the order of the bytes).
bool lessAscii(const QByteArray &a, const QByteArray &b)
{
    const qsizetype n = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char x = asciiLower(a[i]);
        const char y = asciiLower(b[i]);
        if (x != y)
            return quint8(x) < quint8(y);
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

} // namespace

void SortNames(NameList &names)
{
    // A folder of ASCII names is sorted on its bytes: the order is the same, without text.
    if (allAscii(names)) {
        std::sort(names.begin(), names.end(), lessAscii);
        return;
    }
    // The text form of every name is made once, not at every comparison.
    struct Item
    {
        QString text;
        QByteArray bytes;
    };
    std::vector<Item> items;
    items.reserve(size_t(names.size()));
    for (QByteArray &n : names)
        items.push_back({QFile::decodeName(n), std::move(n)});
    std::sort(items.begin(), items.end(), [](const Item &a, const Item &b) {
        const int c = QString::compare(a.text, b.text, Qt::CaseInsensitive);
        if (c != 0)
            return c < 0;
        const int e = QString::compare(a.text, b.text, Qt::CaseSensitive);
        if (e != 0)
            return e < 0;
        // Names that are not valid UTF-8 can share a text form: their bytes decide.
        return a.bytes < b.bytes;
    });
    for (size_t i = 0; i < items.size(); ++i)
        names[qsizetype(i)] = std::move(items[i].bytes);
}

void FolderLister::sortNames(QStringList &names)
{
    std::sort(names.begin(), names.end(), lessName);
}

SpecMatcher::SpecMatcher(const QString &specs) : m_specs(SplitSpecs(specs))
{
    m_all = m_specs.contains(QLatin1String("*.*")) || m_specs.contains(QLatin1String("*"));
}

bool SpecMatcher::matches(const QByteArray &name) const
{
    // The text form serves the matching only; the name stays as the bytes it is.
    return m_all || MatchesAny(m_specs, QFile::decodeName(name));
}

NameList SpecMatcher::matching(const NameList &names) const
{
    if (m_all)
        return names;
    NameList out;
    for (const QByteArray &n : names)
        if (matches(n))
            out.append(n);
    return out;
}

namespace {

int listFolder(int dfd, dev_t selfDevice, bool checkDevices, NameList *files,
               NameList *subFolders, bool normalFilesOnly)
{
    // The entries are read straight from the folder's descriptor, which stays open for the
    // caller: no duplicate descriptor and no directory stream. A read that fails ends the
    // listing with what it has.
    int error = 0;
    alignas(struct dirent64) char buffer[32768];
    for (;;) {
        const ssize_t got = ::getdents64(dfd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            error = errno;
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
                sameDevice = st.st_dev == selfDevice;
            }
            if (type == DT_REG) {
                if (files && !(normalFilesOnly && n[0] == '.'))
                    files->append(QByteArray(n));
            } else if (type == DT_DIR && sameDevice) {
                if (subFolders)
                    subFolders->append(QByteArray(n));
            }
        }
    }
    if (files)
        SortNames(*files);
    if (subFolders)
        SortNames(*subFolders);
    return error;
}

} // namespace

int ListOpenFolder(int dfd, NameList *files, NameList *subFolders, bool normalFilesOnly,
                   quint64 *device)
{
    struct stat self;
    if (::fstat(dfd, &self) != 0)
        return errno;
    if (device)
        *device = quint64(self.st_dev);
    // Sub-folders are told from mount points of other file systems only when the walk enters
    // them (by their device), unless the caller wants the plain listing checked here.
    return listFolder(dfd, self.st_dev, subFolders && !device, files, subFolders, normalFilesOnly);
}

int ListOpenFolderOn(int dfd, quint64 device, NameList *files, NameList *subFolders)
{
    return listFolder(dfd, dev_t(device), false, files, subFolders, false);
}

bool ReadFolder(const QString &path, QStringList *files, QStringList *subFolders,
                bool normalFilesOnly)
{
    const int fd = OpenFolder(path.isEmpty() ? QByteArray("/") : LosslessBytes(path));
    if (fd < 0)
        return false;
    NameList f, s;
    ListOpenFolder(fd, files ? &f : nullptr, subFolders ? &s : nullptr, normalFilesOnly, nullptr);
    ::close(fd);
    if (files)
        for (const QByteArray &n : f)
            files->append(LosslessText(n));
    if (subFolders)
        for (const QByteArray &n : s)
            subFolders->append(LosslessText(n));
    return true;
}

QString FolderLister::folder() const
{
    return QFile::decodeName(m.folder);
}

void FolderLister::setPattern(const QString &specs)
{
    m.pattern = specs;
    m.filtered = false;
    m.files.clear();
}

bool FolderLister::setFolder(const QString &path)
{
    return setFolder(QFile::encodeName(path));
}

bool FolderLister::setFolder(const QByteArray &path)
{
    const QByteArray folder = withoutTrailingSep(path);
    if (folder.isEmpty())
        return false;
    // A sub-folder of the open folder is opened relative to it, never through a link.
    int fd = -1;
    bool relative = false;
    if (m.folderFd && folder.size() > m.folder.size() + 1 && folder.startsWith(m.folder)) {
        const qsizetype cut = m.folder == "/" ? 1 : m.folder.size() + 1;
        if ((cut == 1 || folder[m.folder.size()] == '/') && folder.indexOf('/', cut) < 0) {
            relative = true;
            fd = OpenFolderAt(*m.folderFd, folder.mid(cut), folder);
        }
    }
    if (!relative)
        fd = OpenFolder(folder);
    if (fd < 0)
        return false;
    NameList files, dirs;
    quint64 device = 0;
    ListOpenFolder(fd, &files, &dirs, false, &device);
    // A sub-folder on another file system is the mount point of another drive: never entered.
    if (relative && device != m.device) {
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
    m.files = SpecMatcher(m.pattern).matching(m.allFiles);
    m.filtered = true;
}

int FolderLister::fileCount() const
{
    filter();
    return int(m.files.size());
}

QByteArray FolderLister::fileName(int i) const
{
    filter();
    return m.files.at(i);
}

QByteArray FolderLister::subFolder(int i) const
{
    const QByteArray &n = m.subFolders.at(i);
    return m.folder == "/" ? '/' + n : m.folder + '/' + n;
}

NameList FolderLister::subFolderPaths() const
{
    NameList out;
    out.reserve(m.subFolders.size());
    for (int i = 0; i < subFolderCount(); ++i)
        out.append(subFolder(i));
    return out;
}

} // namespace tf
