// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileAccess.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace tf {

// The shell's rename of one file: moves the file at `source` to the path typed. A path that
// does not begin with '/' (a bare name, say) is taken in the source's own folder, never in the
// program's current folder. An existing file or folder at the new path is never replaced:
// that fails, as does a source that is no longer a regular file and any refusal of the file
// system (another file system, no permission, a missing folder).
//
// Paths are the file system's bytes; the QString forms encode their arguments with
// QFile::encodeName. Both files are named relative to their opened folders, so a path of any
// length can be renamed.
class Rename
{
public:
    struct Result
    {
        bool ok = false;
        QByteArray targetPath; // the exact new path the file was (or would have been) moved to
        QString target;        // its display form (QFile::decodeName)
        QString reason;        // why it failed, for the curious; empty on success
        bool refused = false;  // the caller's last check refused it (its text is the reason)
        // The folder the file is in now (device and inode; 0 when unknown), and the file as
        // measured there right after the move (its status change time is the rename's own).
        quint64 folderDevice = 0;
        quint64 folderInode = 0;
        FileFacts moved;
    };

    static Result file(const QByteArray &source, const QByteArray &typed);
    static Result file(const QString &source, const QString &typed);

    // The same for a file the caller has reached and checked (FileChecks): the file `name` of
    // the folder it holds open (`folderFd`, never closed here), whose whole path is `source`.
    // The file is moved from that folder, never through `source`; a bare name typed is taken
    // in that same held folder, any other path's folder is opened by its path. `lastCheck`
    // runs right before the move: a text it gives is the reason nothing moves (`refused`).
    static Result fileAt(int folderFd, const QByteArray &name, const QByteArray &source,
                         const QByteArray &typed, const std::function<QString()> &lastCheck);

    // The new path a typed path names for a file at `source`.
    static QByteArray targetFor(const QByteArray &source, const QByteArray &typed);
    static QString targetFor(const QString &source, const QString &typed);

    // Test seam: the ways taken where a file system cannot rename without replacing.
    enum class Way { Native, LinkThenUnlink, CheckThenRename };
    static void forceWay(Way way);
};

} // namespace tf
