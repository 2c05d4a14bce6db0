// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <vector>

#include "paths/PathBook.h"
#include "results/MarkSet.h"

namespace tf {

struct FileEntry;
struct PathDates;
class FileTable;

// A file as an analysis found it: its exact path bytes (the file system's, named in the path
// book of the table that found it, which it keeps alive; path.bytes() forms them; the book
// also keeps which folder the path's folder was), which file it is (device and inode; 0 when
// unknown), its length, its last-write time (100 ns since 1601) and its status change time
// (ns since 1970; 0 when unknown). An action holds the file to all of these before it acts.
// 64 bytes: the flag and the target sit in the room the path's place leaves.
struct FileRef
{
    [[no_unique_address]] PathRef path;
    bool reference = false; // found under a reference target: never to be marked or removed
    qint32 target = 0;      // the place in the run's target list of the target it was found under
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 time = 0;
    qint64 changedNs = 0;

    // The file of record `entry` of `table`, its path a place in the table's book.
    static FileRef of(const FileTable &table, const FileEntry &entry);
};

// A set of files with byte-for-byte equal contents. `complete` once the pass has compared the
// group's first file with every candidate (a stop can leave the last group incomplete).
// `members` are the files, one name each (what the lists and the windows show); a member that
// has further names in the targets (hard links) has each of them in `otherNames`, with the
// device and inode of that member and the name's own path, target and reference flag, so that
// the keep rules and the actions see every name of a file.
struct DupGroup
{
    qint64 size = 0;
    bool complete = false;
    QList<FileRef> members; // in table order; a group left with none is no longer listed
    QList<FileRef> otherNames; // in table order
};

// The names each member of `group` has in the targets, one list per member: its own first,
// then its other names in their order. Linear in the members and the other names.
std::vector<QList<FileRef>> NamesOfMembers(const DupGroup &group);

// A file of 0 bytes as the zero-length list shows it, and whether its date could be read (then
// file.time holds it). Its type name and date text are formed where they are shown
// (ZeroTypeText, ZeroDateText): the list file needs neither.
struct ZeroFile
{
    FileRef file;
    bool dated = false;        // file.time is the last write as the list's look found it
    bool createdKnown = false; // the file system gave its creation (birth) time too
    qint64 created = 0;        // that time (100 ns since 1601)

    // Takes the dates of a look at the file (PathExists): dated, its last write, and its
    // creation time where the file system keeps one and the fault seam does not hide it
    // (FileFaults::hideBirthTime).
    void setDates(const PathDates &dates);
};

// Files that share a name in different folders: the name as shown (its upper-case form, the
// form the analysis compares) and as found (the first member's own name bytes), the members in
// the order of the name sort, and for each member whether it is also in a duplicate group.
struct SameGroup
{
    QString shownName;
    QByteArray foundName;
    QList<FileRef> members;
    QList<bool> inDuplicates; // parallel to members
};

// Everything one run found: the duplicate groups, the zero-length files and the same-name
// groups. The analyses fill it; the windows, the list files and the JSON read it. A file
// deleted or renamed from any window is taken out of, or renamed in, every list at once, and
// every observer is told (filesRemoved, fileRenamed), so all open windows and every list saved
// afterwards agree.
class RunResults : public QObject
{
    Q_OBJECT

public:
    explicit RunResults(QObject *parent = nullptr);
    ~RunResults() override;

    // --- the duplicate pass
    // Empties the duplicate groups and their marks.
    void clearDuplicates();
    // A new group of files of `size` bytes; gives its index.
    int addDupGroup(qint64 size);
    void addDupMember(int group, const FileRef &file);
    // Another name of a member of the group (the same device and inode as that member).
    void addDupOtherName(int group, const FileRef &file);
    void completeDupGroup(int group);
    // The groups in the order found; a group whose members are all gone has none left and is
    // not listed (readers skip it).
    const std::vector<DupGroup> &dupGroups() const { return m_dups; }
    const DupGroup &dupGroup(int group) const { return m_dups[size_t(group)]; }
    // The number of files listed in duplicate groups.
    qint64 dupFilesListed() const;
    bool duplicatesRan = false;
    // The pass ended because the list was full: groups beyond it are not listed.
    bool duplicatesFull = false;
    // The pass was stopped before it had examined every file: files it did not reach are not
    // listed, and the group it was building may lack members (also set for a list read back
    // that said so). Each kind's flag is cleared with its lists.
    bool duplicatesStopped = false;
    // The members of the duplicate groups marked for deletion (MarkSet), kept right as files
    // leave or are renamed here.
    MarkSet &marks() { return m_marks; }
    const MarkSet &marks() const { return m_marks; }
    // The members that share their group's storage because an action of this program made them
    // (the duplicate window's Replace Marked with Links: a name made a hard link to an unmarked
    // copy, or a file made to share its storage), a set of the marks' kind: by path, kept right
    // as files leave or are renamed here, emptied with the groups.
    MarkSet &sharing() { return m_sharing; }
    const MarkSet &sharing() const { return m_sharing; }

