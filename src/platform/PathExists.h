// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace tf {

// Whether anything stands at exactly this path: a file of any kind, hidden or not, a folder,
// or a symbolic link (dangling ones included; links are not followed). The path is the file
// system's bytes; one longer than PATH_MAX is looked up folder by folder. The QString form
// encodes its argument with QFile::encodeName. With `lastWrite`, the same look gives the
// last-write time of what stands there (100 ns since 1601).
bool PathExists(const QByteArray &path, qint64 *lastWrite = nullptr);
bool PathExists(const QString &path);

// The dates one look at a path gives (100 ns since 1601): the last write, and the creation
// (birth) time where the file system keeps one (statx STATX_BTIME: ext4, btrfs, XFS and newer
// tmpfs do; NFS, FAT through some drivers and older kernels do not).
struct PathDates
{
    qint64 lastWrite = 0;
    qint64 created = 0;
    bool createdKnown = false;
};
// Whether anything stands at the path (as above), with its dates; the fault seam's
// hideBirthTime leaves the creation time unknown.
bool PathExists(const QByteArray &path, PathDates *dates);
// The same for a name in an open folder (never following a final link), with no seam: the
// caller that knows the whole path asks FileFaults::birthTimeHidden.
bool PathExistsAt(int folderFd, const char *name, PathDates *dates);

} // namespace tf
