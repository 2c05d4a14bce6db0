// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Trash.h"

#include "platform/Dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace tf {

namespace {

// Lists of this many files and more show the progress dialog; it appears only when the
// operation takes long.
constexpr int ProgressFrom = 2;

QString confirmationText(const QStringList &paths)
{
    if (paths.size() == 1)
        return QStringLiteral("Are you sure you want to move '%1' to the trash?")
            .arg(QFileInfo(paths.constFirst()).fileName());
    return QStringLiteral("Are you sure you want to move these %1 files to the trash?")
        .arg(QLocale().toString(qlonglong(paths.size())));
}

void showError(const QString &path, const QString &reason)
{
    Dialogs().message(QStringLiteral("Cannot move '%1' to the trash: %2").arg(path, reason),
                      QStringLiteral("Error Deleting File"), Buttons::Ok, Icon::Critical);
}

// Moves one file; gives an empty text on success and the reason otherwise.
QString moveOne(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (name.isEmpty() || ::lstat(name.constData(), &st) != 0)
        return name.isEmpty() ? QStringLiteral("The name is empty.") : qt_error_string(errno);
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
        return QStringLiteral("It is not a file.");
    QFile file(path);
    if (!file.moveToTrash())
        return file.errorString();
    const QString moved = file.fileName();
    if (!QFileInfo(moved).isAbsolute()) {
        // The trash folder was not usable and the file went to a folder of the current
        // directory instead: put it back where it was.
        std::rename(QFile::encodeName(moved).constData(), name.constData());
        return QStringLiteral("The trash folder cannot be used.");
    }
    return QString();
}

} // namespace

ShellResult DeleteToTrash(const QList<QByteArray> &paths)
{
    QStringList texts;
    for (const QByteArray &p : paths)
        texts.append(QFile::decodeName(p));
    return DeleteToTrash(texts);
}

ShellResult DeleteToTrash(const QStringList &paths)
{
    ShellResult result;
    if (paths.isEmpty())
        return result;
    if (Dialogs().message(confirmationText(paths), QStringLiteral("Confirm File Delete"),
                          Buttons::YesNo, Icon::Question) != Answer::Yes) {
        result.aborted = true;
        return result;
    }

    // The home trash lives in the generic data folder; without it the move would go astray.
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty() || !QDir().mkpath(dataHome)) {
        showError(paths.constFirst(),
                  QStringLiteral("The folder %1 cannot be created.").arg(dataHome));
        result.code = ShellFileNotMoved;
        return result;
    }

    const int n = int(paths.size());
    const bool withProgress = n >= ProgressFrom;
    if (withProgress)
        Dialogs().progressBegin(QStringLiteral("Moving files to the trash..."), n);
    QString failedPath, reason;
    for (int i = 0; i < n; ++i) {
        if (withProgress && !Dialogs().progressStep(i)) {
            result.aborted = true;
            break;
        }
        reason = moveOne(paths[i]);
        if (!reason.isEmpty()) {
            failedPath = paths[i];
            break;
        }
    }
    if (withProgress) {
        if (!result.aborted && reason.isEmpty())
            Dialogs().progressStep(n);
        Dialogs().progressEnd();
    }
    if (!reason.isEmpty()) {
        showError(failedPath, reason);
        result.code = ShellFileNotMoved;
    }
    return result;
}

} // namespace tf
