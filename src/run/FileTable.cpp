// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/FileTable.h"

#include <utility>

namespace tf {

FileTableType FileTable;
qsizetype FileCount = 0;

void FileTableType::erase()
{
    std::vector<FileEntry>().swap(m_records);
}

void FileTableType::sizeTo(qsizetype n)
{
    erase();
    m_records.resize(size_t(n));
}

void FileTableType::growTo(qsizetype n)
{
    if (n > size()) {
        if (size_t(n) > m_records.capacity())
            m_records.reserve(std::max(size_t(n), m_records.capacity() * 2));
        m_records.resize(size_t(n));
    }
}

void FileTableType::cutTo(qsizetype n)
{
    // The capacity is kept: giving it back would copy the whole table into a new block while
    // the old one is still held, which doubles the table's memory at its peak.
    if (n < size())
        m_records.resize(size_t(n));
}

void EraseTable()
{
    FileTable.erase();
}

namespace {

// Swaps two whole records unless their sizes are equal.
inline void exchange(std::vector<FileEntry> &t, qsizetype a, qsizetype b)
{
    if (t[size_t(a)].Size != t[size_t(b)].Size)
        std::swap(t[size_t(a)], t[size_t(b)]);
}

// One partition step over 0-based indexes lo..hi; gives the pivot's final place.
qsizetype partition(std::vector<FileEntry> &t, qsizetype lo, qsizetype hi)
{
    const qint64 pivot = t[size_t(hi)].Size;
    qsizetype i = hi;
    qsizetype j = lo;
    for (;;) {
        if (j >= i || t[size_t(j)].Size >= pivot) {
            --i;
            while (i > j && t[size_t(i)].Size > pivot)
                --i;
            if (j < i)
                exchange(t, j, i);
            if (j >= i)
                break;
        }
        ++j;
    }
    if (j != hi)
        exchange(t, j, hi);
    return j;
}

void sortRange(std::vector<FileEntry> &t, qsizetype lo, qsizetype hi)
{
    while (lo < hi) {
        const qsizetype j = partition(t, lo, hi);
        // The two parts are disjoint, so sorting the smaller one first gives the same order.
        if (j - lo < hi - j) {
            sortRange(t, lo, j - 1);
            lo = j + 1;
        } else {
            sortRange(t, j + 1, hi);
            hi = j - 1;
        }
    }
}

} // namespace

void SortBySize(qsizetype lo, qsizetype hi)
{
    if (lo >= hi)
        return;
    sortRange(FileTable.records(), lo - 1, hi - 1);
}

} // namespace tf
