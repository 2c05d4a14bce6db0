// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/ScanHost.h"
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
    // once, and no further list is written to it.
    bool writeLists(const QString &dir);
    // Writes one JSON document to standard output or dir/twinfold.json.
    bool writeJson(const QString &dir);

    // True when the duplicate list reached its limit, so that groups beyond it are missing.
    bool truncated() const { return m_results.duplicatesFull; }
    int partLimit() const { return m_partLimit; }
    // What the run found.
    const RunResults &results() const { return m_results; }

    // RunHost: the analyses without windows.
    void findZeroLengthFiles() override;
    void findDuplicates() override;
    void buildZeroList() override;
    void findSameNames() override;

private:
    bool write(const QString &dir, const QString &name, const QByteArray &bytes);

    RunResults m_results;
    int m_partLimit;
    bool m_stdoutFailed = false;
};

// The folder of a target line.
QString FolderOfTarget(const QString &line);
// 0 when the folder can be entered and listed, else the errno value that says why not.
int FolderEntryError(const QString &folder);

} // namespace tf::cli
