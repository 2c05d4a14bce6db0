// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QMenu>
#include <QString>
#include <functional>

class QAbstractItemView;
class QUrl;

namespace tf {

// The right-click menu on a file of a results window: Open (the desktop's default application),
// Open Containing Folder and Copy Path (the text shown, to the clipboard); a window may add its
// own actions (the duplicate window's Mark/Unmark). The menu asks the window which file is
// current (`current`): with none, its file actions are disabled. The menu ("fileMenu", a child
// of the view) and its actions carry object names ("openAction", "openFolderAction",
// "copyPathAction") so that tests can trigger them.
//
// It opens on a right-click (about the row clicked: a row of a selection of several keeps the
// selection, any other row becomes the selection) and from the keyboard, by the Menu key and by
// Shift+F10 alike (about the current row, at its place). When Open or Open Containing Folder
// opens nothing, a message says why and offers to copy the path to the clipboard instead.
class FileMenu : public QMenu
{
    Q_OBJECT

public:
    struct File
    {
        QByteArray path; // exact bytes; empty: no file is current
        QString shown;   // the text the window shows for it
    };

    FileMenu(QAbstractItemView *view, std::function<File()> current);

    // Runs before the menu shows: the actions follow the current file. Windows that add actions
    // set their state here too.
    std::function<void()> onPrepare;
    void prepare();
    // Shows the menu about the current row, beside it (as the Menu key and Shift+F10 do).
    void popupAtCurrentRow();

    // What opens a file or a folder (its exact path bytes) in the desktop's program for it:
    // gives an empty text once the path was handed to a program, else why nothing opened, in
    // words that follow "could not open PATH: ". OpenWithDesktop is the program's own;
    // tests put another here (an empty function puts OpenWithDesktop back).
    using Launcher = std::function<QString(const QByteArray &path)>;
    static void setLauncher(Launcher launcher);
    // QDesktopServices::openUrl (the desktop's launcher, xdg-open) with a file URL of the exact
    // bytes: a path that is gone, no launcher and a launcher that cannot be started each give
    // their reason.
    static QString OpenWithDesktop(const QByteArray &path);
    // The file URL of a path's exact bytes (percent-encoded, so that a name that is not UTF-8
    // reaches the launcher as it is).
    static QUrl UrlOfPath(const QByteArray &path);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Opens `path` (`shown` its display form, `what` "the file" or "the folder"); says why when
    // nothing opened, and copies `shown` to the clipboard when the user wants that instead.
    void open(const QByteArray &path, const QString &shown, const QString &title, const QString &what);

    QAbstractItemView *m_view;
    std::function<File()> m_current;
    QAction *m_openAction = nullptr;
    QAction *m_openFolderAction = nullptr;
    QAction *m_copyPathAction = nullptr;
};

} // namespace tf
