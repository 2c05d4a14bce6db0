// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/ScanHost.h"
#include "dups/DupResults.h"
#include "dups/TreeModel.h"
#include "zerolen/ZeroRows.h"

#include <QHash>
#include <QVector>

namespace tf::cli {

// One run of the command-line tool: the run sequence over the targets with the chosen
// analyses, headless, and what it found, written as the windows' list files or as JSON.
class ScanReport : public ScanHost
{
public:
    // `partLimit` is the duplicate list's node limit per part; by default it has none, so that
    // every group is listed.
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
    bool truncated() const { return m_dups.full; }
    const DupResults &duplicates() const { return m_dups; }

    // RunHost: the analyses without windows.
    void findZeroLengthFiles() override;
    void findDuplicates() override;
    void buildZeroList() override;
    void findSameNames() override;

private:
    bool write(const QString &dir, const QString &name, const QByteArray &bytes);

    DupResults m_dups;
    bool m_dupsRan = false;
    QHash<QString, qint64> m_groupSizes; // by group key, taken while the table is sorted by size
    QVector<ZeroRow> m_zeroRows;
    QVector<QByteArray> m_zeroPaths; // the exact path of each row
    bool m_zeroRan = false;
    TreeModel m_same;
    qint64 m_sameTotal = 0;
    bool m_sameRan = false;
    bool m_stdoutFailed = false;
};

// The folder of a target line.
QString FolderOfTarget(const QString &line);
// 0 when the folder can be entered and listed, else the errno value that says why not.
int FolderEntryError(const QString &folder);

} // namespace tf::cli
