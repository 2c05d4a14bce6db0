// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/common/Twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace tf {

// Converts between twips and pixels by one ratio, read afresh from the primary screen on each
// call, with 96 dpi standing in when no usable value exists.
double TwipsPerPixel()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    return 1440.0 / (dpi > 0 ? dpi : 96.0);
}

int TwipsToPixels(int twips)
{
    // Halves round away from zero: at 120 dpi (12 twips per pixel) 6 twips give 1 and -6 give -1.
    return int(std::lround(double(twips) / TwipsPerPixel()));
}

double PixelsToTwips(int pixels)
{
    return double(pixels) * TwipsPerPixel();
}

QRect TwipsRect(int left, int top, int width, int height)
{
    return QRect(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width),
                 TwipsToPixels(height));
}

} // namespace tf
