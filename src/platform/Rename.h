// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace tf {

// The shell's rename of one file: moves the file at `source` to the path typed. A path that
// does not begin with '/' (a bare name, say) is taken in the source's own folder, never in the
// program's current folder. An existing file or folder at the new path is never replaced:
// that fails, as does a source that is no longer a regular file and any refusal of the file
// system (another file system, no permission, a missing folder).
class Rename
{
public:
    struct Result
    {
        bool ok = false;
        QString target; // the full new path the file was (or would have been) moved to
        QString reason; // why it failed, for the curious; empty on success
    };

    static Result file(const QString &source, const QString &typed);

    // The new path a typed text names for a file at `source`.
    static QString targetFor(const QString &source, const QString &typed);

    // Test seam: the ways taken where a file system cannot rename without replacing.
    enum class Way { Native, LinkThenUnlink, CheckThenRename };
    static void forceWay(Way way);
};

} // namespace tf
