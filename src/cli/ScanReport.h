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
    ScanReport(TargetList targets, RunOptions options, bool showProgress);

    void run();

    // Writes the chosen lists, one after another, to standard output (dir empty) or as
    // dir/duplicates.txt, dir/zero-length.txt, dir/same-name.txt. Gives false after a message
    // on standard error when a list cannot be written.
    bool writeLists(const QString &dir);
    // Writes one JSON document to standard output or dir/twinfold.json.
    bool writeJson(const QString &dir);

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
    bool m_zeroRan = false;
    TreeModel m_same;
    qint64 m_sameTotal = 0;
    bool m_sameRan = false;
};

// The folder of a target line.
QString FolderOfTarget(const QString &line);
// True when the folder can be entered and listed.
bool CanEnterFolder(const QString &folder);

} // namespace tf::cli
