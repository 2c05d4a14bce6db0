// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileAccess.h"
#include "paths/PathBook.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <type_traits>
#include <vector>

namespace tf {

// One record per file of a run: 56 bytes, trivially copyable, so that the sorts move records
// as plain bytes. Its path is not in the record: the table keeps each folder's path once and
// every name in one arena (FileTable::pathOf forms the whole path).
struct FileEntry
{
    static constexpr quint32 NoFolder = 0xffffffffu; // a record never given a path
    qint64 Size = 0;      // the full length
    FileTime WriteTime = 0;
    qint64 ChangedNs = 0; // the status change time the walk measured (ns since 1970); 0: none
    FileId Id;            // which file this is; two records with one Id name one file
    quint32 Folder = NoFolder; // the folder that holds it, in the table's folder list
    quint32 NameAt = 0;   // where its name begins in the name arena, from its folder's first name
    qint32 Target = 0;    // the position in the run's target list of the target that loaded it
    quint16 NameLength = 0;
    bool Grouped = false; // placed in a duplicate group, or its first bytes were unreadable
    bool Reference = false; // under a reference target (under any, when reached from several)
};
static_assert(std::is_trivially_copyable_v<FileEntry>);

// The file table of a run: records numbered from 1, how many of them are in use (records 1 to
// count(): the files the walks stored; records after them are room made ahead of the loading
// walk), and the path book of the folders they are in (each path stored once, with its trailing
// '/') and the names as listed (exact bytes, one arena). The results of a run keep the book
// alive; erasing the table begins a new one. The run sequence owns one (RunSequence) and passes
// it by reference to each phase; a test makes its own.
class FileTable
{
public:
    FileTable() = default;
    FileTable(const FileTable &) = delete;
    FileTable &operator=(const FileTable &) = delete;

    FileEntry &operator()(qsizetype i) { return m_records[size_t(i - 1)]; }
    const FileEntry &operator()(qsizetype i) const { return m_records[size_t(i - 1)]; }
    // The records held, those in use and the room after them.
    qsizetype size() const { return qsizetype(m_records.size()); }
    // The records in use: 1 to count(), never more than size(). A table erased while a phase
    // reads it (the Start button's Stop empties it) has none.
    qsizetype count() const { return m_count; }
    // Records 1 to n are in use (n at most size()).
    void setCount(qsizetype n) { m_count = n; }
    // The record after those in use, now in use too: the next of the room made ahead, or a new
    // empty one (the table grows by doubling).
    FileEntry &addRecord()
    {
        if (size() <= m_count)
            growTo(m_count + 1);
        return m_records[size_t(m_count++)];
    }

    // The table holds no records, folders or names at all.
    void erase();
    // Records 1 to n, all empty and all in use, with no folders or names.
    void sizeTo(qsizetype n);
    // Records 1 to n; existing ones keep their contents, the count in use stays.
    void growTo(qsizetype n);
    // Records 1 to n, which keep their contents; the others are gone (and no longer in use).
    void cutTo(qsizetype n);
    // Room for this many more folders, folder path bytes and name bytes (the counting walk's
    // totals), taken at once so that filling the table needs no spare room.
    void reserve(qsizetype folders, qsizetype folderBytes, qsizetype nameBytes);

    // A folder for the records that follow: its full path with its trailing '/', and which
    // folder it was when the walk listed it.
    quint32 addFolder(QByteArrayView folderPath, FolderIdentity identity = {});
    // Gives record `e` the folder `folder` and the name `name` (stored after the names so far).
    void setName(FileEntry &e, quint32 folder, QByteArrayView name);
    // Gives record i the path `path`: the folder is everything up to its last '/' (none for a
    // bare name), the name the rest. The folder of the record set last is used again when it
    // is the same.
    void setPath(qsizetype i, QByteArrayView path);
    void setPath(qsizetype i, const QByteArray &path) { setPath(i, QByteArrayView(path)); }
    void setPath(qsizetype i, const QString &path);

    // The record's full path: its folder's path and its name.
    QByteArray pathOf(const FileEntry &e) const;
    // The record's path as a place in the table's book, which the ref keeps alive.
    PathRef refOf(const FileEntry &e) const
    {
        return PathRef(m_book, PathPlace{e.Folder, e.NameAt, e.NameLength});
    }
    const PathBook &book() const { return *m_book; }
    QByteArray pathOf(qsizetype i) const { return pathOf((*this)(i)); }
    // The same as text (for display and for tests that hold text).
    QString pathTextOf(qsizetype i) const;
    // The record's name as listed, and its folder's path with its trailing '/'. The views are
    // good until the table is next changed.
    // A record never named reads as an empty path.
    QByteArrayView nameOf(const FileEntry &e) const
    {
        return m_book->nameOf(PathPlace{e.Folder, e.NameAt, e.NameLength});
    }
    QByteArrayView folderOf(const FileEntry &e) const { return m_book->folderPath(e.Folder); }
    // The name the same-name analysis compares: the name as text, in upper case. The text is
    // the name's lossless one (platform/LosslessText.h): valid UTF-8 as QFile::decodeName gives
    // it, each byte that is not UTF-8 a code unit of its own, so names of different bytes are
    // equal only where upper case makes them so.
    QString upperNameOf(const FileEntry &e) const;
    QString upperNameOf(qsizetype i) const { return upperNameOf((*this)(i)); }

    // Every record held, in use or not (the sorts, and the sizing of the table for loading,
    // which never makes it shorter than the records in use).
    std::vector<FileEntry> &records() { return m_records; }

private:
    std::vector<FileEntry> m_records;
    qsizetype m_count = 0;
    QExplicitlySharedDataPointer<PathBook> m_book{new PathBook};
};

// Sorts records lo to hi of `table` in place into ascending order of Size, exactly as the
// program's quicksort does (the order of equal sizes is part of the result). Nesting is bounded:
// the smaller part is sorted by nesting and the larger one in a loop. Large parts are sorted on
// up to `threads` threads at once (0: as many as the machine has, at most 8); the order does not
// depend on them.
void SortBySize(FileTable &table, qsizetype lo, qsizetype hi, int threads = 0);

// The number of leading records in use of 0 bytes: after SortBySize, the zero-length run (records
// 1 to that number are the run's files of 0 bytes).
qsizetype LeadingEmptyRecords(const FileTable &table);

} // namespace tf
