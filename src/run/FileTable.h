// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "run/StoredPath.h"
#include "platform/FileAccess.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace tf {

// One record per file of a run.
struct FileEntry
{
    QString UpperName;    // the name without its folder, in upper case (set only for the same-name analysis)
    StoredPath FullPath;  // folder with its trailing '/' and the name as listed
    qint64 Size = 0;      // the full length
    FileTime WriteTime = 0;
    bool Grouped = false; // placed in a duplicate group, or its first bytes were unreadable
    bool Reference = false; // under a reference target (under any, when reached from several)
    qint32 Target = 0;    // the position in the run's target list of the target that loaded it
    FileId Id;            // which file this is; two records with one Id name one file
    qint64 ChangedNs = 0; // the status change time the walk measured (ns since 1970); 0: none
};

// The file table: records numbered from 1. One instance for the program.
class FileTableType
{
public:
    FileEntry &operator()(qsizetype i) { return m_records[size_t(i - 1)]; }
    const FileEntry &operator()(qsizetype i) const { return m_records[size_t(i - 1)]; }
    qsizetype size() const { return qsizetype(m_records.size()); }

    // The table holds no records at all.
    void erase();
    // Records 1 to n, all empty.
    void sizeTo(qsizetype n);
    // Records 1 to n; existing ones keep their contents.
    void growTo(qsizetype n);
    // Records 1 to n, which keep their contents; the others are gone.
    void cutTo(qsizetype n);

    std::vector<FileEntry> &records() { return m_records; }

private:
    std::vector<FileEntry> m_records;
};

extern FileTableType FileTable;
// The number of records in use.
extern qsizetype FileCount;

// Empties the table; FileCount is unchanged.
void EraseTable();

// Sorts records lo to hi in place into ascending order of Size, exactly as the program's
// quicksort does (the order of equal sizes is part of the result). Nesting is bounded: the
// smaller part is sorted by nesting and the larger one in a loop.
void SortBySize(qsizetype lo, qsizetype hi);

} // namespace tf
