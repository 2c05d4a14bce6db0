// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>

namespace tf {

// Design places and sizes of the windows are in twips (1/1440 inch); these turn them into
// pixels of the primary screen: twips per pixel = 1440 / its logical dpi (15 at 96 dpi).
double TwipsPerPixel();
int TwipsToPixels(int twips);
double PixelsToTwips(int pixels);
// A rectangle given in twips (left, top, width, height), in pixels.
QRect TwipsRect(int left, int top, int width, int height);

} // namespace tf
