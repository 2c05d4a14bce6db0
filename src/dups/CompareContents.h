// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>

namespace tf {

class ProgressHost;

// The block size in which file contents are compared.
inline constexpr qint64 CompareBlockSize = 32768;

// Whether two files hold exactly the same bytes: true only when both open, both have the same
// present length and both are read to the end with every byte equal. Reads both files in step,
// block by block, and stops at the first block that differs. `yield` runs before each block
// and once more before equal contents are reported; it does not look at the run state.
// Every handle opened here is closed before it returns.
bool CompareContents(const QString &first, const QString &second,
                     const std::function<void()> &yield);
bool CompareContents(const QString &first, const QString &second, ProgressHost &host);

} // namespace tf
