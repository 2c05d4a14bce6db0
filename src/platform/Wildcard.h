// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace tf {

// Wildcard matching by the long-name rules, without regard to case: '*' is any run of
// characters (also none), '?' is one character, "*.*" matches every name, a trailing ".*"
// also matches a name without a dot, and a pattern ending in '.' such as "*." matches names
// without an extension. Any other dot is a literal dot.
bool WildcardMatch(const QString &pattern, const QString &name);

// A spec list split at ';' (empty specs dropped).
QStringList SplitSpecs(const QString &specs);

// True when the name matches any of the specs.
bool MatchesAny(const QStringList &specs, const QString &name);

} // namespace tf
