// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "results/RunResults.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

namespace tf {

// Freeing the space of duplicates without taking a file away: a copy is made to share the
// storage of a kept file of the same contents (copy-on-write: btrfs, XFS made with reflink=1),
// through the kernel's FIDEDUPERANGE (platform/StorageSharing.h), which compares the bytes and
// shares them only where they are equal, in one step. The copy keeps its inode, every name,
// its owner, group, mode, times, link count and extended attributes; no name is made, renamed
// or taken away, so no step can leave a temporary name or remove the last name of a content.
//
// Each file is acted on as every action on a file of a result is (FileChecks): the copy and its
// kept file are reached through the folders the search saw and must be as compared; both are
// opened there, never through a link, and the open files checked again; the last check comes
// right before the request, and both are looked at again after it.
//
// This is the operation the command line's --reflink makes for each copy of a group, and the
// one a window makes for each marked file (with its group's unmarked files as the kept ones).
// It takes no lock and asks nothing: the caller holds the action lock (ActionLock) around the
// whole set, and asks the user first where there is one.

// What became of one file.
struct ShareOutcome
{
    enum class Kind {
        Shared,        // it now shares the kept file's storage: `bytes` of it
        WouldShare,    // a dry run: it would be shared (every check made but the kernel's)
        AlreadyShared, // it already shared all its storage with the kept file: left alone
        Inline,        // the file system keeps its bytes (or the kept file's) inside its
                       // metadata, which cannot be shared: left alone, nothing to free
        Unsupported,   // its file system cannot share storage between files: skipped
        Skipped,       // a check failed or the kernel refused: `reason` says why
    };
    Kind kind = Kind::Skipped;
    qint64 bytes = 0;     // Shared, WouldShare, AlreadyShared: the file's length
    QString reason;       // Skipped and Unsupported: in words that follow "skip PATH: "
    QByteArray keptPath;  // the kept file's name used, when one was reached
    // Unsupported: the file system's type ("ext4") and where it is mounted (empty when not
    // known), and whether this is the first file of that file system this sharer met (a
    // front says so once per file system).
    QByteArray fileSystem;
    QByteArray mountPoint;
    bool firstOfFileSystem = false;
};

// Shares files' storage with kept files, one at a time, remembering which file systems cannot.
class StorageSharer
{
public:
    // With `dryRun` nothing is changed: each file gets the outcome it would get, as far as
    // the checks tell without the kernel's comparison (WouldShare instead of Shared).
    explicit StorageSharer(bool dryRun = false) : m_dryRun(dryRun) {}

    // Makes `file` (a copy: its facts as compared and one of its names) share the storage of
    // one of `kept` (files of the same contents, each with its facts as compared and one of
    // its names; the first that is on the copy's device and still as compared is taken, else
    // the first still as compared). In order:
    //  1. the kept file and the copy are reached (ReachAsCompared) and opened in their held
    //     folders (OpenAsCompared; the copy for reading only, see 5): a failure is Skipped, its
    //     reason after "the kept file: " for the kept file ("it is gone" when `kept` is empty);
    //  2. a file system this sharer already found unable is Unsupported at once;
    //  3. both must lie on one file system (OnOneFileSystem: the same device, or subvolumes of
    //     one btrfs), else Skipped; their extent maps (FIEMAP): the same extents,
    //     AlreadyShared; an inline extent in either, Inline;
    //  4. the file system is asked whether it shares storage at all (StorageSharingSupport,
    //     once per device): no is Unsupported; a dry run ends here, WouldShare;
    //  5. both are checked again (StillAsCompared), then the kernel shares the whole length in
    //     ranges (DedupeFile). A range that differs is Skipped ("its bytes differ from the kept
    //     file's ..."), a refusal of the file system (EOPNOTSUPP, ENOTTY) Unsupported, another
    //     device (EXDEV) Skipped. A copy the kernel will not share while it is open for
    //     reading only (EPERM, or EINVAL before Linux 4.19) is opened for writing, checked as
    //     in 1, and the rest asked again; where it cannot be opened so (EACCES: neither its
    //     owner, nor allowed to write it, nor the super-user) it is Skipped with that reason;
    //  6. both are looked at again (StillAsCompared): a file that changed in the meantime is
    //     Skipped ("it changed while its storage was being shared"; what was equal when it was
    //     shared stays shared, which loses nothing). Otherwise Shared, with the file's length.
    ShareOutcome share(const FileRef &file, const QList<FileRef> &kept);

private:
    bool m_dryRun;
    QHash<quint64, int> m_support; // by device: 0, or the errno its file system refused with
    QSet<quint64> m_said;          // the devices an Unsupported outcome was given for
};

// A test's hook, run by StorageSharer::share right after its last check before the kernel's
// request (the copy's path is given), to change a file there; an empty function removes it.
void SetBeforeDedupeHook(std::function<void(const QByteArray &copy)> hook);

} // namespace tf
