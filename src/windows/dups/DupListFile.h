// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ListFileWriter.h"
#include "results/ResultTexts.h"

#include <QByteArray>

namespace tf {

class DupResults;

// The text of the duplicate window's list file: the list of the result set the window shows
// (DupListText of RunResults: every group listed now, in the order of the parts).
QByteArray DupListText(const DupResults &results);

} // namespace tf
