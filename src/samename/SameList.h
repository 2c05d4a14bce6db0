// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The same-name list text is made from the run's results (SameListText).
#include "results/ResultTexts.h"
