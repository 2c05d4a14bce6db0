// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/FileTable.h"

#include <algorithm>
#include <thread>

#include <QFile>

#include <cstring>
#include <limits>
#include <utility>

namespace tf {

FileTableType FileTable;
qsizetype FileCount = 0;

void FileTableType::erase()
{
    std::vector<FileEntry>().swap(m_records);
    // Results made from the old book keep it; the table begins a new one.
    m_book = new PathBook;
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

void FileTableType::reserve(qsizetype folders, qsizetype folderBytes, qsizetype nameBytes)
{
    m_book->reserve(folders, folderBytes, nameBytes);
}

quint32 FileTableType::addFolder(QByteArrayView folderPath)
{
    return m_book->addFolder(folderPath);
}

void FileTableType::setName(FileEntry &e, quint32 folder, QByteArrayView name)
{
    const PathPlace p = m_book->addName(folder, name);
    e.Folder = p.folder;
    e.NameAt = p.nameAt;
    e.NameLength = p.nameLength;
}

void FileTableType::setPath(qsizetype i, QByteArrayView path)
{
    const PathPlace p = m_book->add(path);
    FileEntry &e = (*this)(i);
    e.Folder = p.folder;
    e.NameAt = p.nameAt;
    e.NameLength = p.nameLength;
}

void FileTableType::setPath(qsizetype i, const QString &path)
{
    setPath(i, QByteArrayView(QFile::encodeName(path)));
}

QByteArray FileTableType::pathOf(const FileEntry &e) const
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

QString FileTableType::pathTextOf(qsizetype i) const
{
    return QFile::decodeName(pathOf(i));
}

QString FileTableType::upperNameOf(const FileEntry &e) const
{
    const QByteArrayView name = nameOf(e);
    return QFile::decodeName(QByteArray::fromRawData(name.data(), name.size())).toUpper();
}

void EraseTable()
{
    FileTable.erase();
}

namespace {

// Swaps two whole records unless their sizes are equal.
template <typename Record>
inline void exchange(std::vector<Record> &t, qsizetype a, qsizetype b)
{
    if (t[size_t(a)].Size != t[size_t(b)].Size)
        std::swap(t[size_t(a)], t[size_t(b)]);
}

// One partition step over 0-based indexes lo..hi; gives the pivot's final place.
template <typename Record>
qsizetype partition(std::vector<Record> &t, qsizetype lo, qsizetype hi)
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

// Sorts records lo..hi (0-based). While `spare` threads are left, the smaller part of a
// partition that is large enough is sorted on a thread of its own, with half of what is left:
// the parts are disjoint, so they are in the order sorting them one after the other gives.
template <typename Record>
void sortRange(std::vector<Record> &t, qsizetype lo, qsizetype hi, int spare)
{
    std::vector<std::thread> helpers;
    while (lo < hi) {
        const qsizetype j = partition(t, lo, hi);
        // The two parts are disjoint, so sorting the smaller one first gives the same order.
        qsizetype from, to;
        if (j - lo < hi - j) {
            from = lo;
            to = j - 1;
            lo = j + 1;
        } else {
            from = j + 1;
            to = hi;
            hi = j - 1;
        }
        if (spare > 0 && to - from + 1 >= ThreadedPartLeast) {
            const int given = (spare - 1) / 2;
            spare -= 1 + given;
            helpers.emplace_back([&t, from, to, given] { sortRange(t, from, to, given); });
        } else {
            sortRange(t, from, to, 0);
        }
    }
    for (std::thread &h : helpers)
        h.join();
}

} // namespace

void SortBySize(qsizetype lo, qsizetype hi, int threads)
{
    if (lo >= hi)
        return;
    if (threads <= 0)
        threads = std::clamp(int(std::thread::hardware_concurrency()), 1, 8);
    sortRange(FileTable.records(), lo - 1, hi - 1, threads - 1);
}

} // namespace tf
