// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Wildcard.h"

namespace tf {

namespace {

// Decides whether a name fits a wildcard spec, folding case one QChar at a time. A spec passes
// through the shortcuts and the rule for a final dot before the general matcher sees it. A name
// passes a list on the first spec that fits, so an empty list matches nothing.
bool same(QChar a, QChar b)
{
    return a == b || a.toCaseFolded() == b.toCaseFolded();
}

// Plain glob of '*' and '?', case folded, iterative with one backtrack point.
bool glob(QStringView p, QStringView s)
{
    qsizetype pi = 0, si = 0, star = -1, mark = 0;
    while (si < s.size()) {
        if (pi < p.size() && p[pi] == QLatin1Char('*')) {
            star = pi++;
            mark = si;
        } else if (pi < p.size() && (p[pi] == QLatin1Char('?') || same(p[pi], s[si]))) {
            ++pi;
            ++si;
        } else if (star >= 0) {
            // The last star takes one more character and the rest is tried again: "*ab" on "aab"
            // fails at the second "a", restarts at index 1 and matches. Earlier stars need no
            // retry.
            pi = star + 1;
            si = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == QLatin1Char('*'))
        ++pi;
    return pi == p.size();
}

} // namespace

bool WildcardMatch(const QString &pattern, const QString &name)
{
    if (pattern.isEmpty())
        return false;
    if (pattern == QLatin1String("*") || pattern == QLatin1String("*.*"))
        return true;
    QStringView p(pattern);
    if (p.endsWith(QLatin1Char('.'))) {
        // "name." and "*." stand for names without an extension
        while (p.endsWith(QLatin1Char('.')))
            p.chop(1);
        return !name.contains(QLatin1Char('.')) && glob(p, name);
    }
    if (glob(p, name))
        return true;
    // "read.*" matches "read" here, by dropping the last two characters.
    if (p.endsWith(QLatin1String(".*")) && !name.contains(QLatin1Char('.')))
        return glob(p.chopped(2), name);
    return false;
}

QStringList SplitSpecs(const QString &specs)
{
    QStringList out = specs.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    return out;
}

bool MatchesAny(const QStringList &specs, const QString &name)
{
    for (const QString &s : specs)
        if (WildcardMatch(s, name))
            return true;
    return false;
}

} // namespace tf
