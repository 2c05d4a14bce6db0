// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace tf {

// Whether anything stands at exactly this path: a file of any kind, hidden or not, a folder,
// or a symbolic link (dangling ones included; links are not followed).
bool PathExists(const QString &path);

} // namespace tf
