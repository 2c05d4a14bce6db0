// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace tf {

// The kernel's sharing of storage between files of equal contents, on the file systems that
// copy on write (btrfs, XFS made with reflink=1, bcachefs, OCFS2): FIDEDUPERANGE compares the
// bytes of a range of two files and, only where they are equal, makes the destination use the
// source's storage, in one step under both files' locks, so that a file that changed in the
// meantime is simply not shared. Each file keeps its inode, names, owner, mode, times and
// extended attributes: only where its bytes lie changes. FIEMAP tells where they lie.

// Whether the file system of an open file takes requests to share storage at all: 0 when it
// does, else the errno it refuses with (EOPNOTSUPP on ext4 and tmpfs, ENOTTY where the system
// does not know the request). Asks FIDEDUPERANGE for nothing (no destination), which changes
// nothing and needs no permission beyond the open file. A file system that takes requests can
// still refuse each one (XFS made without reflink=1): DedupeFile says so.
int StorageSharingSupport(int fd);

// The largest range DedupeFile asks for in one request (the kernel takes up to 1 GiB, and
// each file system may take less; a smaller range keeps each request short).
constexpr qint64 DedupeRangeBytes = qint64(16) << 20;

// A test's seam: DedupeFile's ranges are of at most `bytes` (0: DedupeRangeBytes again), so
// that a small file is shared in several ranges.
void SetDedupeRangeBytes(qint64 bytes);

// What became of a request to share a file's storage.
struct DedupeOutcome
{
    enum class Kind {
        Shared,  // every byte asked for is now shared
        Differs, // a range's bytes differ from the source's (FILE_DEDUPE_RANGE_DIFFERS)
        Refused, // the request, or a range of it, failed: `error` says why
    };
    Kind kind = Kind::Refused;
    qint64 bytes = 0;  // bytes shared from the start before the request ended
    int error = 0;     // Refused: the errno (of the call, or the range's status)
    bool ofRange = false; // Refused: the error was a range's status, not the call's
};

// Shares the first `length` bytes of the destination with those of the source (both open
// files; the source for reading, the destination for reading or writing: see below), from the
// start, in ranges of at most DedupeRangeBytes, each range's outcome checked: a range the file
// system shortened is followed by the rest, one that differs or fails ends the request
// (what was shared before it stays shared: its bytes were equal). A range that shares no byte
// and reports no error ends it as Refused with EIO.
//
// Who may ask: the kernel lets the super-user (CAP_SYS_ADMIN) share any file it can open, and
// anyone else a destination that is open for writing, that they own, or that they may write
// to (since Linux 4.19; before, a destination open for writing only, the range then failing
// with EINVAL). Otherwise the range fails with EPERM. The destination's file system must be
// mounted read-write (EROFS otherwise), and both files must be on the same file system (EXDEV).
DedupeOutcome DedupeFile(int source, int destination, qint64 length);

// Whether two open files lie on one file system, whose storage they could share: the same
// device, or two subvolumes of one btrfs file system (each has a device number of its own).
bool OnOneFileSystem(int a, int b);

// How the storage of two open files on one file system (OnOneFileSystem) compares, by their
// extent maps (FIEMAP, after the file system wrote out what it held back: FIEMAP_FLAG_SYNC).
enum class ExtentMatch {
    Same,      // every extent of the one is the same extent of the other: they share it all
    Different, // some byte is stored apart
    Inline,    // one of them keeps its bytes inside the file system's metadata (btrfs's small
               // files), which cannot be shared
    Unknown,   // the map cannot be had (tmpfs, ext4 without extents...), or holds extents
               // whose place is not known: `error` says why when it is a failure
};
ExtentMatch CompareExtents(int a, int b, int *error = nullptr);

// The name of the type of the file system that holds an open file ("btrfs", "xfs", "ext4",
// "tmpfs", ...), from its magic number (statfs); "type 0x..." for one not named here, empty
// when statfs fails.
QByteArray FileSystemTypeName(int fd);

} // namespace tf
