// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace tf {

// File names and paths are bytes; where the program holds one as text (an argument, a target
// line, a name the same-name analysis compares), the text is its lossless form:
//
//   LosslessText(bytes) decodes valid UTF-8 as UTF-8, and each byte of a sequence that is not
//   valid UTF-8 (a stray byte, an overlong form, an encoded surrogate, a code point beyond
//   U+10FFFF, a sequence cut short) as one code unit U+DC80..U+DCFF: a lone low surrogate,
//   which no decoded valid UTF-8 holds (the "surrogateescape" of Python's file names).
//   LosslessBytes(text) encodes as UTF-8 and turns each such lone surrogate back into its byte.
//
// So LosslessBytes(LosslessText(b)) == b for every b, and two byte strings never share a text.
// For valid UTF-8 the text is the one QFile::decodeName gives, with one exception: decodeName
// drops a leading byte order mark, LosslessText keeps it. A text that holds no such lone
// surrogate encodes exactly as QFile::encodeName encodes it. What is shown to the user stays
// QFile::decodeName of the bytes (ShownText): a lone surrogate has no picture.
QString LosslessText(QByteArrayView bytes);
QByteArray LosslessBytes(QStringView text);
// Whether the text holds a byte that is not valid UTF-8 (one of those lone surrogates).
bool HoldsRawBytes(QStringView text);
// The text as shown: QFile::decodeName of its bytes (a byte that is not UTF-8 shows as U+FFFD).
QString ShownText(QStringView text);
// The text in upper case (QString::toUpper), its raw bytes kept as they are (toUpper itself
// would make each of them U+FFFD).
QString UpperLossless(const QString &text);

// The program's arguments after its name, argv[1] to argv[argc - 1], each LosslessText of its
// bytes. Read from argv after the QCoreApplication is made, so that the options Qt takes for
// itself are gone.
QStringList LosslessArguments(int argc, const char *const *argv);

// A path text made absolute (a relative one against the current folder, read as bytes) and
// clean (QDir::cleanPath: no "." or ".." parts, no doubled '/'), a trailing '/' kept.
QString AbsolutePathText(const QString &path);
// Whether the path text names a folder (following links, as QFileInfo::isDir does).
bool IsFolderText(const QString &path);

} // namespace tf
