// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/ScanActions.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <vector>

namespace tf {
class RunResults;
struct DupGroup;
struct SameGroup;
struct ZeroFile;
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

// A file time as ISO 8601 in UTC, to the second: "2024-05-01T12:30:05Z".
QString JsonTime(qint64 fileTime);

// One file: {path[, pathBytes], device, inode, mtime, keep}; keep is true for a file that is
// never touched (under a reference target or a keep folder).
QJsonObject FileJson(const FileRef &file, const KeepChoice &choice);

// The JSON's version of its own: a number that grows when a member changes its meaning or
// goes (new members leave it as it is).
inline constexpr int JsonFormat = 2;

// The duplicate groups listed, in order: {size, complete, files, paths[, pathsBytes]}; each
// file of a complete group also has "kept": whether the keep rule keeps it. A file with other
// names in the targets (hard links) also has "otherPaths" (and "otherPathsBytes" as "paths"
// has them), and its "keep" is true when any of its names is a keep file. The second form
// calls `each` with the groups one by one, in the same order.
QJsonArray DuplicateGroupsJson(const RunResults &results, const KeepChoice &choice = {});
QJsonObject DuplicateGroupJson(const DupGroup &group, const KeepChoice &choice);
void ForEachDuplicateGroupJson(const RunResults &results, const KeepChoice &choice,
                               const std::function<void(const QJsonObject &)> &each);

// The zero-length files: {path[, pathBytes], device, inode, type[, time, mtime]} (the time,
// UTC, when it was read; "time" to the millisecond, "mtime" to the second).
QJsonArray ZeroLengthJson(const RunResults &results);
QJsonObject ZeroFileJson(const ZeroFile &file);
void ForEachZeroLengthJson(const RunResults &results, const std::function<void(const QJsonObject &)> &each);

// The same-name groups listed: {name, files, paths[, pathsBytes]}.
QJsonArray SameNameGroupsJson(const RunResults &results, const KeepChoice &choice = {});
QJsonObject SameNameGroupJson(const SameGroup &group, const KeepChoice &choice);
void ForEachSameNameGroupJson(const RunResults &results, const KeepChoice &choice,
                              const std::function<void(const QJsonObject &)> &each);

// The counts of what the lists hold, every one of them (0 for an analysis that did not run):
// duplicateGroups, duplicateFiles, duplicateBytes, reclaimableBytes, zeroLengthFiles,
// sameNameGroups, sameNameFiles, and `errors`.
QJsonObject JsonTotals(const RunResults &results, qint64 errors);
// The analyses that ran, by the names of their lists: "duplicates", "zeroLength", "sameName".
QJsonArray JsonAnalyses(const RunResults &results);
// One line of --json-lines: the object in compact form, then LF.
QByteArray JsonLine(const QJsonObject &object);

// Writes a JSON object as it is made, with the very text QJsonDocument(object).toJson(
// QJsonDocument::Indented) gives for the whole: its members in the order QJsonObject keeps
// (keys sorted), four spaces a level. A member is a value, or an array whose elements are
// written one by one when the document is written, so that the whole array is never held.
// The text goes to `out` in pieces of about 64 KiB; once `out` gives false nothing more is
// written.
class JsonObjectWriter
{
public:
    using Elements = std::function<void(const std::function<void(const QJsonValue &)> &element)>;

    void add(const QString &key, const QJsonValue &value);
    void addArray(const QString &key, Elements elements);

    // Gives false when `out` refused a piece.
    bool write(const std::function<bool(const QByteArray &)> &out) const;

private:
    struct Member {
        QString key;
        QJsonValue value;
        Elements elements; // set for an array written element by element
    };
    std::vector<Member> m_members;
};

// The text of a value as QJsonDocument writes it `depth` levels in (indented, without a line
// end after it).
QByteArray JsonValueText(const QJsonValue &value, int depth);

} // namespace tf::cli
