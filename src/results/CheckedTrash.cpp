// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/CheckedTrash.h"

#include "platform/ActionLock.h"
#include "platform/Dialogs.h"
#include "platform/FileAccess.h"
#include "platform/Trash.h"
#include "results/FileChecks.h"

#include <QFile>
#include <QLocale>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tf {

namespace {

// Lists of this many files and more show the progress dialog (it appears only when the
// operation takes long).
constexpr qsizetype ProgressFrom = 2;
// Files the message of skipped files names one by one.
constexpr qsizetype SkipsNamed = 20;

// This form serves messages only; every file operation below keeps to the path's bytes, since
// decoding need not be reversible.
QString shown(const QByteArray &path) { return QFile::decodeName(path); }

QString questionText(const QList<TrashRequest> &requests)
{
    if (requests.size() == 1) {
        // The name is what follows the last slash: in "/a/b.txt" that slash is at 2, so mid(3)
        // gives "b.txt". A bare name gives -1, so mid(0) keeps it whole.
        const QByteArray p = requests.constFirst().file.path.bytes();
        return QStringLiteral("Are you sure you want to move '%1' to the trash?")
            .arg(shown(p.mid(p.lastIndexOf('/') + 1)));
    }
    return QStringLiteral("Are you sure you want to move these %1 files to the trash?")
        .arg(QLocale().toString(qlonglong(requests.size())));
}

// Filled by position in the order of WindowActionWords: title, cancelDoes, nothingDone,
// doneNothing. The last three are put into longer sentences by TakeWindowActionLock, so they carry
// no full stop.
const WindowActionWords DeletionWords{
    QStringLiteral("Delete Selected"),
    QStringLiteral("move nothing"),
    QStringLiteral("No file was moved to the trash"),
    QStringLiteral("nothing was moved"),
};

} // namespace

CheckedTrashOutcome MoveCheckedToTrash(const QList<TrashRequest> &requests, const TrashMove &move,
                                       const std::function<void()> &yield)
{
    CheckedTrashOutcome outcome;
    // Sized before the first return, so a caller can index it by request even when nothing was
    // moved.
    outcome.moved.assign(size_t(requests.size()), false);
    if (requests.isEmpty())
        return outcome;
    if (Dialogs().message(questionText(requests), QStringLiteral("Confirm File Delete"),
                          Buttons::YesNo, Icon::Question) != Answer::Yes) {
        outcome.declined = true;
        return outcome;
    }
    // Counted only after the Yes and held until the return. It is declared before the lock, so on
    // leaving the lock is destroyed first and only then does the count fall. The count is a plain
    // int, so these objects must all live on one thread.
    const WindowActing acting;
    ActionLock lock;
    if (!TakeWindowActionLock(acting, lock, DeletionWords)) {
        // Set for every way the lock is not obtained, so it also covers another action at work and
        // a lock that cannot be used, not just Cancel.
        outcome.declined = true;
        return outcome;
    }

    const qsizetype n = requests.size();
    const bool withProgress = n >= ProgressFrom;
    if (withProgress)
        Dialogs().progressBegin(QStringLiteral("Moving files to the trash..."), int(n));
    for (qsizetype i = 0; i < n; ++i) {
        // The step is the number of files already dealt with. Cancel seen at i = 2 of 5 leaves
        // files 2 to 4 untouched, while files 0 and 1 keep their results.
        if (withProgress && !Dialogs().progressStep(int(i))) {
            outcome.stopped = true;
            break;
        }
        if (yield)
            yield();
        const TrashRequest &r = requests[i];
        // Made anew for each file, so its destructor closes the held folder on every way out of
        // the round, continue and break included.
        ReachedFile reached;
        QString why = ReachAsCompared(r.file, reached);
        if (!why.isEmpty()) {
            // The path comes from the request because a reach that failed early has not filled in
            // the path of `reached`.
            outcome.skipped.append({r.file.path.bytes(), why});
            continue;
        }
        // A refusal by the last check and a failed move both come back as text in `why`. This
        // variable, written by the lambda through its reference, tells them apart afterwards: a
        // refusal skips one file, a failure ends the loop.
        QString refused;
        const auto lastCheck = [&]() {
            refused = StillAsCompared(reached, r.file);
            // The request's own check runs only when the file itself passed, so a changed file is
            // reported with that reason first.
            if (refused.isEmpty() && r.alsoCheck)
                refused = r.alsoCheck();
            return refused;
        };
        why = move ? move(reached.folder(), reached.name(), reached.path(), lastCheck)
                   : MoveToTrashAt(reached.folder(), reached.name(), reached.path(), lastCheck);
        if (why.isEmpty()) {
            outcome.moved[size_t(i)] = true;
        } else if (!refused.isEmpty()) {
            outcome.skipped.append({reached.path(), refused});
        } else {
            // Both values go into one arg call, so a "%2" inside a file name is not taken for the
            // place of the reason.
            Dialogs().message(QStringLiteral("Cannot move '%1' to the trash: %2").arg(shown(reached.path()), why),
                              QStringLiteral("Error Deleting File"), Buttons::Ok, Icon::Critical);
            // The files after this one appear neither as moved nor as skipped; only this flag
            // tells why they stayed.
            outcome.failed = true;
            break;
        }
    }
    if (withProgress) {
        // The loop reports at most n - 1, so this step completes the count. Its answer is ignored
        // because no file is left to stop.
        if (!outcome.stopped && !outcome.failed)
            Dialogs().progressStep(int(n));
        Dialogs().progressEnd();
    }
    return outcome;
}

