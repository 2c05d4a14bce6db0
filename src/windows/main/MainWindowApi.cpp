// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/main/MainWindowApi.h"

#include "windows/dups/DupWindows.h"
#include "windows/zerolen/ZeroWindows.h"

namespace tf {

// Default lookups that forward to each results window's own module, so an implementer overrides
// them only to supply others.
QWidget *MainWindowApi::zeroLengthWindow()
{
    return zerolen::Window();
}

QWidget *MainWindowApi::duplicateWindow()
{
    return dups::Window();
}

} // namespace tf
