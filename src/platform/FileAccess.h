// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <memory>

namespace tf {

// The file primitives: the only way the program touches file contents and file times.
// Failures are only return values; nothing is reported here.

using FileHandle = int;
constexpr FileHandle InvalidHandle = -1;

// 64-bit count of 100 ns intervals since 1601-01-01 UTC.
using FileTime = qint64;

// Which file a path names: two paths with the same device and inode are one file.
struct FileId
{
    quint64 device = 0;
    quint64 inode = 0;
    bool operator==(const FileId &) const = default;
};

// Paths and names are the bytes the file system gave (`QByteArray`); the QString forms below
// encode their argument with QFile::encodeName and are kept for callers that hold text.

// Opens an existing regular file for reading, never following a final link and never
// blocking on a FIFO. Fails (InvalidHandle) for folders, links, special files, missing
// files and files that cannot be read, with errno saying why (EISDIR for a folder, EINVAL for
// another file that is not a regular one). A path longer than PATH_MAX is opened folder by
// folder (OpenParentFolder).
FileHandle OpenForRead(const QByteArray &path);
FileHandle OpenForRead(const QString &path);

// The same for a file named relative to an open folder (a FolderLister's folder), which
// spares the system the walk along the whole path. `fullPath` names the same file; it is what
// the fault seam matches.
FileHandle OpenForReadAt(int folderFd, const QByteArray &name, const QByteArray &fullPath);
FileHandle OpenForReadAt(int folderFd, const QString &name, const QString &fullPath);

// Opens the folder that holds `path` (everything before its last '/'; "/" for a name in the
// root, the current folder for a bare name) and gives its descriptor, or -1 with errno set;
// `name` receives the last component. A path of any length is opened in steps shorter than
// PATH_MAX, each relative to the folder the step before opened. The caller closes the
// descriptor (unless it is AT_FDCWD, which a bare name gives).
int OpenParentFolder(const QByteArray &path, QByteArray *name);

// Folders kept open while a task opens many files in them, so that each file is opened and
// measured by its name alone rather than by a walk along its whole path. The caller numbers
// its folders from 0 to count - 1. Safe to share between threads: a folder is opened at most
// once (from the second time a file in it is asked for: a folder asked for once costs no
// extra open) and stays open until the object ends, at most `budget` folders in all (then
// the files of the others are opened by their paths). A kept folder is the one its path named
// when it was opened; callers hold every file they open through it to what they measured.
class FolderDescriptors
{
public:
    static constexpr quint32 None = 0xffffffffu; // a key that names no folder
    FolderDescriptors(quint32 count, int budget);
    ~FolderDescriptors();
    FolderDescriptors(const FolderDescriptors &) = delete;
    FolderDescriptors &operator=(const FolderDescriptors &) = delete;

