// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

namespace tf {

// Places a window (by its frame) in the middle of its whole screen. A window larger than the
// screen gets a negative top or left.
void CentreOnScreen(QWidget *window);
// Places a window (by its frame) in the middle of another window's frame.
void CentreOver(QWidget *window, QWidget *owner);

// (outer - inner) \ 2: the difference rounded to a whole number, halves to the even
// neighbour, then halved with the quotient cut toward zero.
int CentredOffset(double outer, double inner);

} // namespace tf
