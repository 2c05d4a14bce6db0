// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <vector>

namespace tf {

class FileTable;
class ProgressHost;
class RunResults;
class SameNameSink;

// The names the same-name analysis compares, of a range of records in the records' order: each
// record's name as text in upper case (FileTable::upperNameOf), all in one block of text.
// The table keeps none of them; they live as long as the analysis needs them.
class UpperNames
{
public:
    qsizetype size() const { return qsizetype(m_at.size()); }
    // The name of the range's record k, from 0.
    QStringView operator[](qsizetype k) const
    {
        const quint64 at = m_at[size_t(k)];
        return QStringView(m_text).sliced(qsizetype(at >> LengthBits), qsizetype(at & LengthMask));
    }
    // Puts the names in a new order: name k of the new order is name from[k] of the old.
    void reorder(const std::vector<quint32> &from);

    // The names of records lo to hi of `table`, in their order, made on `threads` threads.
    void fill(const FileTable &table, qsizetype lo, qsizetype hi, int threads);

private:
    static constexpr int LengthBits = 24;
    static constexpr quint64 LengthMask = (quint64(1) << LengthBits) - 1;

    QString m_text;
    std::vector<quint64> m_at; // where each name begins in m_text, then its length
};

// Records of a table in the order of their names: the record at each place (its number in the
// table) and the upper-case names in that order (names[k] is the name of records[k]).
struct NameOrder
{
    std::vector<quint32> records;
    UpperNames names;
    qsizetype size() const { return qsizetype(records.size()); }
};

// The order of records lo to hi of `table` (1-based, both included) by their upper-case names
// under the default locale's collation without regard to case; names the collation ranks equal
// follow in exact order (of code points, the UTF-8 byte order; a byte that is not UTF-8, kept
// as a lone surrogate, after every character), so exactly equal names are always adjacent
// (the collation ranks such bytes alike: their exact order alone tells them apart). The order is that of the program's quicksort with the last record of a range
// as its pivot, so the order of exactly equal names is part of the result. Ranges beyond the
// table's end are cut to the table. The table itself is left as it is (in the order of sizes,
// which the zero-length run and the duplicate groups were read in). The work is spread over
// `threads` threads (0: as many as the range and the machine suit, at most 8); the order does
// not depend on them.
NameOrder SortByName(const FileTable &table, qsizetype lo, qsizetype hi, int threads = 0);

// The same-name analysis: orders the records in use of `table` by name, then walks that order
// once and adds to `results`
// (its same-name groups emptied first) a group for every name that occurs more than once (the
// upper-case lossless names of UpperNames equal: names of other bytes are one name only where
// upper case makes them one, and a name that is not UTF-8 never shares a group with another
// that is shown alike): the name as shown (QFile::decodeName of the first member's name, in
// upper case), its records in name order (their exact bytes) and which of them are in a
// duplicate group.
// The sink is told when the groups begin (passStarted, once the names are sorted), of each
// group as it is found (groupAdded, with the place of its first record in the name order) and
// of the end (passEnded, once the run state has moved on). Shows its progress on `host`,
// yields at its progress points and ends early on a stop (keeping the groups so far; a stop
// seen at the yield before the sort lists nothing), setting `results.sameNamesStopped` when
// names were left unwalked. Leaves SearchState at StateExiting when the program is closing,
// Cancelling when the whole run was stopped (RequestRunStop), else at StateRunning. A table
// emptied behind its back is read no further. Gives the same-name total: the
// number of files listed, the sum of the group sizes.
qint64 FindSameNames(ProgressHost &host, const FileTable &table, RunResults &results, SameNameSink &sink);
// The same, into the run's results (ResultsOfRun).
qint64 FindSameNames(ProgressHost &host, const FileTable &table, SameNameSink &sink);

} // namespace tf
