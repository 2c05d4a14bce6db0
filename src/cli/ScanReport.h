// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/ScanActions.h"
#include "cli/ScanHost.h"
#include "cli/ScanOptions.h"
#include "platform/ListFileWriter.h"
#include "dups/CacheCloser.h"
#include "dups/DupResults.h"
#include "results/RunResults.h"

namespace tf::cli {

// One run of the command-line tool: the run sequence over the targets with the chosen
// analyses, headless, and what it found, written as the windows' list files or as JSON.
class ScanReport : public ScanHost
{
public:
    // `partLimit` is the node limit per part of the duplicate window's list, which the headless
    // list keeps to when one is given (a test's); by default there is none, so that every group
    // is listed.
    ScanReport(TargetList targets, RunOptions options, bool showProgress,
               int partLimit = DupResults::NoPartLimit);

    void run();

    // Writes the chosen lists, one after another, to standard output (dir empty) or as
    // dir/duplicates.txt, dir/zero-length.txt, dir/same-name.txt. Gives false after a message
    // on standard error when a list cannot be written; a failure of standard output is named
    // once, and no further list is written to it. `form` says how they are written to standard
    // output (files always have the list format).
    bool writeLists(const QString &dir, StdoutForm form = StdoutForm::Lists);
    // Writes one JSON document to standard output or dir/twinfold.json (docs/json.md).
    bool writeJson(const QString &dir);

    // What the JSON names as the command (the program's name and its arguments) and how it
    // marks the files to keep.
    void setCommand(const QStringList &command) { m_command = command; }
    void setKeepChoice(const KeepChoice &choice) { m_keep = choice; }
    // Whether the duplicate pass uses the fingerprint cache (unless TWINFOLD_NO_CACHE is set).
    void setUseCache(bool use) { m_useCache = use; }

    // True when the duplicate list reached its limit, so that groups beyond it are missing.
    bool truncated() const { return m_results.duplicatesFull; }
    int partLimit() const { return m_partLimit; }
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

private:
    bool write(const QString &dir, const QString &name, const QByteArray &bytes);
    bool write(const QString &dir, const QString &name, const ListFileProducer &produce);

    RunSequence m_sequence; // the run's table and what its phases hand on
    RunResults m_results;
    int m_partLimit;
    bool m_useCache = true;
    CacheCloser m_cacheCloser; // closes the duplicate pass's fingerprint cache aside
    QStringList m_command;
    KeepChoice m_keep;
    bool m_stdoutFailed = false;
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
