// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QWidget;

namespace tf {

// Gives the window the size it last had under this key (from the settings file, no larger than
// the screen's available area), and from now on remembers it: the size it is given while it is
// shown, neither minimised, maximised nor full-screen, is written to the settings file when the
// window is hidden or destroyed. Called once, in the window's constructor, before it is placed.
void RememberWindowSize(QWidget *window, const QString &key);

} // namespace tf
