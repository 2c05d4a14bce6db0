// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ScanReport.h"

#include "app/RunState.h"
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

#include <cstdio>

namespace tf::cli {

QString FolderOfTarget(const QString &line)
{
    return FolderPart(line);
}

bool CanEnterFolder(const QString &folder)
{
    return Drives::probe(folder);
}

ScanReport::ScanReport(TargetList targets, RunOptions options, bool showProgress)
    : ScanHost(std::move(targets), options, showProgress)
{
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
        if (std::optional<ZeroRow> row = ZeroRowFor(FileTable(i).FullPath.encoded()))
            m_zeroRows.append(*row);
        yield();
        if (SearchState == StateCancelling) {
            m_zeroRows.clear();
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
        if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size())
            || std::fflush(stdout) != 0) {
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
    if (m_dupsRan) {
        QJsonArray groups;
        for (int p = 0; p <= m_dups.DupPartCount; ++p) {
            const TreeModel &part = m_dups.part(p);
            for (int i = 1; i <= part.nodeCount(); ++i) {
                if (part.parentPosition(i) != 0)
                    continue;
                QJsonArray paths;
                for (int c = 1; c <= part.childrenCount(i); ++c)
                    paths.append(part.text(i + c));
                QJsonObject g;
                g.insert(QStringLiteral("size"), double(m_groupSizes.value(part.key(i), -1)));
                g.insert(QStringLiteral("complete"), part.text(i).contains(QLatin1String(" duplicates")));
                g.insert(QStringLiteral("paths"), paths);
                groups.append(g);
            }
        }
        doc.insert(QStringLiteral("duplicates"), groups);
    }
    if (m_zeroRan) {
        QJsonArray files;
        for (const ZeroRow &r : m_zeroRows) {
            QJsonObject f;
            f.insert(QStringLiteral("path"), QFile::decodeName(r.path));
            f.insert(QStringLiteral("type"), r.type);
            FileTime t = 0;
            if (LastWriteTimeOf(r.path, t))
                f.insert(QStringLiteral("time"),
                         QDateTime::fromMSecsSinceEpoch(UnixMsecsFromFileTime(t), Qt::UTC)
                             .toString(Qt::ISODateWithMs));
            files.append(f);
        }
        doc.insert(QStringLiteral("zeroLength"), files);
    }
    if (m_sameRan) {
        QJsonArray groups;
        for (int i = 1; i <= m_same.nodeCount(); ++i) {
            if (m_same.parentPosition(i) != 0)
                continue;
            QJsonArray paths;
            for (int c = 1; c <= m_same.childrenCount(i); ++c)
                paths.append(m_same.text(i + c));
            QJsonObject g;
            g.insert(QStringLiteral("name"), m_same.text(i).section(QStringLiteral(" - "), 0, 0));
            g.insert(QStringLiteral("paths"), paths);
            groups.append(g);
        }
        doc.insert(QStringLiteral("sameName"), groups);
    }
    return write(dir, QStringLiteral("twinfold.json"), QJsonDocument(doc).toJson(QJsonDocument::Indented));
}

} // namespace tf::cli
