// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QMenu>
#include <QString>
#include <functional>

class QAbstractItemView;

namespace tf {

// The right-click menu on a file of a results window: Open (the desktop's default application),
// Open Containing Folder and Copy Path (the text shown, to the clipboard); a window may add its
// own actions (the duplicate window's Mark/Unmark). The menu asks the window which file is
// current (`current`): with none, its file actions are disabled. The menu ("fileMenu", a child
// of the view) and its actions carry object names ("openAction", "openFolderAction",
// "copyPathAction") so that tests can trigger them.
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

private:
    std::function<File()> m_current;
    QAction *m_openAction = nullptr;
    QAction *m_openFolderAction = nullptr;
    QAction *m_copyPathAction = nullptr;
};

} // namespace tf
