// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The controls of a window, found as an assistive tool finds them: by their object names (each
// window's header lists its own). A name that no control of that type carries under the window
// ends the test program with the name, rather than a null pointer further on.

#include "windows/common/FileMenu.h"
#include "windows/dups/DupFrm.h"
#include "windows/dups/SmartDelFrm.h"
#include "windows/tree/TreeControl.h"

#include <QAction>
#include <QObject>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QtGlobal>

namespace tf::test {

template <class T>
T *Control(const QObject &window, const QString &name)
{
    T *control = window.findChild<T *>(name);
    if (!control)
        qFatal("no control named \"%s\" of the type asked for under \"%s\"", qPrintable(name),
               qPrintable(window.objectName()));
    return control;
}

// A control numbered among its like ("partTree" and 0 give "partTree0").
template <class T>
T *Control(const QObject &window, const char *name, int index)
{
    return Control<T>(window, QLatin1String(name) + QString::number(index));
}

// The most asked for: a push button.
inline QPushButton *Button(const QObject &window, const QString &name)
{
    return Control<QPushButton>(window, name);
}

// The duplicate window's tree of part `part` (0 to 3), its option button ("Part 1" to
// "Part 4") and its right-click menu.
inline TreeControl *PartTree(const DupFrm &w, int part)
{
    return Control<TreeControl>(w, "partTree", part);
}
inline QRadioButton *PartButton(const DupFrm &w, int part)
{
    return Control<QRadioButton>(w, "partButton", part);
}
inline FileMenu *PartMenu(const DupFrm &w, int part)
{
    return Control<FileMenu>(*PartTree(w, part), QStringLiteral("fileMenu"));
}
// An action of that menu ("markAction", "replaceWithLinksAction"), the menu prepared as for
// showing it (its actions enabled or not as they would be).
inline QAction *PartMenuAction(const DupFrm &w, int part, const QString &name)
{
    FileMenu *menu = PartMenu(w, part);
    menu->prepare();
    return Control<QAction>(*menu, name);
}

// The Smart Delete dialog's option buttons: the folders to treat (0 skip closed ones, 1 all)
// and the file to keep (0 the newest, 1 the oldest, 2 the one in the first-listed target).
inline QRadioButton *FolderOption(const SmartDelFrm &d, int option)
{
    static const char *const names[] = {"skipClosedFoldersButton", "processAllFoldersButton"};
    return Control<QRadioButton>(d, QLatin1String(names[option]));
}
inline QRadioButton *KeepOption(const SmartDelFrm &d, int option)
{
    static const char *const names[] = {"keepNewestButton", "keepOldestButton", "keepFirstTargetButton"};
    return Control<QRadioButton>(d, QLatin1String(names[option]));
}

} // namespace tf::test
