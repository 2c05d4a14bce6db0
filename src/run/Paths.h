// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace tf {

// The path separator of this platform.
inline constexpr QChar Sep = QLatin1Char('/');

// The text up to and including its last '/'; empty when it holds none.
QString FolderPart(const QString &text);
// The text after its last '/'; the whole text when it holds none.
QString NamePart(const QString &text);
// The text after its last '.'; the whole text when it holds none.
QString ExtensionPart(const QString &text);
// Takes the first token off the front of `text` (trimmed of blanks); `text` loses the token
// and the delimiter and is trimmed too. An empty delimiter means ",".
QString NextToken(QString &text, const QString &delimiter);
// The text before its first NUL (unless the NUL is its first character), without trailing blanks.
QString TrimAtNul(const QString &text);
// A path's display form: every component exactly as stored, runs of '/' folded into one,
// no trailing '/' except for the root itself.
QString DisplayPath(const QString &path);

} // namespace tf
