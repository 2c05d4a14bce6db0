// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QExplicitlySharedDataPointer>
#include <QSharedData>

#include <vector>

namespace tf {

// Which folder a path's folder was when it was recorded: its device and inode (both 0: not
// recorded). An action on a file holds the folder it opens to this, so that it acts only in the
// folder a search saw.
struct FolderIdentity
{
    quint64 device = 0;
    quint64 inode = 0;
    bool known() const { return device != 0 || inode != 0; }
    bool operator==(const FolderIdentity &) const = default;
};

// Where a path lies in a path book: its folder (the folder's path with its trailing '/') and
// its name, counted from the folder's first name.
struct PathPlace
{
    static constexpr quint32 NoFolder = 0xffffffffu;
    quint32 folder = NoFolder;
    quint32 nameAt = 0;
    quint16 nameLength = 0;
};

// Paths stored as each folder's path once and every name in one arena, in exact bytes. The
// file table fills one for each run; every result that names a file of the run keeps the book
// alive (shared ownership), so a list outlives the table that made it. A book only grows: a
// place once given stays valid and its bytes never change, so any number of threads may read
// it while nobody adds to it. Paths that were never in a table (a renamed file, a list read
// back from a file) get a book of their own.
class PathBook : public QSharedData
{
public:
    // A folder for the names that follow: its full path with its trailing '/', and which
    // folder it was when it was listed or looked at (unknown when not given).
    quint32 addFolder(QByteArrayView folderPath, FolderIdentity identity = {});
    // Stores `name` after the names so far, in `folder`; gives its place.
    PathPlace addName(quint32 folder, QByteArrayView name);
    // Stores a whole path: the folder is everything up to its last '/' (none for a bare name),
    // the name the rest. The folder added last is used again when it is the same path and
    // identity.
    PathPlace add(QByteArrayView path, FolderIdentity identity = {});
    // Room for this many more folders, folder path bytes and name bytes, taken at once.
    void reserve(qsizetype folders, qsizetype folderBytes, qsizetype nameBytes);

    // A folder's path with its trailing '/'; empty for a place never given. The views are good
    // until the book is next added to.
    QByteArrayView folderPath(quint32 folder) const
    {
        if (folder >= m_folders.size())
            return {};
        const Folder &f = m_folders[folder];
        return QByteArrayView(m_folderBytes.data() + f.pathAt, qsizetype(f.pathLength));
    }
    QByteArrayView nameOf(const PathPlace &p) const
    {
        if (p.folder >= m_folders.size())
            return {};
        return QByteArrayView(m_names.data() + m_folders[p.folder].namesFrom + p.nameAt, p.nameLength);
    }
    qsizetype folderCount() const { return qsizetype(m_folders.size()); }
    FolderIdentity folderIdentity(quint32 folder) const
    {
        return folder < m_folders.size() ? m_folders[folder].identity : FolderIdentity{};
    }

private:
    struct Folder
    {
        quint64 pathAt = 0;    // in m_folderBytes
        quint64 namesFrom = 0; // in m_names: the places' nameAt count from here
        quint64 pathLength = 0;
        FolderIdentity identity;
    };

    std::vector<Folder> m_folders;
    std::vector<char> m_folderBytes;
    std::vector<char> m_names;
};

// A path named by its place in a path book, which it keeps alive: 18 bytes of its own, the
// bytes in the book. Its whole path is formed when asked for (bytes()). Two refs of the same
// place share their bytes.
class PathRef
{
public:
    PathRef() = default;
    PathRef(QExplicitlySharedDataPointer<PathBook> book, PathPlace place)
        : m_book(std::move(book)), m_folder(place.folder), m_nameAt(place.nameAt), m_nameLength(place.nameLength)
    {
    }
    // A path that was never in a table: stored in a book of its own (with its folder's
    // identity, when the caller knows it).
    PathRef(const QByteArray &path); // NOLINT(google-explicit-constructor): a path is a path
    PathRef(const QByteArray &path, FolderIdentity folderIdentity);
    PathRef &operator=(const QByteArray &path) { return *this = PathRef(path); }

    // The whole path, exactly the bytes stored.
    QByteArray bytes() const;
    operator QByteArray() const { return bytes(); } // NOLINT(google-explicit-constructor)
    // Forms the whole path into `out`, using its room where it has enough.
    void formInto(QByteArray &out) const;

    // The folder part (with its trailing '/') and the name part; good until the book is next
    // added to (it is not while results are read).
    QByteArrayView folder() const { return m_book ? m_book->folderPath(m_folder) : QByteArrayView(); }
    QByteArrayView name() const { return m_book ? m_book->nameOf(place()) : QByteArrayView(); }
    // Which folder the path's folder was when it was recorded (unknown for a path that never
    // was).
    FolderIdentity folderIdentity() const { return m_book ? m_book->folderIdentity(m_folder) : FolderIdentity{}; }
    qsizetype size() const { return folder().size() + name().size(); }
    bool isEmpty() const { return size() == 0; }

    bool equals(QByteArrayView path) const;
    // Whether both name the same stored bytes (the same place in the same book).
    bool sharesBytesWith(const PathRef &o) const
    {
        return m_book == o.m_book && m_folder == o.m_folder && m_nameAt == o.m_nameAt && m_nameLength == o.m_nameLength;
    }
    const PathBook *book() const { return m_book.data(); }
    PathPlace place() const { return PathPlace{m_folder, m_nameAt, m_nameLength}; }

    friend bool operator==(const PathRef &a, const PathRef &b)
    {
        return a.sharesBytesWith(b) || (a.size() == b.size() && a.compare(b) == 0);
    }
    friend bool operator==(const PathRef &a, const QByteArray &b) { return a.equals(b); }
    friend bool operator==(const QByteArray &a, const PathRef &b) { return b.equals(a); }
    friend bool operator!=(const PathRef &a, const PathRef &b) { return !(a == b); }
    friend bool operator!=(const PathRef &a, const QByteArray &b) { return !a.equals(b); }
    friend bool operator!=(const QByteArray &a, const PathRef &b) { return !b.equals(a); }
    // The byte order of the whole paths (as QByteArray orders them).
    friend bool operator<(const PathRef &a, const PathRef &b) { return a.compare(b) < 0; }

private:
    int compare(const PathRef &o) const;

    QExplicitlySharedDataPointer<PathBook> m_book;
    quint32 m_folder = PathPlace::NoFolder;
    quint32 m_nameAt = 0;
    quint16 m_nameLength = 0;
};

// A hash of a path's bytes that equal paths share however they are split into folder and name.
size_t qHash(const PathRef &path, size_t seed = 0) noexcept;

} // namespace tf

Q_DECLARE_TYPEINFO(tf::PathRef, Q_RELOCATABLE_TYPE);
