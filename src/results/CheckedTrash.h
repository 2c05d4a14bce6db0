// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "results/RunResults.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <vector>

namespace tf {

// The windows' deletions (the duplicate window's Delete Selected, the zero-length window's
// Delete Selected and Delete ALL): files of a result moved to the trash, each reached and
// checked right before it moves as every action on a file is (FileChecks), under the per-user
// lock of actions (ActionLock), with the user asked first and a progress dialog that can stop
// the work. A file that is no longer as it was compared is skipped, never moved, and the
// skips are shown to the user.

// How a deletion moves one file it has reached and checked into the trash: the file `name` of
// the held folder `folderFd`, whose whole path is `path`; `lastCheck` runs right before the
// file moves, and a text it gives is the reason it does not. Gives an empty text when the file
// was moved, else why not. MoveToTrashAt unless a test puts another in its place.
using TrashMove = std::function<QString(int folderFd, const QByteArray &name, const QByteArray &path,
                                        const std::function<QString()> &lastCheck)>;

// One file a deletion is to move.
struct TrashRequest
{
    FileRef file;
    // Run right before the file moves, once the file itself was found still as compared: a
    // text it gives is the reason the file stays (the duplicate window: no other copy of it is
    // left). Empty: nothing more is checked.
    std::function<QString()> alsoCheck;
};

// A file a deletion left where it was, and why (in words that follow "PATH: ").
struct TrashSkip
{
    QByteArray path;
    QString reason;
};

struct CheckedTrashOutcome
{
    bool declined = false; // No to the question, or Cancel while the lock was held elsewhere
    bool stopped = false;  // Cancel in the progress dialog: the files after it stayed
    bool failed = false;   // a file could not be moved (the error named it): the files after it stayed
    std::vector<bool> moved; // by request: whether its file went to the trash
    QList<TrashSkip> skipped; // the files skipped, in order
};

// Moves the files of `requests` to the trash, in order:
//  1. asks the user (Yes/No: "Are you sure you want to move 'NAME' to the trash?", or "these N
//     files"); No moves nothing;
//  2. takes the per-user lock of actions (TakeWindowActionLock). While another process holds
//     it, a message says so and offers Retry and Cancel (the window is not frozen: the box has
//     its own event loop); Cancel moves nothing. Another action on files of this program at
//     work (a deletion, a replacement with links) is said to be so, and nothing moves. A lock
//     that cannot be used at all is shown, and nothing moves;
//  3. for each file (a progress dialog for two files or more, whose Cancel stops after the
//     file in hand; `yield` runs before each file): reaches it through the folder the search
//     saw (ReachAsCompared) and moves it with `move` (MoveToTrashAt when empty) through that
//     held folder, its last check being that the file is still as compared (StillAsCompared)
//     and then the request's own check. A file not as compared, or refused by its own check,
//     is skipped with the reason; a file that cannot be moved for another reason stops the
//     operation with an error dialog naming it and the reason ("Cannot move 'PATH' to the
//     trash: REASON").
// The lock is released when it returns. An empty list asks nothing.
CheckedTrashOutcome MoveCheckedToTrash(const QList<TrashRequest> &requests, const TrashMove &move,
                                       const std::function<void()> &yield);

// --- What every action of a window on files shares (the deletions, the duplicate window's
// replacement of marked files with links)

class ActionLock;

// The words of one kind of window action where it waits for the lock of actions or cannot act.
struct WindowActionWords
{
    QString title;        // the messages' title: "Delete Selected"
    QString cancelDoes;   // what Cancel does while another process acts: "move nothing"
    QString nothingDone;  // said when the lock cannot be used at all: "No file was moved to the trash"
    QString doneNothing;  // said when another action of this program is at work: "nothing was moved"
};

// One window action on files at work in this program, from its question's Yes to its end.
// While one waits for the lock in its message box, another window may begin one: that one is
// not alone, and does nothing.
class WindowActing
{
public:
    WindowActing() : m_alone(s_count++ == 0) {}
    ~WindowActing() { --s_count; }
    WindowActing(const WindowActing &) = delete;
    WindowActing &operator=(const WindowActing &) = delete;
    bool alone() const { return m_alone; }

private:
    static inline int s_count = 0;
    bool m_alone;
};

// Takes the per-user lock of actions for the window action `acting` (after its question). An
// action that is not alone is told so ("Another action on files is at work: nothing was moved.
// Try again once it has ended."), and may do nothing; while another process holds the lock, a
// message says so and offers Retry and Cancel (the box has its own event loop: the windows are
// not frozen), and Cancel does nothing; a lock that cannot be used is shown ("No file was moved
// to the trash: REASON"). Gives true when the lock is held.
bool TakeWindowActionLock(const WindowActing &acting, ActionLock &lock, const WindowActionWords &words);

// The message that names the files skipped: "1 file was not moved to the trash:" or "N files
// were not moved to the trash:", then one line per file, "PATH: REASON" (the first 20, then
// "... and N more"). Empty for none.
QString SkippedFilesText(const QList<TrashSkip> &skipped);

// Shows that message (Ok, a warning) when any file was skipped.
void ShowSkippedFiles(const QList<TrashSkip> &skipped);

// The same message for another action: `one` heads it for one file ("1 file was not moved to
// the trash:"), `many` (its %1 the number in the locale's form) for several.
QString SkippedFilesText(const QList<TrashSkip> &skipped, const QString &one, const QString &many);

// Whether the file at `path` is gone: nothing stands there any more, or something other than a
// regular file does (the walks list regular files only). A path that cannot be looked at for
// another reason (a folder on the way that cannot be searched) is not gone.
bool IsGone(const QByteArray &path);

} // namespace tf
