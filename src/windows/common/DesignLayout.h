// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPalette>

class QFrame;
class QWidget;

namespace tf {

// Puts a control at its design place, given in twips. A label or check box whose font needs
// more height than the design gives grows about the same middle line; one whose caption needs
// more width grows as GrowToCaption says.
void PlaceAtTwips(QWidget *w, int left, int top, int width, int height);

// Widens a check box, option button or one-line label whose caption is wider than the room the
// control leaves for it in this font (the design sizes were measured with other fonts), by what
// is missing: from its left edge, a right-aligned label from its right edge, a centred one on
// both sides. Gives the pixels added.
int GrowToCaption(QWidget *w);

// A one-pixel line across a panel at `top` twips, `width` twips long, in a palette colour.
QFrame *AddSeparatorLine(QWidget *parent, int top, int width, QPalette::ColorRole role);

} // namespace tf
