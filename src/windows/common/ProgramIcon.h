// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QString>

namespace tf {

// The name of the program's icon in an icon theme and of its desktop entry (twinfold.desktop).
inline const QString ProgramIconName = QStringLiteral("twinfold");

// The program's icon: the icon theme's "twinfold" where the theme (or hicolor below it, where
// the install puts the program's own) has one, so a theme may restyle it; otherwise the
// built-in pictures of the same icon (16 to 256 pixels), so a window never goes without one.
QIcon ProgramIcon();

// Makes the program known to the desktop: ProgramIcon() becomes the icon of every window (a
// window manager's task bar and switcher read it, _NET_WM_ICON on X11), and the desktop entry
// is named (the Wayland app id, X11's desktop-file hint). Called once, after the application
// object exists.
void SetDesktopIdentity();

} // namespace tf
