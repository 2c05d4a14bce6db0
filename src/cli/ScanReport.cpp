// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ScanReport.h"

#include "app/RunState.h"
#include "cli/ScanJson.h"
#include "collect/FileTable.h"
#include "collect/Paths.h"
#include "dups/DupListFile.h"
#include "dups/FindDuplicates.h"
#include "dups/DupSink.h"
#include "platform/Drives.h"
#include "platform/FileAccess.h"
#include "platform/ListFileWriter.h"
#include "samename/SameList.h"
#include "samename/SameNames.h"
#include "zerolen/ZeroLengthWalk.h"
#include "zerolen/ZeroListFile.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tf::cli {

QString FolderOfTarget(const QString &line)
{
    return FolderPart(line);
}

int FolderEntryError(const QString &folder)
{
    if (Drives::probe(folder))
        return 0;
    // Ask once more, to learn why.
    errno = 0;
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int error = fd < 0 ? errno : EACCES;
    if (fd >= 0)
        ::close(fd);
    return error != 0 ? error : EACCES;
}

ScanReport::ScanReport(TargetList targets, RunOptions options, bool showProgress, int partLimit)
    : ScanHost(std::move(targets), options, showProgress)
{
    m_dups.partLimit = partLimit;
}

void ScanReport::run()
{
    RunSearch(*this);
    finishProgress();
}

void ScanReport::findZeroLengthFiles()
{
    FindZeroLengthFiles(*this, lister(), targets());
}

void ScanReport::findDuplicates()
{
    DupWindowOpen = true;
    DupSink headless;
    FindDuplicates(*this, m_dups, headless);
    m_dupsRan = true;
    const qsizetype n = qMin<qsizetype>(FileCount, FileTable.size());
    for (int p = 0; p <= m_dups.DupPartCount; ++p) {
        const TreeModel &part = m_dups.part(p);
        for (int i = 1; i <= part.nodeCount(); ++i) {
            if (part.parentPosition(i) != 0)
                continue;
            const qsizetype index = part.key(i).mid(1).toLongLong();
            if (index >= 1 && index <= n)
                m_groupSizes.insert(part.key(i), FileTable(index).Size);
        }
    }
}

void ScanReport::buildZeroList()
{
    // The rows the zero-length window would show: the leading 0-byte run of the table, less
    // the files that are gone.
    m_zeroRan = true;
    const qsizetype n = qMin<qsizetype>(FileCount, FileTable.size());
    for (qsizetype i = 1; i <= n && FileTable(i).Size == 0; ++i) {
        if (std::optional<ZeroRow> row = ZeroRowFor(FileTable(i).FullPath.encoded())) {
            m_zeroRows.append(*row);
            m_zeroPaths.append(FileTable(i).FullPath.encoded());
        }
        yield();
        if (SearchState == StateCancelling) {
            m_zeroRows.clear();
            m_zeroPaths.clear();
            m_zeroRan = false;
            return;
        }
    }
}

void ScanReport::findSameNames()
{
    m_sameTotal = FindSameNames(*this, m_same);
    m_sameRan = SearchState != StateExiting;
}

bool ScanReport::write(const QString &dir, const QString &name, const QByteArray &bytes)
{
    if (dir.isEmpty()) {
        if (m_stdoutFailed)
            return false; // named once already
        errno = 0;
        if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size())
            || std::fflush(stdout) != 0) {
            const int error = errno;
            m_stdoutFailed = true;
            if (error != 0)
                std::fprintf(stderr, "twinfold-scan: cannot write to standard output: %s\n",
                             std::strerror(error));
            else
                std::fprintf(stderr, "twinfold-scan: cannot write to standard output\n");
            return false;
        }
        return true;
    }
    const QString file = dir + Sep + name;
    switch (WriteListFile(file, bytes)) {
    case ListFileResult::Written:
        return true;
    case ListFileResult::NotCreated:
        std::fprintf(stderr, "twinfold-scan: cannot create '%s'\n", qPrintable(file));
        return false;
    case ListFileResult::NotWritten:
        std::fprintf(stderr, "twinfold-scan: cannot write the whole list to '%s'\n", qPrintable(file));
        return false;
    }
    return false;
}

bool ScanReport::writeLists(const QString &dir)
{
    bool ok = true;
    if (m_dupsRan)
        ok = write(dir, QStringLiteral("duplicates.txt"), DupListText(m_dups)) && ok;
    if (m_zeroRan) {
        QList<QByteArray> paths;
        for (const ZeroRow &r : m_zeroRows)
            paths.append(r.path);
        ok = write(dir, QStringLiteral("zero-length.txt"), ZeroListText(paths)) && ok;
    }
    if (m_sameRan)
        ok = write(dir, QStringLiteral("same-name.txt"), SameListText(m_same, m_sameTotal)) && ok;
    return ok;
}

bool ScanReport::writeJson(const QString &dir)
{
    QJsonObject doc;
    doc.insert(QStringLiteral("stopped"), stopped());
    doc.insert(QStringLiteral("truncated"), truncated());
    if (m_dupsRan)
        doc.insert(QStringLiteral("duplicates"), DuplicateGroupsJson(m_dups, m_groupSizes));
    if (m_zeroRan) {
        QJsonArray files;
        for (qsizetype k = 0; k < m_zeroRows.size(); ++k) {
            const ZeroRow &r = m_zeroRows[k];
            const QByteArray &path = m_zeroPaths[k];
            QJsonObject f;
            InsertPath(f, QStringLiteral("path"), path);
            f.insert(QStringLiteral("type"), r.type);
            FileTime t = 0;
            if (LastWriteTimeOf(path, t))
                f.insert(QStringLiteral("time"),
                         QDateTime::fromMSecsSinceEpoch(UnixMsecsFromFileTime(t), Qt::UTC)
                             .toString(Qt::ISODateWithMs));
            files.append(f);
        }
        doc.insert(QStringLiteral("zeroLength"), files);
    }
    if (m_sameRan)
        doc.insert(QStringLiteral("sameName"), SameNameGroupsJson(m_same));
    QJsonArray unread;
    for (const Unreadable &u : unreadable()) {
        QJsonObject o;
        InsertPath(o, QStringLiteral("path"), u.path);
        o.insert(QStringLiteral("reason"), QString::fromLocal8Bit(ReasonText(u.error)));
        unread.append(o);
    }
    doc.insert(QStringLiteral("unreadableCount"), double(unread.size()));
    doc.insert(QStringLiteral("unreadable"), unread);
    return write(dir, QStringLiteral("twinfold.json"), QJsonDocument(doc).toJson(QJsonDocument::Indented));
}

} // namespace tf::cli
