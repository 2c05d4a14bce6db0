// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/Paths.h"

namespace tf {

namespace {

// Cuts paths and delimited lists into parts by plain text search, without touching the file
// system. Trimming removes only the space character. NextToken alone changes its argument, so a
// list is read by calling it repeatedly on one string.
QString trimBlanks(const QString &s, bool leading, bool trailing)
{
    qsizetype b = 0, e = s.size();
    if (leading)
        while (b < e && s[b] == QLatin1Char(' '))
            ++b;
    if (trailing)
        while (e > b && s[e - 1] == QLatin1Char(' '))
            --e;
    return s.mid(b, e - b);
}

} // namespace

QString FolderPart(const QString &text)
{
    const qsizetype p = text.lastIndexOf(Sep);
    return p < 0 ? QString() : text.left(p + 1);
}

QString NamePart(const QString &text)
{
    const qsizetype p = text.lastIndexOf(Sep);
    return p < 0 ? text : text.mid(p + 1);
}

QString ExtensionPart(const QString &text)
{
    const qsizetype p = text.lastIndexOf(QLatin1Char('.'));
    return p < 0 ? text : text.mid(p + 1);
}

QString NextToken(QString &text, const QString &delimiter)
{
    const QString delim = delimiter.isEmpty() ? QStringLiteral(",") : delimiter;
    text = trimBlanks(text, true, true);
    const qsizetype p = text.indexOf(delim);
    if (p < 0) {
        QString token = text;
        text.clear();
        return token;
    }
    QString token = trimBlanks(text.left(p), true, true);
    // From "a, b,,c" the first call returns "a" and leaves "b,,c". Adjacent delimiters give an
    // empty token, so an empty token does not mean the list has ended.
    text = trimBlanks(text.mid(p + delim.size()), true, true);
    return token;
}

QString TrimAtNul(const QString &text)
{
    const qsizetype p = text.indexOf(QChar(0));
    // A zero character at index 0 counts like none: the text is not cut there.
    if (p < 1)
        return trimBlanks(text, false, true);
    return trimBlanks(text.left(p), false, true);
}

QString DisplayPath(const QString &path)
{
    QString out;
    out.reserve(path.size());
    for (QChar c : path) {
        if (c == Sep && !out.isEmpty() && out.back() == Sep)
            continue;
        out += c;
    }
    // A lone separator stays, so the root does not turn into empty text.
    if (out.size() > 1 && out.back() == Sep)
        out.chop(1);
    return out;
}

} // namespace tf