    // --- the zero-length list
    void clearZeroLength();
    void addZeroFile(const ZeroFile &file);
    // Room for this many more zero-length files, taken at once (the pass knows how many
    // records it will look at).
    void reserveZeroFiles(qsizetype more);
    const QList<ZeroFile> &zeroFiles() const { return m_zero; }
    QList<QByteArray> zeroPaths() const;
    bool zeroLengthRan = false;
    // The list is of a stopped run (only a list read back that said so: a stop while the list
    // is built leaves none).
    bool zeroLengthStopped = false;

    // --- the same-name analysis
    void clearSameNames();
    int addSameGroup(const SameGroup &group);
    int addSameGroup(SameGroup &&group);
    // Room for this many more same-name groups, taken at once.
    void reserveSameGroups(qsizetype more);
    const std::vector<SameGroup> &sameGroups() const { return m_same; }
    const SameGroup &sameGroup(int group) const { return m_same[size_t(group)]; }
    qint64 sameFilesListed() const;
    bool sameNamesRan = false;
    // The analysis was stopped before it had walked every name (or a list read back said so).
    bool sameNamesStopped = false;

    // Empties every list.
    void clear();

    // The files at these paths are gone: each leaves every list it is in (and the other names of
    // the duplicate groups, and the marks). Gives how many list entries went. Observers are told
    // once, with the paths that were listed anywhere (filesRemoved), then the marks' observers
    // when a mark went.
    int removeFiles(const QList<QByteArray> &paths);
    int removeFile(const QByteArray &path) { return removeFiles({path}); }
    // Takes the members at these paths out of the duplicate groups without touching the files
    // (the user's "remove from the list"): the other lists keep them; their marks go. A group
    // left with no member is no longer listed; one left with one member stays, as after a
    // deletion. Gives how many members went. Observers are told once (dupFilesIgnored), then the
    // marks' observers when a mark went.
    int ignoreDupFiles(const QList<QByteArray> &paths);
    // Takes every member of group `group` out of the duplicate groups, as ignoreDupFiles does.
    int ignoreDupGroup(int group);

    // The file at `from` is now at `to`: every list (and a group's other names, and its mark)
    // names it by its new path.
    bool renameFile(const QByteArray &from, const QByteArray &to);
    // The same with the new path's place (which keeps its folder's identity, so that a later
    // action reaches the file through that folder) and, when not 0, the file's status change
    // time after the rename (the rename's own change, which is then not taken for another's).
    bool renameFile(const QByteArray &from, const PathRef &to, qint64 changedNs);

    // An action of this program made the name at `path` a name of the file `now` (a hard link
    // to it): every entry naming `path` (a member, another name, a zero-length file, a member
    // of a same-name group) takes the device, inode, size and times of `now`, keeping its own
    // path, target and reference flag. Nothing shown changes: observers are not told.
    void nameNowOf(const QByteArray &path, const FileRef &now);
    // An action of this program changed the status change time of the file of `device` and
    // `inode` itself (a link to it made, a name of it taken away): every entry of that file
    // whose status change time is `before` (as the action found it) takes `now`. Nothing shown
    // changes: observers are not told.
    void takeOwnChange(quint64 device, quint64 inode, qint64 before, qint64 now);

signals:
    void filesRemoved(const QSet<QByteArray> &paths);
    // Members taken out of the duplicate groups only (ignoreDupFiles); the files are there still.
    void dupFilesIgnored(const QSet<QByteArray> &paths);
    void fileRenamed(const QByteArray &from, const QByteArray &to);

private:
    // The marks' and the sharing set's observers told, after the result set's own.
    void tellMarksAndSharing(bool marksChanged, bool sharingChanged);

    std::vector<DupGroup> m_dups;
    QList<ZeroFile> m_zero;
    std::vector<SameGroup> m_same;
    MarkSet m_marks;
    MarkSet m_sharing;
};

// The run's result set, which the results windows of the program share. Each analysis empties
// its own lists in it when it begins.
RunResults &ResultsOfRun();

} // namespace tf

// The lists move their entries as plain bytes when they grow.
Q_DECLARE_TYPEINFO(tf::FileRef, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(tf::ZeroFile, Q_RELOCATABLE_TYPE);
