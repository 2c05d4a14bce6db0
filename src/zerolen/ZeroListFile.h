// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The zero-length list text is made from the run's results (ZeroListText).
#include "platform/ListFileWriter.h"
#include "results/ResultTexts.h"
