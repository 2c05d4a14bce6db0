// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "results/RunResults.h"

#include <QByteArray>
#include <QString>

namespace tf {

// What every action on a file of a result (moving it to the trash, replacing it with a link,
// renaming it) checks before it acts: the file is reached through the folder a search saw, and
// it is still the file that was compared.
//
// The folder is opened by the path's folder part and held open; it must be the folder the path
// book recorded (the same device and inode), so a folder on the way that was swapped for a link
// or for another folder is never acted in. The file is then looked at in that folder by its
// name, never through a link, and must be a regular file with the device, inode, size,
// modification time and status change time that were recorded. Every later step of the action
// is made relative to the held folder.

// A file reached for an action: its folder held open, its name there and its whole path.
class ReachedFile
{
public:
    ReachedFile() = default;
    ~ReachedFile();
    ReachedFile(ReachedFile &&o) noexcept;
    ReachedFile &operator=(ReachedFile &&o) noexcept;
    ReachedFile(const ReachedFile &) = delete;
    ReachedFile &operator=(const ReachedFile &) = delete;

    int folder() const { return m_folder; }
    const QByteArray &name() const { return m_name; }
    const QByteArray &path() const { return m_path; }
    bool isOpen() const { return m_folder >= 0; }
    void close();

private:
    friend QString ReachAsCompared(const FileRef &file, ReachedFile &reached);
    int m_folder = -1;
    QByteArray m_name;
    QByteArray m_path;
};

// Opens the folder of `file` and checks the folder and the file as above. Gives an empty text
// when both are as recorded (and `reached` then holds the folder), else the reason, in words
// that follow "skip PATH: " or a message's file name: "it is gone", "its folder was replaced
// since it was compared", "it was replaced since it was compared", "it changed since it was
// compared", or the system's reason. A folder whose identity was never recorded (a path made
// by hand) is taken as the path names it; a status change time of 0 is not compared.
QString ReachAsCompared(const FileRef &file, ReachedFile &reached);

// Looks at the file again through the folder already held: the same checks as above, the
// folder's identity excepted (it is held). Empty when it is still as recorded.
QString StillAsCompared(const ReachedFile &reached, const FileRef &file);

// Opens the file that `reached` names in its held folder, never through a link, with `flags`
// (O_RDONLY, O_WRONLY or O_RDWR; O_NOFOLLOW, O_NONBLOCK, O_NOCTTY and O_CLOEXEC are added, so
// that nothing but a regular file is kept open), and checks that the file opened is the one
// compared: a regular file with the recorded device, inode, size and times (StillAsCompared's
// checks, made on the open file, so that no other file can take the name between the check and
// the open). Gives an empty text with the descriptor in `fd` (the caller closes it), else -1 in
// `fd` and the reason, in StillAsCompared's words.
QString OpenAsCompared(const ReachedFile &reached, const FileRef &file, int flags, int &fd);

// After the action itself changed the status of a file it keeps (a new link to it changes its
// link count, and so its status change time): takes the file's present status change time into
// `file`, provided it is otherwise as recorded. Gives the reason when it is not.
QString TakeOwnChange(const ReachedFile &reached, FileRef &file);

// A file measured now, for a list read back: its path (stored in `book`, with the identity of
// its folder), identity, size and times. False (errno set) when nothing, or something other
// than a regular file this process may read, stands at `path`.
bool LookAtFile(const QByteArray &path, QExplicitlySharedDataPointer<PathBook> &book, FileRef &file);

} // namespace tf
