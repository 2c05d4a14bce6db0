// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

namespace tf::dups {

// Window placement for the duplicate window and its dialog, in twips as the rest of the
// program places windows. Kept here until the program-wide placement helpers are in.

// Twips per pixel of the screen that shows the widget (1440 / logical dpi).
double TwipsPerPixelX(const QWidget *w);
double TwipsPerPixelY(const QWidget *w);
// VB integer division: both operands rounded half to even, the quotient cut toward zero.
long long TwipDiv(double a, double b);
// Places the window in the middle of its screen.
void CentreOnScreen(QWidget *window);
// Places the window in the middle of `owner`.
void CentreOver(QWidget *window, const QWidget *owner);

} // namespace tf::dups