    // The descriptor of folder `key`, whose path is `folder` (its trailing '/' included), or
    // -1: open the file by its whole path.
    int descriptor(quint32 key, QByteArrayView folder);
    // A budget well below the open-file limit.
    static int defaultBudget();

private:
    std::unique_ptr<std::atomic<int>[]> m_fds; // per folder: a descriptor, or one of the states below
    quint32 m_count;
    std::atomic<int> m_budget;
};

// Where a file is, for the opens that take it: the thread's kept folders, the caller's key of
// the file's folder and where the file's name begins in its path (the folder's path, with its
// trailing '/', is everything before). No folders: the file is opened by its whole path.
struct FilePlace
{
    FolderDescriptors *folders = nullptr;
    quint32 folder = 0;
    qsizetype nameAt = 0;
};

// OpenForRead through the folder `place` names, when it is kept; by the whole path otherwise.
FileHandle OpenForRead(const QByteArray &path, const FilePlace &place);

// What the loading walk keeps of a file.
struct FileFacts
{
    qint64 size = -1;
    FileTime time = 0;
    FileId id;
    qint64 changedNs = 0; // the status change time (st_ctim), nanoseconds since 1970
};

// For threads beside the one that uses the rest of this interface, which keeps per-handle
// state that is not shared safely: opens a regular file for reading as OpenForRead does (the
// same checks, errno and long-path handling) and measures it with the same fstat, keeping
// nothing about the handle. Read it with ReadConcurrently; close it with CloseConcurrently, or
// with CloseFileHandle on the thread that uses the rest (a handle handed over to it). The fault seam holds for it: an open fault fails it (EACCES), a time fault
// leaves `timeKnown` false, a read fault sets `readFault` (the reads are then to fail with
// EIO), and the onOpen hook runs after a successful open, one call at a time among these
// threads. The onRead hook does not run for these reads.
FileHandle OpenForReadConcurrently(const QByteArray &path, FileFacts &facts, bool &timeKnown,
                                   bool &readFault, const FilePlace &place = {});

// Measures a regular file named relative to an open folder without opening it: it succeeds
// exactly when OpenForReadAt would open the file (a regular file, not a link, that this
// process may read) and its time could be read, and then gives its length, time and identity.
// Two system calls instead of open, fstat and close. The fault seam's open and time faults
// make it fail as they make the open or the time fail. On failure errno says why: the
// system's reason, EACCES for a refused read or the seam's open fault, EIO for the seam's time
// fault, and ENOENT when the name no longer names a regular file.
bool MeasureFileAt(int folderFd, const QByteArray &name, const QByteArray &fullPath,
                   FileFacts &facts);
bool MeasureFileAt(int folderFd, const QString &name, const QString &fullPath, FileFacts &facts);

// Opens a sub-folder named relative to an open folder for listing: never through a link
// (O_NOFOLLOW | O_DIRECTORY), so a folder swapped for a link after it was listed is not
// entered. `fullPath` (without a trailing '/') names the same folder for the fault seam, whose
// open fault makes it fail with EACCES. Gives the descriptor, or -1 with errno set.
int OpenFolderAt(int parentFd, const QByteArray &name, const QByteArray &fullPath);

// Opens a folder by its path (of any length, a final link followed: a target names its folder
// as the user chose it) for listing, with the fault seam as above. Gives the descriptor, or -1
// with errno set.
int OpenFolder(const QByteArray &path);

// Whether the open folder lies on one of the kernel's own file systems (proc, sysfs, cgroup,
// devpts, debugfs, tracefs, securityfs and their kind), whose files are views of the running
// system, not data: a walk that enters other file systems never enters these.
bool IsKernelFileSystem(int fd);

// The same for a full path (of any length: a path longer than PATH_MAX is reached folder by
// folder); fails with errno set.
bool MeasureFile(const QByteArray &path, FileFacts &facts);
// The same through the folder `place` names, when it is kept.
bool MeasureFile(const QByteArray &path, FileFacts &facts, const FilePlace &place);

// The same for a file named by its folder's path (its trailing '/' included) and its name:
// through the folder kept under place.folder (place.nameAt is not looked at), with no path
// formed when the folder is kept and no fault is set.
bool MeasureFileIn(QByteArrayView folder, QByteArrayView name, FileFacts &facts, const FilePlace &place);

// Asks the system again for the present length, time and identity of an open file (the other
// queries below give what they were at open).
bool MeasureHandle(FileHandle handle, FileFacts &facts);

// Reads up to n bytes at the current position. Gives the number of bytes delivered
// (fewer than n at the end of the file), or -1 when the read fails.
qint64 ReadBlock(FileHandle handle, char *buffer, qint64 n);

// Reads until n bytes are delivered or the end of the file is met; gives the count or -1.
qint64 ReadFull(FileHandle handle, char *buffer, qint64 n);

// Moves the read position to `offset` bytes from the start; false when that fails.
bool SeekTo(FileHandle handle, qint64 offset);

// Reads exactly n bytes from `offset` on (fewer only at the end of the file) from a handle
// OpenForReadConcurrently gave; -1 when a read fails (EIO when `readFault` was set).
qint64 ReadConcurrently(FileHandle handle, char *buffer, qint64 n, qint64 offset, bool readFault);
void CloseConcurrently(FileHandle handle);

void CloseFileHandle(FileHandle handle);

// The full 64-bit length, or -1.
qint64 FileSizeOf(FileHandle handle);

// The last-write time of an open file.
bool LastWriteTimeOfHandle(FileHandle handle, FileTime &time);

// Opens the path, reads its last-write time and closes it again.
bool LastWriteTimeOf(const QByteArray &path, FileTime &time);
bool LastWriteTimeOf(const QString &path, FileTime &time);

// The device and inode of an open file.
bool FileIdOf(FileHandle handle, FileId &id);

// Converts between file times and seconds since 1970 with nanoseconds.
FileTime FileTimeFromUnix(qint64 seconds, qint64 nanoseconds);
qint64 UnixMsecsFromFileTime(FileTime time);

// Fault injection for tests: paths that fail to open (errno EACCES), to read (ReadBlock fails,
// errno EIO) or to give their time (LastWriteTimeOfHandle fails). Paths are matched exactly (as
// bytes) as passed to OpenForRead, or as the full path passed to OpenForReadAt and
// MeasureFileAt; an open fault on a folder's path (without a trailing '/') makes OpenFolder and
// OpenFolderAt fail. `onOpen` runs a test's hook with that path after each successful open for
// reading, before the handle is returned (to change a file while it is being read, or to count
// opens); an empty function removes it, as clear() does. `onRead` runs a test's hook after each
// ReadBlock that delivered bytes, with the path the file was opened by and the count (to count
// what a pass reads).
namespace FileFaults {
void failOpen(const QByteArray &path);
void failRead(const QByteArray &path);
void failTime(const QByteArray &path);
// The path's file system keeps no creation (birth) time: a look at its dates finds none
// (PathExists and the zero-length list); birthTimeHidden tells the callers that ask.
void hideBirthTime(const QByteArray &path);
bool birthTimeHidden(const QByteArray &path);
void failOpen(const QString &path);
void failRead(const QString &path);
void failTime(const QString &path);
void onOpen(std::function<void(const QByteArray &path)> hook);
void onRead(std::function<void(const QByteArray &path, qint64 bytes)> hook);
void clear();
bool any();
} // namespace FileFaults

} // namespace tf
