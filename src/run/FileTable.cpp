// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/FileTable.h"
#include "run/ThreadCrew.h"
#include "platform/LosslessText.h"

#include <algorithm>

#include <QFile>

#include <cstring>
#include <limits>
#include <utility>

namespace tf {

void FileTable::erase()
{
    std::vector<FileEntry>().swap(m_records);
    m_count = 0;
    // Results made from the old book keep it; the table begins a new one.
    m_book = new PathBook;
}

void FileTable::sizeTo(qsizetype n)
{
    erase();
    m_records.resize(size_t(n));
    m_count = n;
}

void FileTable::growTo(qsizetype n)
{
    if (n > size()) {
        if (size_t(n) > m_records.capacity())
            m_records.reserve(std::max(size_t(n), m_records.capacity() * 2));
        m_records.resize(size_t(n));
    }
}

void FileTable::cutTo(qsizetype n)
{
    // The capacity is kept: giving it back would copy the whole table into a new block while
    // the old one is still held, which doubles the table's memory at its peak.
    if (n < size())
        m_records.resize(size_t(n));
    m_count = std::min(m_count, size());
}

void FileTable::reserve(qsizetype folders, qsizetype folderBytes, qsizetype nameBytes)
{
    m_book->reserve(folders, folderBytes, nameBytes);
}

quint32 FileTable::addFolder(QByteArrayView folderPath, FolderIdentity identity)
{
    return m_book->addFolder(folderPath, identity);
}

void FileTable::setName(FileEntry &e, quint32 folder, QByteArrayView name)
{
    const PathPlace p = m_book->addName(folder, name);
    e.Folder = p.folder;
    e.NameAt = p.nameAt;
    e.NameLength = p.nameLength;
}

void FileTable::setPath(qsizetype i, QByteArrayView path)
{
    const PathPlace p = m_book->add(path);
    FileEntry &e = (*this)(i);
    e.Folder = p.folder;
    e.NameAt = p.nameAt;
    e.NameLength = p.nameLength;
}

void FileTable::setPath(qsizetype i, const QString &path)
{
    setPath(i, QByteArrayView(LosslessBytes(path)));
}

QByteArray FileTable::pathOf(const FileEntry &e) const
{
    const QByteArrayView folder = folderOf(e);
    const QByteArrayView name = nameOf(e);
    QByteArray path(folder.size() + name.size(), Qt::Uninitialized);
    if (!folder.isEmpty())
        std::memcpy(path.data(), folder.data(), size_t(folder.size()));
    if (!name.isEmpty())
        std::memcpy(path.data() + folder.size(), name.data(), size_t(name.size()));
    return path;
}

QString FileTable::pathTextOf(qsizetype i) const
{
    return QFile::decodeName(pathOf(i));
}

QString FileTable::upperNameOf(const FileEntry &e) const
{
    const QByteArrayView name = nameOf(e);
    // Lossless, so that names of different bytes never compare equal: three names that are not
    // UTF-8 are not all shown as U+FFFD here, as QFile::decodeName shows them.
    return UpperLossless(LosslessText(name));
}

qsizetype LeadingEmptyRecords(const FileTable &table)
{
    const qsizetype count = table.count();
    qsizetype zeros = 0;
    while (zeros < count && table(zeros + 1).Size == 0)
        ++zeros;
    return zeros;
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

// Parts smaller than this are never handed to a thread of their own.
constexpr qsizetype ThreadedPartLeast = 65536;

// Ranges at least this long are partitioned on several threads.
constexpr qsizetype ThreadedPartitionLeast = 262144;

// The partition step above, worked out on `threads` threads with the same outcome. The step pairs
// the k-th place from the left whose size is at least the pivot's (a left stop) with the k-th
// place from the right, left of the pivot, whose size is at most the pivot's (a right stop), as
// long as the left one lies left of the right one, and exchanges each pair; its scans never look
// at a place an exchange has changed, so the stops are those of the records as they were. The
// first pair that does not lie so decides the pivot's place, and the pairs before it are
// exchanged at once, each thread a stretch of them.
qsizetype partitionOnThreads(std::vector<FileEntry> &t, qsizetype lo, qsizetype hi, int threads)
{
    constexpr qsizetype Block = 4096;
    const qint64 pivot = t[size_t(hi)].Size;
    const qsizetype blocks = (hi - lo + Block - 1) / Block; // over the places lo..hi-1
    std::vector<qsizetype> lefts(static_cast<size_t>(blocks)), rights(static_cast<size_t>(blocks));
    const auto blockEnd = [&](qsizetype b) { return std::min(lo + (b + 1) * Block, hi); };
    OnThreads(threads, blocks, [&](int, qsizetype from, qsizetype to) {
        for (qsizetype b = from; b < to; ++b) {
            qsizetype l = 0, r = 0;
            for (qsizetype x = lo + b * Block; x < blockEnd(b); ++x) {
                const qint64 size = t[size_t(x)].Size;
                l += size >= pivot;
                r += size <= pivot;
            }
            lefts[size_t(b)] = l;
            rights[size_t(b)] = r;
        }
    });
    // leftsBefore[b]: the left stops in the blocks before b; rightsFrom[b]: the right stops in b
    // and the blocks after it.
    std::vector<qsizetype> leftsBefore(size_t(blocks) + 1, 0), rightsFrom(size_t(blocks) + 1, 0);
    for (qsizetype b = 0; b < blocks; ++b)
        leftsBefore[size_t(b + 1)] = leftsBefore[size_t(b)] + lefts[size_t(b)];
    for (qsizetype b = blocks - 1; b >= 0; --b)
        rightsFrom[size_t(b)] = rightsFrom[size_t(b + 1)] + rights[size_t(b)];
    const qsizetype leftStops = leftsBefore[size_t(blocks)], rightStops = rightsFrom[0];
    // The k-th left stop (1 <= k <= leftStops) and the k-th right stop (1 <= k <= rightStops).
    const auto leftStop = [&](qsizetype k) {
        const qsizetype b = qsizetype(std::lower_bound(leftsBefore.begin() + 1, leftsBefore.end(), k) - leftsBefore.begin()) - 1;
        qsizetype seen = leftsBefore[size_t(b)];
        for (qsizetype x = lo + b * Block;; ++x)
            if (t[size_t(x)].Size >= pivot && ++seen == k)
                return x;
    };
    const auto rightStop = [&](qsizetype k) {
        // the last block whose right stops from it on number k or more
        qsizetype first = 0, last = blocks - 1;
        while (first < last) {
            const qsizetype mid = (first + last + 1) / 2;
            if (rightsFrom[size_t(mid)] >= k)
                first = mid;
            else
                last = mid - 1;
        }
        qsizetype seen = rightsFrom[size_t(first + 1)];
        for (qsizetype x = blockEnd(first) - 1;; --x)
            if (t[size_t(x)].Size <= pivot && ++seen == k)
                return x;
    };
    // The first pair that does not cross over: the pairs before it are exchanged.
    qsizetype low = 1, high = std::min(leftStops, rightStops) + 1;
    while (low < high) {
        const qsizetype mid = (low + high) / 2;
        if (leftStop(mid) < rightStop(mid))
            low = mid + 1;
        else
            high = mid;
    }
    const qsizetype stop = low;
    const qsizetype rightBefore = stop == 1 ? hi : rightStop(stop - 1);
    const qsizetype j = stop > leftStops || leftStop(stop) >= rightBefore ? rightBefore : leftStop(stop);
    const qsizetype pairs = stop - 1;
    if (pairs > 0) {
        // Where each thread's pairs begin, found before any place changes.
        std::vector<std::pair<qsizetype, qsizetype>> begins(static_cast<size_t>(threads));
        OnThreads(threads, threads, [&](int, qsizetype from, qsizetype to) {
            for (qsizetype w = from; w < to; ++w) {
                const qsizetype k = 1 + pairs * w / threads;
                if (k <= pairs * (w + 1) / threads)
                    begins[size_t(w)] = {leftStop(k), rightStop(k)};
            }
        });
        OnThreads(threads, threads, [&](int, qsizetype from, qsizetype to) {
            for (qsizetype w = from; w < to; ++w) {
                const qsizetype first = 1 + pairs * w / threads, last = pairs * (w + 1) / threads;
                if (first > last)
                    continue;
                auto [a, b] = begins[size_t(w)];
                for (qsizetype k = first;; ++k) {
                    exchange(t, a, b);
                    if (k == last)
                        break;
                    do
                        ++a;
                    while (t[size_t(a)].Size < pivot);
                    do
                        --b;
                    while (t[size_t(b)].Size > pivot);
                }
            }
        });
    }
    if (j != hi)
        exchange(t, j, hi);
    return j;
}

} // namespace

void SortBySize(FileTable &table, qsizetype lo, qsizetype hi, int threads)
{
    if (lo >= hi)
        return;
    if (threads <= 0)
        threads = SortThreads();
    std::vector<FileEntry> &t = table.records();
    const auto part = [&t](qsizetype from, qsizetype to) { return partition(t, from, to); };
    if (threads == 1 || hi - lo + 1 < 2 * ThreadedPartLeast) {
        SortAlone(lo - 1, hi - 1, part);
        return;
    }
    // The first partition on all the threads; then idle threads take the large parts.
    SortOnThreads(lo - 1, hi - 1, threads, ThreadedPartLeast, part, [&](qsizetype from, qsizetype to) {
        return to - from + 1 >= ThreadedPartitionLeast ? partitionOnThreads(t, from, to, threads) : partition(t, from, to);
    });
}

} // namespace tf
