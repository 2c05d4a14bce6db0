// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/LosslessText.h"

#include "platform/FileAccess.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tf {

namespace {

// Converts between byte strings and UTF-16 text so that a path which is not valid UTF-8 survives
// the round trip, and builds path helpers on that pair. SequenceAt decides which bytes decode as
// characters; LosslessText stores each remaining byte as EscapeBase plus its value. IsEscape finds
// those units again, so LosslessBytes and UpperLossless can cut the text there and leave the runs
// between them to Qt. The folder helpers use the pair around their system calls.
constexpr char16_t EscapeBase = 0xDC00; // a byte b >= 0x80 not in valid UTF-8: EscapeBase + b

bool IsEscape(QStringView text, qsizetype k)
{
    const char16_t u = text[k].unicode();
    // A low surrogate after a high one is half of a real character: U+1F480 is D83D DC80, and its
    // DC80 must not be read as byte 0x80.
    return u >= 0xDC80 && u <= 0xDCFF && (k == 0 || !QChar::isHighSurrogate(text[k - 1].unicode()));
}

bool Continuation(quint8 b) { return (b & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence at `at` (the Unicode standard's table of
// well-formed byte sequences), 0 when there is none.
qsizetype SequenceAt(const quint8 *p, qsizetype at, qsizetype n)
{
    const quint8 b = p[at];
    if (b < 0x80)
        return 1;
    const qsizetype left = n - at;
    // 0xC0 and 0xC1 could only begin overlong forms, so they fall through to the final 0, as do
    // stray continuation bytes and 0xF5 and above.
    if (b >= 0xC2 && b <= 0xDF)
        return left >= 2 && Continuation(p[at + 1]) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        // The length test comes first, so a sequence cut short by the end of the input is never
        // read past n.
        if (left < 3 || !Continuation(p[at + 2]))
            return 0;
        const quint8 c = p[at + 1];
        // After 0xE0 a second byte below 0xA0 would spell a value under 0x800, which has a shorter
        // form.
        const bool ok = b == 0xE0 ? (c >= 0xA0 && c <= 0xBF)
                        : b == 0xED ? (c >= 0x80 && c <= 0x9F) // no surrogates
                                    : Continuation(c);
        return ok ? 3 : 0;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        if (left < 4 || !Continuation(p[at + 2]) || !Continuation(p[at + 3]))
            return 0;
        const quint8 c = p[at + 1];
        const bool ok = b == 0xF0 ? (c >= 0x90 && c <= 0xBF)
                        : b == 0xF4 ? (c >= 0x80 && c <= 0x8F) // no code point past U+10FFFF
                                    : Continuation(c);
        return ok ? 4 : 0;
    }
    return 0;
}

} // namespace

QString LosslessText(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const quint8 *>(bytes.data());
    const qsizetype n = bytes.size();
    QString out(n, Qt::Uninitialized); // never more units than bytes
    char16_t *o = reinterpret_cast<char16_t *>(out.data());
    qsizetype w = 0;
    for (qsizetype at = 0; at < n;) {
        const qsizetype len = SequenceAt(p, at, n);
        char32_t c;
        switch (len) {
        case 0:
            // Only one byte is consumed, and the next is judged afresh: E2 82 41 becomes U+DCE2,
            // U+DC82 and 'A'.
            o[w++] = char16_t(EscapeBase + p[at]);
            ++at;
            continue;
        case 1: c = p[at]; break;
        // C3 A9 gives 3 << 6 | 0x29 = 0xE9.
        case 2: c = char32_t(p[at] & 0x1F) << 6 | (p[at + 1] & 0x3F); break;
        case 3: c = char32_t(p[at] & 0x0F) << 12 | char32_t(p[at + 1] & 0x3F) << 6 | (p[at + 2] & 0x3F); break;
        default:
            c = char32_t(p[at] & 0x07) << 18 | char32_t(p[at + 1] & 0x3F) << 12
                | char32_t(p[at + 2] & 0x3F) << 6 | (p[at + 3] & 0x3F);
            break;
        }
        at += len;
        if (c >= 0x10000) {
            o[w++] = QChar::highSurrogate(c);
            o[w++] = QChar::lowSurrogate(c);
        } else {
            o[w++] = char16_t(c);
        }
    }
    out.truncate(w);
    return out;
}

bool HoldsRawBytes(QStringView text)
{
    for (qsizetype k = 0; k < text.size(); ++k)
        if (IsEscape(text, k))
            return true;
    return false;
}

QByteArray LosslessBytes(QStringView text)
{
    if (!HoldsRawBytes(text))
        return text.toUtf8();
    QByteArray out;
    // A UTF-16 unit needs at most three UTF-8 bytes; a surrogate pair needs four for its two
    // units.
    out.reserve(text.size() * 3);
    qsizetype from = 0;
    for (qsizetype k = 0; k < text.size(); ++k) {
        if (!IsEscape(text, k))
            continue;
        // The run is encoded without the escape, which toUtf8 would replace. The cut splits no
        // pair, since an escape never follows a high surrogate.
        out += text.sliced(from, k - from).toUtf8();
        out += char(text[k].unicode() - EscapeBase);
        from = k + 1;
    }
    out += text.sliced(from).toUtf8();
    return out;
}

QString ShownText(QStringView text)
{
    return QFile::decodeName(LosslessBytes(text));
}

QString UpperLossless(const QString &text)
{
    if (!HoldsRawBytes(text))
        return text.toUpper();
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    for (qsizetype k = 0; k < text.size(); ++k) {
        if (!IsEscape(text, k))
            continue;
        // Upper-casing can lengthen a run (ß becomes SS), so positions are counted in the input
        // only and the output is just appended to.
        out += QStringView(text).sliced(from, k - from).toString().toUpper();
        out += text[k];
        from = k + 1;
    }
    out += QStringView(text).sliced(from).toString().toUpper();
    return out;
}

QStringList LosslessArguments(int argc, const char *const *argv)
{
    QStringList out;
    for (int i = 1; i < argc; ++i)
        out.append(LosslessText(QByteArrayView(argv[i])));
    return out;
}

QString AbsolutePathText(const QString &path)
{
    QString full = path;
    if (!path.startsWith(QLatin1Char('/'))) {
        // The current folder as bytes: its text may not be UTF-8, and it may be longer than
        // PATH_MAX.
        QByteArray cwd(4096, Qt::Uninitialized);
        // ERANGE means the buffer is too small, so it doubles (4096, 8192 and so on) until the
        // path fits; any other error falls back to Qt's idea of the current folder.
        while (::getcwd(cwd.data(), size_t(cwd.size())) == nullptr) {
            if (errno != ERANGE)
                return QDir::cleanPath(QDir::currentPath() + QLatin1Char('/') + path);
            cwd.resize(cwd.size() * 2);
        }
        cwd.truncate(qsizetype(qstrlen(cwd.constData())));
        full = LosslessText(cwd);
        // An empty path and "." both mean the current folder itself, which then gets no trailing
        // slash.
        if (!path.isEmpty() && path != QLatin1String(".")) {
            if (!full.endsWith(QLatin1Char('/')))
                full += QLatin1Char('/');
            full += path;
        }
    }
    if (full == QLatin1String("/"))
        return full;
    QString clean = QDir::cleanPath(full);
    // cleanPath drops a trailing slash, so "/a/b/" gets its own back; a result of "/" already ends
    // in one and is not doubled.
    if (full.endsWith(QLatin1Char('/')) && !clean.endsWith(QLatin1Char('/')))
        clean += QLatin1Char('/');
    return clean;
}

bool IsFolderText(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QByteArray bytes = LosslessBytes(path);
    struct stat st;
    if (::stat(bytes.constData(), &st) == 0)
        return S_ISDIR(st.st_mode);
    // Any other failure, such as a missing entry or a denied search, counts as not a folder.
    if (errno != ENAMETOOLONG)
        return false;
    // Longer than PATH_MAX: looked at from its parent folder, reached folder by folder.
    QByteArray name;
    const int parent = OpenParentFolder(bytes, &name);
    // AT_FDCWD is itself negative but is a usable starting folder, so it must be told apart from a
    // failure.
    if (parent < 0 && parent != AT_FDCWD)
        return false;
    // An empty name stands for the opened folder itself; flags of 0 let a final link be followed,
    // as stat does above.
    const bool folder = ::fstatat(parent, name.isEmpty() ? "." : name.constData(), &st, 0) == 0
                        && S_ISDIR(st.st_mode);
    if (parent != AT_FDCWD)
        ::close(parent);
    return folder;
}

} // namespace tf
