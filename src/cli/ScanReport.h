// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/ScanActions.h"
#include "cli/ScanCommand.h"
#include "cli/ScanHost.h"
#include "cli/ScanOptions.h"
#include "platform/ListFileWriter.h"
#include "dups/CacheCloser.h"
#include "results/RunResults.h"

#include <QJsonObject>

namespace tf::cli {

// One run of the command-line tool: the run sequence over the targets with the chosen
// analyses, headless, and what it found, written as the windows' list files or as JSON.
class ScanReport : public ScanHost
{
public:
    // `groupLimit` is the most groups the duplicate list holds (a test's); by default there is
    // none, so that every group is listed.
    ScanReport(TargetList targets, RunOptions options, bool showProgress, qint64 groupLimit = NoGroupLimit);

    void run();

    // Writes the chosen lists, one after another, to standard output (dir empty) or as
    // dir/duplicates.txt, dir/zero-length.txt, dir/same-name.txt. Gives false after a message
    // on standard error when a list cannot be written; a failure of standard output is named
    // once, and no further list is written to it. `form` says how they are written to standard
    // output (files always have the list format).
    bool writeLists(const QString &dir, StdoutForm form = StdoutForm::Lists);
    // Writes one JSON document to standard output or dir/twinfold.json (docs/json.md).
    bool writeJson(const QString &dir);
    // --json-lines (docs/json.md): one object a line. To standard output after
    // streamJsonLines(), the run has written each line as soon as it was known (the duplicate
    // groups as the pass found them, each flushed); this adds the summary line. To
    // dir/twinfold.jsonl the whole is written now: the header, the paths not read, the groups,
    // the zero-length files, the same-name groups and the summary.
    bool writeJsonLines(const QString &dir);
    // Before run(): the lines of --json-lines go to standard output while the run goes on.
    void streamJsonLines() { m_streaming = true; }
    // --csv (cli/ScanCsv.h): to standard output with `form`'s line ends (LF, or CR LF for
    // StdoutForm::Lists), or as dir/twinfold.csv with CR LF.
    bool writeCsv(const QString &dir, StdoutForm form);
    // --summary: a few lines on standard error: the files searched, the duplicate groups and
    // their files with the bytes the copies beyond one file of each group take, the
    // zero-length files, the same-name groups and files (each of the analyses that ran), the
    // paths not read, whether the run was stopped, and the time taken.
    void writeSummary(qint64 elapsedMs) const;
    // The files the run looked at: those it loaded (those it checked, for the zero-length walk
    // alone); 0 for a run stopped before its analyses.
    qint64 filesSearched() const { return m_filesSearched; }

    // What the JSON names as the command (the program's name and its arguments) and how it
    // marks the files to keep.
    void setCommand(const QStringList &command) { m_command = command; }
    void setKeepChoice(const KeepChoice &choice) { m_keep = choice; }
    // Whether the duplicate pass uses the fingerprint cache (unless TWINFOLD_NO_CACHE is set).
    void setUseCache(bool use) { m_useCache = use; }

    // True when the duplicate list reached its limit, so that groups beyond it are missing.
    bool truncated() const { return m_results.duplicatesFull; }
    qint64 groupLimit() const { return m_groupLimit; }
    // What the run found.
    const RunResults &results() const { return m_results; }
    // The run's table and what its phases handed on.
    const RunSequence &runSequence() const { return m_sequence; }

    // RunHost: the analyses without windows.
    qint64 findZeroLengthFiles(FileTable &table) override;
    bool findDuplicates(FileTable &table) override;
    void buildZeroList(const FileTable &table, const RunHandover &handover) override;
    qint64 findSameNames(const FileTable &table, const RunHandover &handover) override;
    // Type names are formed only for the JSON, once the run is over.
    bool showsTypeNames() const override { return false; }

protected:
    void unreadableAdded(const Unreadable &u) override;

private:
    bool write(const QString &dir, const QString &name, const QByteArray &bytes);
    void noteFilesSearched(qint64 files);
    // A line of --json-lines to standard output (the header first); flushed when `flush`.
    void streamLine(const QByteArray &line, bool flush);
    QByteArray headerLine() const;
    QByteArray summaryLine() const;
    QJsonObject errorJson(const Unreadable &u) const;
    bool write(const QString &dir, const QString &name, const ListFileProducer &produce);

    RunSequence m_sequence; // the run's table and what its phases hand on
    RunResults m_results;
    qint64 m_groupLimit;
    bool m_useCache = true;
    CacheCloser m_cacheCloser; // closes the duplicate pass's fingerprint cache aside
    QStringList m_command;
    KeepChoice m_keep;
    bool m_stdoutFailed = false;
    bool m_streaming = false;     // --json-lines to standard output, as the run goes
    bool m_headerStreamed = false;
    qint64 m_filesSearched = 0;
};

// The lists with only their paths, for `find -print0` readers: each path ended by NUL; in the
// duplicate and same-name lists each group ended by a second NUL.
QByteArray DupNullText(const RunResults &results);
QByteArray ZeroNullText(const RunResults &results);
QByteArray SameNullText(const RunResults &results);
// The same handed to a sink a piece at a time (whole groups, about 64 KiB each).
bool DupNullTo(const RunResults &results, const ListFileSink &sink);
bool ZeroNullTo(const RunResults &results, const ListFileSink &sink);
bool SameNullTo(const RunResults &results, const ListFileSink &sink);

// The folder of a target line.
QString FolderOfTarget(const QString &line);
// 0 when the folder can be entered and listed, else the errno value that says why not. The
// folder is a lossless text (platform/LosslessText.h).
int FolderEntryError(const QString &folder);

} // namespace tf::cli
