// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPalette>

class QFrame;
class QWidget;

namespace tf {

// Puts a control at its design place, given in twips. A label or check box whose font needs
// more height than the design gives grows about the same middle line.
void PlaceAtTwips(QWidget *w, int left, int top, int width, int height);

// A one-pixel line across a panel at `top` twips, `width` twips long, in a palette colour.
QFrame *AddSeparatorLine(QWidget *parent, int top, int width, QPalette::ColorRole role);

} // namespace tf
