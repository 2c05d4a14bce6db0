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
// every name in one arena (FileTableType::pathOf forms the whole path).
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

// The file table: records numbered from 1, and the path book of the folders they are in (each
// path stored once, with its trailing '/') and the names as listed (exact bytes, one arena).
// The results of a run keep the book alive; erasing the table begins a new one. One instance
// for the program.
class FileTableType
{
public:
    FileEntry &operator()(qsizetype i) { return m_records[size_t(i - 1)]; }
    const FileEntry &operator()(qsizetype i) const { return m_records[size_t(i - 1)]; }
    qsizetype size() const { return qsizetype(m_records.size()); }

    // The table holds no records, folders or names at all.
    void erase();
    // Records 1 to n, all empty, with no folders or names.
    void sizeTo(qsizetype n);
    // Records 1 to n; existing ones keep their contents.
    void growTo(qsizetype n);
    // Records 1 to n, which keep their contents; the others are gone.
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

    std::vector<FileEntry> &records() { return m_records; }

private:
    std::vector<FileEntry> m_records;
    QExplicitlySharedDataPointer<PathBook> m_book{new PathBook};
};

extern FileTableType FileTable;
// The number of records in use.
extern qsizetype FileCount;

// Empties the table; FileCount is unchanged.
void EraseTable();

// Sorts records lo to hi in place into ascending order of Size, exactly as the program's
// quicksort does (the order of equal sizes is part of the result). Nesting is bounded: the
// smaller part is sorted by nesting and the larger one in a loop. Large parts are sorted on up to
// `threads` threads at once (0: as many as the machine has, at most 8); the order does not
// depend on them.
void SortBySize(qsizetype lo, qsizetype hi, int threads = 0);

} // namespace tf
