// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/dups/DupListFile.h"

#include "windows/dups/DupResults.h"

namespace tf {

// Forwards the window's result set to the overload taking RunResults itself.
QByteArray DupListText(const DupResults &results)
{
    return DupListText(results.data());
}

} // namespace tf
