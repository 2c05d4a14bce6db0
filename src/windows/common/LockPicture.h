// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>

namespace tf {

// The 16 by 16 lock, drawn by the program, that marks what is kept: a reference line of the
// target list and a file of a reference target in the duplicate window.
QIcon LockPicture();

} // namespace tf
