// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ScanReport.h"

#include "cache/FingerprintCache.h"

#include "run/RunState.h"
#include "cli/ScanCsv.h"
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

// The duplicate pass without a window: room for every group up to the command line's limit.
class HeadlessDupSink : public DupSink
{
public:
    // Keeps a reference to the results, not a copy, so `roomForGroup` sees the groups as they are
    // at the moment it is asked, and the results must outlive this sink.
    HeadlessDupSink(const RunResults &results, qint64 groupLimit) : m_results(results), m_limit(groupLimit) {}

    // Counts every entry of `dupGroups()`, one without members too. With a limit of 3 the answer
    // is yes at 0, 1 and 2 groups and no from 3 on.
    bool roomForGroup() override { return qint64(m_results.dupGroups().size()) < m_limit; }

private:
    const RunResults &m_results;
    const qint64 m_limit;
};

// The duplicate pass's groups written as lines of --json-lines as they are found: each once
// the pass says it is final (its size examined, its members' other names given), and every
// one left when the pass ends. Every call is passed on to the sink it wraps.
class StreamingDupSink : public DupSink
{
public:
    // `inner` and `results` are held by reference and must outlive this object; `findDuplicates`
    // declares the inner sink first, so that one is also destroyed last.
    StreamingDupSink(DupSink &inner, const RunResults &results, std::function<void(int)> final)
        : m_inner(inner), m_results(results), m_final(std::move(final))
    {
    }

    void passStarted() override { m_inner.passStarted(); }
    bool roomForGroup() override { return m_inner.roomForGroup(); }
    void groupAdded(int group, qsizetype tag) override { m_inner.groupAdded(group, tag); }
    void memberAdded(int group) override { m_inner.memberAdded(group); }
    void groupCompleted(int group) override { m_inner.groupCompleted(group); }
    // Everything in the results at this call is final, so the lines from `m_next` on can go out
    // before the inner sink is told.
    void groupsFinal() override
    {
        writeFinal();
        m_inner.groupsFinal();
    }
    // Writes the groups that no `groupsFinal` call covered. If none are left, `writeFinal` does
    // nothing, so no group is written twice.
    void passEnded(bool anyListed, bool exiting) override
    {
        writeFinal();
        m_inner.passEnded(anyListed, exiting);
    }

private:
    // `m_next` only moves forward and is advanced before the callback's body runs, so a group the
    // callback passes over is not offered again. With 3 groups and `m_next` at 1, groups 1 and 2
    // are handed over and `m_next` ends at 3.
    void writeFinal()
    {
        while (m_next < int(m_results.dupGroups().size()))
            m_final(m_next++);
    }

    DupSink &m_inner;
    const RunResults &m_results;
    const std::function<void(int)> m_final;
    int m_next = 0; // the first group not yet written
};

// The zero-length list without a window.
class HeadlessZeroSink : public ZeroListSink
{
};

// Works on one piece at a time, so it relies on no piece ending between a CR and its LF: such a
// pair would not be seen and would stay as it is.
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
    // Gathers output until it reaches `ListPieceBytes`. The size is looked at only after a whole
    // group, so a piece may grow past that size, but a group is never split between two calls of
    // the sink.
    QByteArray piece;
    QByteArray path; // each path formed into one buffer
    for (const auto &g : groups) {
        // Without this a group with no members would still put out its closing NUL, and a reader
        // would see a group end where no group began.
        if (g.members.isEmpty())
            continue;
        for (const FileRef &f : g.members) {
            f.path.formInto(path);
            piece += path;
            piece += '\0';
        }
        // Two groups, a and b, then c and d, come out as a NUL b NUL NUL c NUL d NUL NUL.
        piece += '\0';
        if (piece.size() >= ListPieceBytes) {
            if (!sink(piece))
                return false;
            piece.clear();
        }
    }
    // The rest that never reached the piece size. With nothing left the sink is not called, so an
    // empty result gives true without any write.
    return piece.isEmpty() || sink(piece);
}

} // namespace

bool DupNullTo(const RunResults &results, const ListFileSink &sink)
{
    return groupsNullTo(results.dupGroups(), sink);
}

