// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace tf {
class DupResults;
class TreeModel;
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

// The exact bytes of the file a tree node names: the path it carries, or its text encoded when
// it carries none.
QByteArray NodePath(const TreeModel &tree, int pos);

// The duplicate groups of every part, in order: {size, complete, paths[, pathsBytes]}. `sizes`
// gives a group's file size by its key (-1 when unknown).
QJsonArray DuplicateGroupsJson(const DupResults &results, const QHash<QString, qint64> &sizes);

// The same-name groups: {name, paths[, pathsBytes]}.
QJsonArray SameNameGroupsJson(const TreeModel &tree);

} // namespace tf::cli
