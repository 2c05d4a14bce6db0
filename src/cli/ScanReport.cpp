// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ScanReport.h"

#include "cache/FingerprintCache.h"

#include "run/RunState.h"
#include "cli/ScanJson.h"
#include "run/Paths.h"
#include "dups/FindDuplicates.h"
#include "dups/DupSink.h"
#include "platform/Drives.h"
#include "platform/FileAccess.h"
#include "platform/ListFileWriter.h"
#include "platform/LosslessText.h"
#include "results/ResultTexts.h"
#include "samename/SameNameSink.h"
#include "samename/SameNames.h"
#include "zerolen/ZeroLengthWalk.h"
#include "zerolen/ZeroList.h"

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

#include <memory>

namespace tf::cli {

namespace {

// The duplicate pass without a window. It has no parts; given a part limit (a test's), it ends
// the list where the duplicate window's four parts of that many nodes would be full, counting
// one node per group and per file as the window's trees do.
class HeadlessDupSink : public DupSink
{
public:
    HeadlessDupSink(const RunResults &results, int partLimit) : m_results(results), m_limit(partLimit) {}

    bool groupStarting() override
    {
        if (m_nodes <= m_limit)
            return true;
        if (m_part == DupResults::MaxParts - 1)
            return false;
        ++m_part;
        m_nodes = 0;
        return true;
    }
    void groupAdded(int group, qsizetype) override { m_nodes += 1 + m_results.dupGroup(group).members.size(); }
    void memberAdded(int) override { ++m_nodes; }

private:
    const RunResults &m_results;
    const int m_limit;
    int m_part = 0;
    qint64 m_nodes = 0; // in the part filling
};

// The same-name analysis without a window or a tree.
class HeadlessSameSink : public SameNameSink
{
public:
    TreeModel &showWindow() override { Q_UNREACHABLE(); }
    TreeModel *openWindow() override { return nullptr; }
};

// The zero-length list without a window.
class HeadlessZeroSink : public ZeroListSink
{
};

QByteArray withLf(QByteArray text)
{
    // A path with a CR or LF in it is written quoted, so every CR LF is a line end.
    return text.replace("\r\n", "\n");
}

} // namespace

namespace {

// Each group's paths ended by NUL, the group by a second NUL, in pieces of whole groups.
template <typename Groups>
bool groupsNullTo(const Groups &groups, const ListFileSink &sink)
{
    QByteArray piece;
    QByteArray path; // each path formed into one buffer
    for (const auto &g : groups) {
        if (g.members.isEmpty())
            continue;
        for (const FileRef &f : g.members) {
            f.path.formInto(path);
            piece += path;
            piece += '\0';
        }
        piece += '\0';
        if (piece.size() >= ListPieceBytes) {
            if (!sink(piece))
                return false;
            piece.clear();
        }
    }
    return piece.isEmpty() || sink(piece);
}

} // namespace

bool DupNullTo(const RunResults &results, const ListFileSink &sink)
{
    return groupsNullTo(results.dupGroups(), sink);
}

bool ZeroNullTo(const RunResults &results, const ListFileSink &sink)
{
    QByteArray piece;
    QByteArray path; // each path formed into one buffer
    for (const ZeroFile &z : results.zeroFiles()) {
        z.file.path.formInto(path);
        piece += path;
        piece += '\0';
        if (piece.size() >= ListPieceBytes) {
            if (!sink(piece))
                return false;
            piece.clear();
        }
    }
    return piece.isEmpty() || sink(piece);
}

bool SameNullTo(const RunResults &results, const ListFileSink &sink)
{
    return groupsNullTo(results.sameGroups(), sink);
}

namespace {
QByteArray gatheredNull(bool (*to)(const RunResults &, const ListFileSink &), const RunResults &results)
{
    QByteArray all;
    to(results, [&all](const QByteArray &piece) {
        all += piece;
        return true;
    });
    return all;
}
} // namespace

QByteArray DupNullText(const RunResults &results)
{
    return gatheredNull(DupNullTo, results);
}

QByteArray ZeroNullText(const RunResults &results)
{
    return gatheredNull(ZeroNullTo, results);
}

QByteArray SameNullText(const RunResults &results)
{
    return gatheredNull(SameNullTo, results);
}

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
    const int fd = ::open(LosslessBytes(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int error = fd < 0 ? errno : EACCES;
    if (fd >= 0)
        ::close(fd);
    return error != 0 ? error : EACCES;
}

ScanReport::ScanReport(TargetList targets, RunOptions options, bool showProgress, int partLimit)
    : ScanHost(std::move(targets), options, showProgress), m_partLimit(partLimit)
{
}

void ScanReport::run()
{
    m_sequence.run(*this);
    m_cacheCloser.await(); // a fault in writing the cache's last rows is named before the end
    finishProgress();
}

qint64 ScanReport::findZeroLengthFiles(FileTable &table)
{
    return FindZeroLengthFiles(*this, lister(), targets(), table);
}

bool ScanReport::findDuplicates(FileTable &table)
{
    HeadlessDupSink headless(m_results, m_partLimit);
    // One fingerprint cache for the pass; a fault with it is named once and the pass goes on
    // without it.
    // Its last rows are written on a thread of their own while the other analyses go on.
    m_cacheCloser.await();
    std::unique_ptr<FingerprintCache> cache;
    if (m_useCache && FingerprintCache::enabled())
        cache = std::make_unique<FingerprintCache>(
            FingerprintCache::defaultPath(), m_cacheCloser.hook([this](const QString &text) { cacheFault(text); }),
            DuplicatePassCacheOptions());
    SetDuplicateCache(cache.get());
    FindDuplicates(*this, table, m_results, headless);
    SetDuplicateCache(nullptr);
    m_cacheCloser.closeAside(std::move(cache));
    return true; // as the windows' pass, which opens its window
}

void ScanReport::buildZeroList(const FileTable &table, const RunHandover &handover)
{
    // The files the zero-length window would list.
    HeadlessZeroSink headless;
    BuildZeroList(*this, table, handover.emptyRecords, m_results, headless);
}

qint64 ScanReport::findSameNames(const FileTable &table, const RunHandover &)
{
    HeadlessSameSink headless;
    const qint64 total = FindSameNames(*this, table, m_results, headless);
    if (SearchState == StateExiting)
        m_results.sameNamesRan = false;
    return total;
}

bool ScanReport::write(const QString &dir, const QString &name, const QByteArray &bytes)
{
    return write(dir, name, [&](const ListFileSink &sink) { return sink(bytes); });
}

bool ScanReport::write(const QString &dir, const QString &name, const ListFileProducer &produce)
{
    if (dir.isEmpty()) {
        if (m_stdoutFailed)
            return false; // named once already
        errno = 0;
        int error = 0;
        bool failed = false;
        const ListFileSink sink = [&](const QByteArray &bytes) {
            if (!failed && std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size())) {
                failed = true;
                error = errno;
            }
            return !failed;
        };
        const bool produced = produce(sink);
        if (!failed && std::fflush(stdout) != 0) {
            failed = true;
            error = errno;
        }
        if (failed || !produced) {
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
    switch (WriteListFile(file, produce)) {
    case ListFileResult::Written:
        return true;
    case ListFileResult::NotCreated:
        std::fprintf(stderr, "twinfold-scan: cannot create '%s'\n", qPrintable(ShownText(file)));
        return false;
    case ListFileResult::NotWritten:
        std::fprintf(stderr, "twinfold-scan: cannot write the whole list to '%s'\n", qPrintable(ShownText(file)));
        return false;
    }
    return false;
}

bool ScanReport::writeLists(const QString &dir, StdoutForm form)
{
    if (!dir.isEmpty())
        form = StdoutForm::Lists;
    // Each list is made as it is written, a piece at a time: a list of a million paths is
    // never held whole.
    using ListTo = bool (*)(const RunResults &, const ListFileSink &);
    const auto producer = [&](ListTo list, ListTo paths) -> ListFileProducer {
        switch (form) {
        case StdoutForm::Lists:
            break;
        case StdoutForm::Lf:
            return [this, list](const ListFileSink &sink) {
                return list(m_results, [&sink](const QByteArray &piece) { return sink(withLf(piece)); });
            };
        case StdoutForm::Null:
            return [this, paths](const ListFileSink &sink) { return paths(m_results, sink); };
        }
        return [this, list](const ListFileSink &sink) { return list(m_results, sink); };
    };
    bool ok = true;
    if (m_results.duplicatesRan)
        ok = write(dir, QStringLiteral("duplicates.txt"), producer(DupListTo, DupNullTo)) && ok;
    if (m_results.zeroLengthRan)
        ok = write(dir, QStringLiteral("zero-length.txt"), producer(ZeroListTo, ZeroNullTo)) && ok;
    if (m_results.sameNamesRan)
        ok = write(dir, QStringLiteral("same-name.txt"), producer(SameListTo, SameNullTo)) && ok;
    return ok;
}

bool ScanReport::writeJson(const QString &dir)
{
    // The long arrays are made and written one element at a time; the document is never held
    // whole.
    JsonObjectWriter doc;
    doc.add(QStringLiteral("tool"), QStringLiteral("twinfold-scan"));
    doc.add(QStringLiteral("version"), QStringLiteral(TWINFOLD_VERSION));
    doc.add(QStringLiteral("command"), QJsonArray::fromStringList(m_command));
    doc.add(QStringLiteral("stopped"), stopped());
    doc.add(QStringLiteral("truncated"), truncated());

    using Element = std::function<void(const QJsonValue &)>;
    QJsonObject totals;
    if (m_results.duplicatesRan) {
        doc.addArray(QStringLiteral("duplicates"), [this](const Element &element) {
            ForEachDuplicateGroupJson(m_results, m_keep, element);
        });
        qint64 groups = 0, files = 0, bytes = 0, reclaimable = 0;
        for (const DupGroup &g : m_results.dupGroups()) {
            if (g.members.isEmpty())
                continue;
            ++groups;
            files += g.members.size();
            bytes += g.size * g.members.size();
            reclaimable += g.size * (g.members.size() - 1);
        }
        totals.insert(QStringLiteral("duplicateGroups"), groups);
        totals.insert(QStringLiteral("duplicateFiles"), files);
        totals.insert(QStringLiteral("duplicateBytes"), bytes);
        totals.insert(QStringLiteral("reclaimableBytes"), reclaimable);
    }
    if (m_results.zeroLengthRan) {
        doc.addArray(QStringLiteral("zeroLength"),
                     [this](const Element &element) { ForEachZeroLengthJson(m_results, element); });
        totals.insert(QStringLiteral("zeroLengthFiles"), qint64(m_results.zeroFiles().size()));
    }
    if (m_results.sameNamesRan) {
        doc.addArray(QStringLiteral("sameName"), [this](const Element &element) {
            ForEachSameNameGroupJson(m_results, m_keep, element);
        });
        qint64 groups = 0, files = 0;
        for (const SameGroup &g : m_results.sameGroups()) {
            if (g.members.isEmpty())
                continue;
            ++groups;
            files += g.members.size();
        }
        totals.insert(QStringLiteral("sameNameGroups"), groups);
        totals.insert(QStringLiteral("sameNameFiles"), files);
    }
    totals.insert(QStringLiteral("errors"), qint64(unreadable().size()));
    doc.add(QStringLiteral("totals"), totals);
    QJsonArray unread;
    for (const Unreadable &u : unreadable()) {
        QJsonObject o;
        InsertPath(o, QStringLiteral("path"), u.path);
        o.insert(QStringLiteral("reason"), QString::fromLocal8Bit(ReasonText(u.error)));
        unread.append(o);
    }
    doc.add(QStringLiteral("unreadableCount"), double(unread.size()));
    doc.add(QStringLiteral("unreadable"), unread);
    doc.add(QStringLiteral("errors"), unread);
    return write(dir, QStringLiteral("twinfold.json"), [&](const ListFileSink &sink) { return doc.write(sink); });
}

} // namespace tf::cli