bool TakeWindowActionLock(const WindowActing &acting, ActionLock &lock, const WindowActionWords &words)
{
    // Tested before the lock is touched: the other action may itself be waiting in its Retry box,
    // whose event loop let this one start.
    if (!acting.alone()) {
        Dialogs().message(QStringLiteral("Another action on files is at work: %1. Try again once it has ended.")
                              .arg(words.doneNothing),
                          words.title, Buttons::Ok, Icon::Information);
        return false;
    }
    for (;;) {
        switch (lock.take(false)) {
        case ActionLock::Outcome::Taken:
            return true;
        case ActionLock::Outcome::Busy:
            if (Dialogs().message(
                    QStringLiteral("Another program is acting on files now (another Twinfold, or "
                                   "twinfold-scan with --trash, --link or --reflink). Twinfold waits until it "
                                   "is done: click Retry once it has ended, or Cancel to %1.")
                        .arg(words.cancelDoes),
                    words.title, Buttons::RetryCancel, Icon::Information)
                != Answer::Retry)
                return false;
            // Leaves only the switch, so Retry goes round the endless loop and tries the lock
            // again. The other outcomes all return.
            break;
        case ActionLock::Outcome::Failed:
            Dialogs().message(QStringLiteral("%1: %2").arg(words.nothingDone, lock.error()), words.title,
                              Buttons::Ok, Icon::Warning);
            return false;
        }
    }
}

QString SkippedFilesText(const QList<TrashSkip> &skipped)
{
    return SkippedFilesText(skipped, QStringLiteral("1 file was not moved to the trash:"),
                            QStringLiteral("%1 files were not moved to the trash:"));
}

QString SkippedFilesText(const QList<TrashSkip> &skipped, const QString &one, const QString &many)
{
    if (skipped.isEmpty())
        return QString();
    // The number is put in before any path is appended, so a "%1" in a file name stays as it is.
    // `one` is used unchanged.
    QString text = skipped.size() == 1 ? one : many.arg(QLocale().toString(qlonglong(skipped.size())));
    for (qsizetype i = 0; i < skipped.size() && i < SkipsNamed; ++i)
        text += QLatin1Char('\n') + shown(skipped[i].path) + QStringLiteral(": ") + skipped[i].reason;
    // With 23 files skipped, 20 are named and "... and 3 more" follows; with exactly 20 there is
    // no such line.
    if (skipped.size() > SkipsNamed)
        text += QStringLiteral("\n... and %1 more").arg(QLocale().toString(qlonglong(skipped.size() - SkipsNamed)));
    return text;
}

void ShowSkippedFiles(const QList<TrashSkip> &skipped)
{
    if (!skipped.isEmpty())
        Dialogs().message(SkippedFilesText(skipped), QStringLiteral("Delete Selected"), Buttons::Ok,
                          Icon::Warning);
}

bool IsGone(const QByteArray &path)
{
    if (path.isEmpty())
        return true;
    QByteArray name;
    const int fd = OpenParentFolder(path, &name);
    if (fd == -1)
        return errno == ENOENT || errno == ENOTDIR;
    struct stat st;
    // A link is looked at itself, not followed, so a link now standing at the path counts as gone
    // even if it leads to a regular file.
    const int r = ::fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW);
    // Kept at once, since close may overwrite errno. It is read only when fstatat failed.
    const int err = errno;
    // AT_FDCWD stands for the current folder and is no open descriptor, so there is nothing to
    // close.
    if (fd != AT_FDCWD)
        ::close(fd);
    if (r != 0)
        return err == ENOENT || err == ENOTDIR;
    return !S_ISREG(st.st_mode);
}

} // namespace tf
