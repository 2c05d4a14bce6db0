// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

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
    };

    static Result file(const QByteArray &source, const QByteArray &typed);
    static Result file(const QString &source, const QString &typed);

    // The new path a typed path names for a file at `source`.
    static QByteArray targetFor(const QByteArray &source, const QByteArray &typed);
    static QString targetFor(const QString &source, const QString &typed);

    // Test seam: the ways taken where a file system cannot rename without replacing.
    enum class Way { Native, LinkThenUnlink, CheckThenRename };
    static void forceWay(Way way);
};

} // namespace tf