bool ZeroNullTo(const RunResults &results, const ListFileSink &sink)
{
    // The same gathering as in `groupsNullTo`, but the list has no groups: each path has its one
    // NUL, no second NUL follows, and a piece may end after any path.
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
// Runs one of the piecewise writers into memory, so the whole text is held at once. The sink here
// always gives true, which is why the writer's own result can be dropped.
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

// Gives 0 when the folder can be entered and otherwise an errno value that is never 0, so a caller
// can test the result as a plain yes or no.
int FolderEntryError(const QString &folder)
{
    if (Drives::probe(folder))
        return 0;
    // Ask once more, to learn why.
    errno = 0;
    // `O_DIRECTORY` makes a path that is no folder fail with ENOTDIR instead of opening it, and
    // the lossless bytes keep a name that is not valid text exact.
    const int fd = ::open(LosslessBytes(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The open can succeed although the probe failed; EACCES then stands for the refusal, as errno
    // would hold no reason.
    const int error = fd < 0 ? errno : EACCES;
    // The error was saved above, so whatever the close does to errno cannot change the answer.
    if (fd >= 0)
        ::close(fd);
    return error != 0 ? error : EACCES;
}

ScanReport::ScanReport(TargetList targets, RunOptions options, bool showProgress, qint64 groupLimit)
    : ScanHost(std::move(targets), options, showProgress), m_groupLimit(groupLimit)
{
}

// The sequence gets this object as its host. The wait for the cache's closing thread has to come
// after the last analysis and before the return, or a late fault could be reported after the
// output was written.
void ScanReport::run()
{
    m_sequence.run(*this);
    m_cacheCloser.await(); // a fault in writing the cache's last rows is named before the end
    finishProgress();
}

qint64 ScanReport::findZeroLengthFiles(FileTable &table)
{
    const qint64 checked = FindZeroLengthFiles(*this, lister(), targets(), table);
    noteFilesSearched(checked);
    return checked;
}

bool ScanReport::findDuplicates(FileTable &table)
{
    HeadlessDupSink headless(m_results, m_groupLimit);
    // Called with each index that `writeFinal` hands over. Each line is flushed at once, so a
    // program reading the stream gets a group while the pass is still running.
    StreamingDupSink streaming(headless, m_results, [this](int group) {
        const DupGroup &g = m_results.dupGroup(group);
        if (g.members.isEmpty())
            return;
        QJsonObject o = DuplicateGroupJson(g, m_keep);
        o.insert(QStringLiteral("type"), QStringLiteral("duplicateGroup"));
        streamLine(JsonLine(o), true);
    });
    // The cast gives both branches the base type, so `sink` refers to one of the two objects above
    // and not to a copy. The streaming sink is made in either case but used only when streaming.
    DupSink &sink = m_streaming ? static_cast<DupSink &>(streaming) : headless;
    noteFilesSearched(table.count());
    // One fingerprint cache for the pass; a fault with it is named once and the pass goes on
    // without it.
    // Its last rows are written on a thread of their own while the other analyses go on.
    m_cacheCloser.await();
    // Stays null when the cache is turned off for this run or not enabled at all; the steps below
    // are the same with a null pointer.
    std::unique_ptr<FingerprintCache> cache;
    if (m_useCache && FingerprintCache::enabled())
        cache = std::make_unique<FingerprintCache>(
            FingerprintCache::defaultPath(), m_cacheCloser.hook([this](const QString &text) { cacheFault(text); }),
            DuplicatePassCacheOptions());
    // Only lends the pointer: `cache` still owns the object during the pass.
    SetDuplicateCache(cache.get());
    FindDuplicates(*this, table, m_results, sink);
    // The lent pointer has to be withdrawn before ownership moves to the closer, or it would go on
    // naming a cache that is being closed on another thread.
    SetDuplicateCache(nullptr);
    m_cacheCloser.closeAside(std::move(cache));
    return true; // as the windows' pass, which opens its window
}

void ScanReport::buildZeroList(const FileTable &table, const RunHandover &handover)
{
    // The files the zero-length window would list.
    noteFilesSearched(table.count());
    HeadlessZeroSink headless;
    BuildZeroList(*this, table, handover.emptyRecords, m_results, headless);
    // A run that is exiting puts out no zero-length lines. The lines are left in the stdio buffer
    // one by one, unlike the duplicate groups, because the list is already complete here.
    if (m_streaming && SearchState != StateExiting) {
        for (const ZeroFile &z : m_results.zeroFiles()) {
            QJsonObject o = ZeroFileJson(z);
            o.insert(QStringLiteral("type"), QStringLiteral("zeroLengthFile"));
            streamLine(JsonLine(o), false);
        }
        // An empty line adds no text and only flushes what the loop buffered. If nothing was
        // streamed before, it also sends the header, even when the list is empty.
        streamLine(QByteArray(), true);
    }
}

qint64 ScanReport::findSameNames(const FileTable &table, const RunHandover &)
{
    noteFilesSearched(table.count());
    SameNameSink headless; // nothing to show
    const qint64 total = FindSameNames(*this, table, m_results, headless);
    // A pass cut short counts as not run, so the streaming below, `writeLists` and `writeSummary`
    // all leave its groups out.
    if (SearchState == StateExiting)
        m_results.sameNamesRan = false;
    if (m_streaming && m_results.sameNamesRan) {
        for (const SameGroup &g : m_results.sameGroups()) {
            if (g.members.isEmpty())
                continue;
            QJsonObject o = SameNameGroupJson(g, m_keep);
            o.insert(QStringLiteral("type"), QStringLiteral("sameNameGroup"));
            streamLine(JsonLine(o), false);
        }
        // Flushes the whole list once, as at the end of `buildZeroList`.
        streamLine(QByteArray(), true);
    }
    return total;
}

// Keeps the first count that is not 0: calls with 0, 120 and 118 leave 120. A first analysis that
// saw no files therefore leaves the place open for the next.
void ScanReport::noteFilesSearched(qint64 files)
{
    // The first analysis sees the table as the walks left it: the files loaded, or for the
    // zero-length walk alone every file it checked.
    if (m_filesSearched == 0)
        m_filesSearched = files;
}

// The first line of the JSON lines, both when streamed and when written at the end; `streamLine`
// and `writeJsonLines` each see to it that it comes first.
QByteArray ScanReport::headerLine() const
{
    QJsonObject o;
    o.insert(QStringLiteral("type"), QStringLiteral("header"));
    o.insert(QStringLiteral("format"), JsonFormat);
    o.insert(QStringLiteral("tool"), QStringLiteral("twinfold-scan"));
    o.insert(QStringLiteral("version"), QStringLiteral(TWINFOLD_VERSION));
    o.insert(QStringLiteral("command"), QJsonArray::fromStringList(m_command));
    return JsonLine(o);
}

QByteArray ScanReport::summaryLine() const
{
    QJsonObject o;
    o.insert(QStringLiteral("type"), QStringLiteral("summary"));
    o.insert(QStringLiteral("format"), JsonFormat);
    o.insert(QStringLiteral("stopped"), stopped());
    o.insert(QStringLiteral("truncated"), truncated());
    o.insert(QStringLiteral("analyses"), JsonAnalyses(m_results));
    o.insert(QStringLiteral("totals"), JsonTotals(m_results, unreadable().size()));
    return JsonLine(o);
}

// The recorded reason wins, and only an empty one is replaced by the text for the error number.
// The object carries no "type": the line writers add it, while `writeJson` puts the objects in
// arrays as they are.
QJsonObject ScanReport::errorJson(const Unreadable &u) const
{
    QJsonObject o;
    InsertPath(o, QStringLiteral("path"), u.path);
    o.insert(QStringLiteral("reason"), QString::fromLocal8Bit(u.reason.isEmpty() ? ReasonText(u.error) : u.reason));
    return o;
}

// When not streaming there is nothing to do here, because the writers take the paths from
// `unreadable()` at the end. When streaming, error lines appear among the group lines in the order
// they happen.
void ScanReport::unreadableAdded(const Unreadable &u)
{
    if (!m_streaming)
        return;
    QJsonObject o = errorJson(u);
    o.insert(QStringLiteral("type"), QStringLiteral("error"));
    streamLine(JsonLine(o), true);
}

// All streamed output passes through here, which is how the header gets sent once, with the first
// line, and how a single failure stops everything after it.
void ScanReport::streamLine(const QByteArray &line, bool flush)
{
    if (m_stdoutFailed)
        return;
    QByteArray bytes;
    if (!m_headerStreamed) {
        m_headerStreamed = true;
        bytes = headerLine();
    }
    bytes += line;
    // Cleared so that an error left by an earlier call is not named as the reason of this one.
    errno = 0;
    // `bytes` is empty when a call only wants a flush and the header is already out; the write is
    // then skipped and the flush below still happens.
    bool failed = !bytes.isEmpty() && std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size());
    if (!failed && flush)
        failed = std::fflush(stdout) != 0;
    if (failed) {
        // Named once; the run goes on, and its exit status says the output is short.
        const int error = errno;
        // Remembered for the rest of the run: later lines are dropped, and `write` and
        // `writeJsonLines` give false without a second message.
        m_stdoutFailed = true;
        finishProgress();
        if (error != 0)
            std::fprintf(stderr, "twinfold-scan: cannot write to standard output: %s\n", std::strerror(error));
        else
            std::fprintf(stderr, "twinfold-scan: cannot write to standard output\n");
    }
}

bool ScanReport::writeJsonLines(const QString &dir)
{
    // The header, errors and groups went out during the run, so only the summary is left. In every
    // other case the whole text is made below from the results.
    if (dir.isEmpty() && m_streaming) {
        streamLine(summaryLine(), true);
        return !m_stdoutFailed;
    }
    return write(dir, QStringLiteral("twinfold.jsonl"), [this](const ListFileSink &sink) {
        QByteArray piece = headerLine();
        // Adds one whole line and hands the piece on once it reaches `ListPieceBytes`, so no line
        // is split between pieces. False means that the sink failed and the producer must stop.
        const auto add = [&](const QByteArray &line) {
            piece += line;
            if (piece.size() < ListPieceBytes)
                return true;
            const bool ok = sink(piece);
            piece.clear();
            return ok;
        };
        const auto typed = [](QJsonObject o, const char *type) {
            o.insert(QStringLiteral("type"), QLatin1String(type));
            return JsonLine(o);
        };
        for (const Unreadable &u : unreadable())
            if (!add(typed(errorJson(u), "error")))
                return false;
        // The emptiness test comes first, so a group without members is passed over and not
        // mistaken for a failed write.
        for (const DupGroup &g : m_results.dupGroups())
            if (!g.members.isEmpty() && !add(typed(DuplicateGroupJson(g, m_keep), "duplicateGroup")))
                return false;
        for (const ZeroFile &z : m_results.zeroFiles())
            if (!add(typed(ZeroFileJson(z), "zeroLengthFile")))
                return false;
        for (const SameGroup &g : m_results.sameGroups())
            if (!g.members.isEmpty() && !add(typed(SameNameGroupJson(g, m_keep), "sameNameGroup")))
                return false;
        // The summary is always added, so this last piece is never empty and needs no test before
        // it goes to the sink.
        piece += summaryLine();
        return sink(piece);
    });
}

bool ScanReport::writeCsv(const QString &dir, StdoutForm form)
{
    // A file always gets CR LF. Standard output gets LF unless the form is `Lists`, so the `Null`
    // form also has LF here.
    const QByteArray lineEnd = dir.isEmpty() && form != StdoutForm::Lists ? QByteArrayLiteral("\n") : QByteArrayLiteral("\r\n");
    return write(dir, QStringLiteral("twinfold.csv"),
                 [&](const ListFileSink &sink) { return CsvTo(m_results, lineEnd, sink); });
}

namespace {

// A count of bytes, and beyond a KiB the same in the nearest larger unit.
QByteArray bytesText(qint64 bytes)
{
    QByteArray text = QByteArray::number(bytes) + (bytes == 1 ? " byte" : " bytes");
    if (bytes >= 1024) {
        static const char *const units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
        double value = double(bytes);
        // Starts below the first unit because the first division, certain from 1024 on, moves it
        // to KiB. 1536 gives "1536 bytes (1.5 KiB)", and 1048576 divides twice to "1.0 MiB". The
        // bound of 5 keeps the index on the last unit.
        int unit = -1;
        while (value >= 1024.0 && unit < 5) {
            value /= 1024.0;
            ++unit;
        }
        text += " (" + QByteArray::number(value, 'f', 1) + ' ' + units[unit] + ')';
    }
    return text;
}

// Only exactly 1 takes the singular, so 0 gives "0 files".
QByteArray counted(qint64 n, const char *one, const char *many)
{
    return QByteArray::number(n) + ' ' + (n == 1 ? one : many);
}

} // namespace

// Goes to standard error, so lists or JSON on standard output stay free of it. The counts come
// from `JsonTotals`, the same source as the JSON totals, so the two agree.
void ScanReport::writeSummary(qint64 elapsedMs) const
{
    const QJsonObject t = JsonTotals(m_results, unreadable().size());
    // A key that is not in the totals reads as 0, so the names used below must match those
    // `JsonTotals` inserts.
    const auto n = [&t](const char *key) { return t.value(QLatin1String(key)).toInteger(); };
    QByteArray text = "twinfold-scan: " + counted(m_filesSearched, "file", "files") + " searched in "
                      + QByteArray::number(double(elapsedMs) / 1000.0, 'f', 2) + " s\n";
    // An analysis that did not run gets no line at all, which tells it apart from one that ran and
    // found nothing.
    if (m_results.duplicatesRan)
        text += "twinfold-scan: " + counted(n("duplicateGroups"), "duplicate group", "duplicate groups") + " of "
                + counted(n("duplicateFiles"), "file", "files") + "; the copies beyond one of each take "
                + bytesText(n("reclaimableBytes")) + "\n";
    if (m_results.zeroLengthRan)
        text += "twinfold-scan: " + counted(n("zeroLengthFiles"), "zero-length file", "zero-length files") + "\n";
    if (m_results.sameNamesRan)
        text += "twinfold-scan: " + counted(n("sameNameGroups"), "same-name group", "same-name groups") + " of "
                + counted(n("sameNameFiles"), "file", "files") + "\n";
    if (!unreadable().isEmpty())
        text += "twinfold-scan: " + counted(unreadable().size(), "path", "paths") + " not read\n";
    if (stopped())
        text += "twinfold-scan: the run was stopped: the counts are of what was found before\n";
    std::fputs(text.constData(), stderr);
    std::fflush(stderr);
}

bool ScanReport::write(const QString &dir, const QString &name, const QByteArray &bytes)
{
    return write(dir, name, [&](const ListFileSink &sink) { return sink(bytes); });
}

// Runs `produce` against standard output when `dir` is empty, and otherwise against the file
// `name` in that folder. Faults are named on standard error here, so callers only need the result.
bool ScanReport::write(const QString &dir, const QString &name, const ListFileProducer &produce)
{
    if (dir.isEmpty()) {
        if (m_stdoutFailed)
            return false; // named once already
        errno = 0;
        int error = 0;
        bool failed = false;
        // After the first failed write the sink writes nothing more and keeps giving false. errno
        // is saved at that moment, since the producer may run other code before it returns.
        const ListFileSink sink = [&](const QByteArray &bytes) {
            if (!failed && std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size())) {
                failed = true;
                error = errno;
            }
            return !failed;
        };
        const bool produced = produce(sink);
        // stdio buffers the text, so a full disk or a closed pipe may show only at this flush.
        if (!failed && std::fflush(stdout) != 0) {
            failed = true;
            error = errno;
        }
        // A producer can also give up without a failed write; `error` is then 0 and the message
        // names no reason.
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
    // Reached only by a result outside the three named above, which counts as a failure.
    return false;
}

bool ScanReport::writeLists(const QString &dir, StdoutForm form)
{
    if (!dir.isEmpty())
        form = StdoutForm::Lists;
    // Each list is made as it is written, a piece at a time: a list of a million paths is
    // never held whole.
    using ListTo = bool (*)(const RunResults &, const ListFileSink &);
    // Chooses between the formatted list and the bare paths. `list` and `paths` are captured by
    // value because the returned function is called after these parameters are gone.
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
    // Each `write` stands before `&& ok`, so a list that fails does not keep the later ones from
    // being tried, while one failure is enough to make the result false.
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

    doc.add(QStringLiteral("format"), JsonFormat);
    doc.add(QStringLiteral("analyses"), JsonAnalyses(m_results));

    // Every list is there, empty when its analysis did not run (`analyses` says which ran)
    // or found nothing.
    using Element = std::function<void(const QJsonValue &)>;
    doc.addArray(QStringLiteral("duplicates"), [this](const Element &element) {
        ForEachDuplicateGroupJson(m_results, m_keep, element);
    });
    doc.addArray(QStringLiteral("zeroLength"),
                 [this](const Element &element) { ForEachZeroLengthJson(m_results, element); });
    doc.addArray(QStringLiteral("sameName"), [this](const Element &element) {
        ForEachSameNameGroupJson(m_results, m_keep, element);
    });
    doc.add(QStringLiteral("totals"), JsonTotals(m_results, unreadable().size()));
    // Unlike the arrays above, this one is built whole before the writing starts.
    QJsonArray unread;
    for (const Unreadable &u : unreadable())
        unread.append(errorJson(u));
    doc.add(QStringLiteral("unreadableCount"), double(unread.size()));
    doc.add(QStringLiteral("unreadable"), unread);
    // The same array goes out under both keys, so a change to `errorJson` shows in both.
    doc.add(QStringLiteral("errors"), unread);
    return write(dir, QStringLiteral("twinfold.json"), [&](const ListFileSink &sink) { return doc.write(sink); });
}

} // namespace tf::cli
