// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "results/RunResults.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <vector>

namespace tf {

// Which of the three list files a text is.
enum class ListKind { None, Duplicates, ZeroLength, SameNames };

// A listed file that a list read back (or compared again) does not show, and why, in words that
// follow "PATH: " ("it is gone", "it changed in size", ...).
struct LeftOutFile
{
    QByteArray path;
    QString reason;
};

// A saved list read back, with each listed file looked at afresh.
struct ReadList
{
    ListKind kind = ListKind::None; // None: not a list (error says why)
    QString error;
    std::vector<DupGroup> dupGroups;  // Duplicates: the groups still of two files or more
    QList<ZeroFile> zeroFiles;        // ZeroLength: the files still empty
    std::vector<SameGroup> sameGroups; // SameNames: the groups still of two files or more
    qint64 listed = 0;      // the paths the list names
    qint64 leftOut = 0;     // of them, files gone, no longer regular files, or changed in size
    qint64 groupsLeftOut = 0; // groups left with fewer than two files
    bool stopped = false;     // the list says it is of a stopped analysis (StoppedListLine)
    // Every listed path that is in none of the lists above, group by group: those
    // counted in leftOut, and the files of the groups left out.
    QList<LeftOutFile> leftOutFiles;
};

// Reads the text of a duplicate, zero-length or same-name list (the frame and forms
// ResultTexts writes: its header names the kind, quoted paths are read back with
// UnquoteListPath; the stopped line right after the header, StoppedListLine, sets `stopped`).
// Each listed path is measured again (MeasureFile: a regular file, not a
// link, of any path length): one that is gone or not a regular file, a duplicate whose length
// is no longer its group's, a zero-length file that is no longer empty, or a second path of
// one file in a group (in a duplicate list, also of a file of a group read back before), is
// left out and counted. A group left with fewer than two files is left out. Each of these is
// named in leftOutFiles with its reason. The files keep the order of the list; they carry their
// present identity, length, times and folder identity, and no target. Only lengths are checked
// here: the duplicate pass compares a duplicate list's files again (LoadListedFiles). A text
// that is not such a list, or is cut short or malformed, gives kind None and an error text that
// names the line.
ReadList ReadListText(const QByteArray &text);

// The same for a file, named by its lossless text (platform/LosslessText.h: a name that is not
// UTF-8 is opened by its exact bytes): one that cannot be read gives kind None and an error text
// naming it and the system's reason.
ReadList ReadListFile(const QString &fileName);

} // namespace tf
