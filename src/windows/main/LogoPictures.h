// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPixmap>
#include <QSize>

namespace tf {

// The program's own pictures, drawn in code: two overlapping pages, the right one folding
// over the left one.

inline constexpr int LogoFrameCount = 33;

// The static program logo: both pages open, with the program's name.
QPixmap ProgramLogoPicture(const QSize &size);
// The maker's emblem on the main screen.
QPixmap VantorLogoPicture(const QSize &size);
// Animation frame 1 to LogoFrameCount: frame k shows the right page folded k/33 of the way.
QPixmap LogoFramePicture(int frame, const QSize &size);

} // namespace tf
