// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "results/RunResults.h"
#include "platform/ListFileWriter.h"

#include <QByteArray>
#include <QString>

namespace tf {

// The texts every view of the results shows, made from the data alone.

// "12,345 bytes" ("1 byte").
QString DupSizeText(qint64 size);
// A duplicate group's text: its size, and once complete " - N duplicates" counting the files it
// lists; a group left with one file reads its size alone (it is no longer a set of duplicates).
QString DupGroupText(const DupGroup &group);
// A same-name group's text: "NAME - N of same name" counting the files it lists; a group left
// with one file reads its name alone.
QString SameGroupText(const SameGroup &group);

// The line that follows the header of a list whose analysis was stopped before its end
// (RunResults::duplicatesStopped, zeroLengthStopped, sameNamesStopped): the list is incomplete.
// A list of a run that was not stopped has no such line. ReadListText accepts it there.
QString StoppedListLine();

// The three list files, from the data. Each header counts the paths its body lists, and the
// stopped line follows it when the list is of a stopped analysis; every line ends in CR LF;
// paths are written as their exact bytes (AppendListPath).
// Duplicates: every listed group in order, an empty line, its text, a tab and each path.
QByteArray DupListText(const RunResults &results);
// Zero-length files: one path per line.
QByteArray ZeroListText(const QList<QByteArray> &fullPaths);
QByteArray ZeroListText(const RunResults &results);
// Same-name groups: as the duplicate list.
QByteArray SameListText(const RunResults &results);

// The same three lists handed to `sink` a piece at a time, each piece whole lines of about
// ListPieceBytes, so a list of a million paths is never held whole; the bytes are exactly those
// of the texts above. False as soon as the sink gives false.
inline constexpr qsizetype ListPieceBytes = 65536;
bool DupListTo(const RunResults &results, const ListFileSink &sink);
bool ZeroListTo(const RunResults &results, const ListFileSink &sink);
bool SameListTo(const RunResults &results, const ListFileSink &sink);

} // namespace tf
