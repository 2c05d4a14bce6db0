// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace tf {
class RunResults;
}

namespace tf::cli {

// Paths in twinfold-scan's JSON. A path is a JSON string of its text (QFile::decodeName of its
// bytes), so the document is always valid UTF-8. When that text does not give the exact bytes
// back (a name that is not valid UTF-8), the exact form stands beside it: the key with "Bytes"
// added holds the bytes in base64 (RFC 4648, with padding).

// True when the text of `path` encodes back to exactly `path`.
bool TextIsExact(const QByteArray &path);

// object[key] = the text; object[key + "Bytes"] = base64 of the bytes, when the text is not
// exact.
void InsertPath(QJsonObject &object, const QString &key, const QByteArray &path);

// object[key] = the texts, in order; when any of them is not exact, object[key + "Bytes"] = an
// array of the same length: base64 of the bytes for such a path, null for the others.
void InsertPaths(QJsonObject &object, const QString &key, const QList<QByteArray> &paths);

// The JSON is made from the result data alone, never from a display text.

// The duplicate groups listed, in order: {size, complete, paths[, pathsBytes]}.
QJsonArray DuplicateGroupsJson(const RunResults &results);

// The zero-length files: {path[, pathBytes], type[, time]} (the time, UTC, when it was read).
QJsonArray ZeroLengthJson(const RunResults &results);

// The same-name groups listed: {name, paths[, pathsBytes]}.
QJsonArray SameNameGroupsJson(const RunResults &results);

} // namespace tf::cli
