// SPDX-License-Identifier: GPL-3.0-or-later
#include "dups/DupListFile.h"

#include "dups/DupResults.h"

namespace tf {

// Hands the window's result set to the RunResults overload, which forms the text.
QByteArray DupListText(const DupResults &results)
{
    return DupListText(results.data());
}

} // namespace tf
