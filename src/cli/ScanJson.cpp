// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ScanJson.h"

#include "platform/FileAccess.h"
#include "results/RunResults.h"
#include "zerolen/ZeroRows.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonValue>

#include <algorithm>

namespace tf::cli {

namespace {

// Turns the results of a run into JSON, either as whole arrays or entry by entry. For each kind of
// list one function builds a single entry, a ForEach function hands the entries to a callback, and
// an array function only collects what the ForEach one gives, so that both ways have the same
// entries in the same order. Paths pass through InsertPath and InsertPaths, which add a base64
// form where the text loses bytes. JsonObjectWriter first gathers its members and runs the
// producers of their elements only in write, with JsonValueText indenting each value to its depth.
const QString BytesSuffix = QStringLiteral("Bytes");

QString base64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

QList<QByteArray> memberPaths(const QList<FileRef> &members)
{
    QList<QByteArray> paths;
    paths.reserve(members.size());
    for (const FileRef &f : members)
        paths.append(f.path);
    return paths;
}

} // namespace

bool TextIsExact(const QByteArray &path)
{
    // A round trip: a name with bytes that the decoding had to replace comes back as other bytes
    // and so fails the comparison.
    return QFile::encodeName(QFile::decodeName(path)) == path;
}

void InsertPath(QJsonObject &object, const QString &key, const QByteArray &path)
{
    object.insert(key, QFile::decodeName(path));
    if (!TextIsExact(path))
        object.insert(key + BytesSuffix, base64(path));
}

void InsertPaths(QJsonObject &object, const QString &key, const QList<QByteArray> &paths)
{
    QJsonArray texts;
    QJsonArray exact;
    // Both arrays are filled in one pass, since only the last path settles whether the exact one
    // is needed; it is dropped when no path was inexact.
    bool anyInexact = false;
    for (const QByteArray &p : paths) {
        texts.append(QFile::decodeName(p));
        if (TextIsExact(p)) {
            // The null holds the place, so that one index serves both arrays: an exact path
            // followed by an inexact one gives [null, "base64"].
            exact.append(QJsonValue::Null);
        } else {
            exact.append(base64(p));
            anyInexact = true;
        }
    }
    object.insert(key, texts);
    if (anyInexact)
        object.insert(key + BytesSuffix, exact);
}

QString JsonTime(qint64 fileTime)
{
    const qint64 ms = UnixMsecsFromFileTime(fileTime);
    // Rounds down for times before 1970 too, where a plain division would round towards zero: -1
    // ms gives -((1 + 999) / 1000) = -1 s, and -1000 ms gives -(1999 / 1000) = -1 s.
    const qint64 seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(Qt::ISODate);
}

QJsonObject FileJson(const FileRef &file, const KeepChoice &choice)
{
    QJsonObject f;
    InsertPath(f, QStringLiteral("path"), file.path);
    // QJsonValue has no unsigned 64-bit form, hence the casts here and for the inode.
    f.insert(QStringLiteral("device"), qint64(file.device));
    f.insert(QStringLiteral("inode"), qint64(file.inode));
    f.insert(QStringLiteral("mtime"), JsonTime(file.time));
    f.insert(QStringLiteral("keep"), IsKeepFile(file, choice));
    return f;
}

QJsonArray DuplicateGroupsJson(const RunResults &results, const KeepChoice &choice)
{
    QJsonArray groups;
    ForEachDuplicateGroupJson(results, choice, [&](const QJsonObject &g) { groups.append(g); });
    return groups;
}

QJsonObject DuplicateGroupJson(const DupGroup &group, const KeepChoice &choice)
{
    QJsonObject g;
    g.insert(QStringLiteral("size"), double(group.size));
    g.insert(QStringLiteral("complete"), group.complete);
    // Stays empty for an incomplete group, so it may be indexed only under the same test of
    // group.complete, as the loop below does.
    const std::vector<bool> kept = group.complete ? KeptMembers(group, choice) : std::vector<bool>();
    QJsonArray files;
    // Left empty when no member has another name, which spares the work; the loop tests
    // names.empty() before it indexes.
    const std::vector<QList<FileRef>> names =
        group.otherNames.isEmpty() ? std::vector<QList<FileRef>>() : NamesOfMembers(group);
    for (qsizetype i = 0; i < group.members.size(); ++i) {
        QJsonObject f = FileJson(group.members[i], choice);
        if (!names.empty() && names[size_t(i)].size() > 1) {
            // The first name is skipped: a file with three names gets two of them here.
            InsertPaths(f, QStringLiteral("otherPaths"), memberPaths(names[size_t(i)].mid(1)));
            // Replaces the value FileJson put in for the one path, as insert overwrites a key that
            // is there: now all the names decide together.
            f.insert(QStringLiteral("keep"), IsKeepMember(names[size_t(i)], choice));
        }
        if (group.complete)
            f.insert(QStringLiteral("kept"), bool(kept[size_t(i)]));
        files.append(f);
    }
    g.insert(QStringLiteral("files"), files);
    InsertPaths(g, QStringLiteral("paths"), memberPaths(group.members));
    return g;
}

void ForEachDuplicateGroupJson(const RunResults &results, const KeepChoice &choice,
                               const std::function<void(const QJsonObject &)> &each)
{
    // Groups without members are passed over here and in JsonTotals alike, so that the counts
    // agree with the lists.
    for (const DupGroup &group : results.dupGroups())
        if (!group.members.isEmpty())
            each(DuplicateGroupJson(group, choice));
}

QJsonArray ZeroLengthJson(const RunResults &results)
{
    QJsonArray files;
    ForEachZeroLengthJson(results, [&](const QJsonObject &f) { files.append(f); });
    return files;
}

QJsonObject ZeroFileJson(const ZeroFile &z)
{
    QJsonObject f;
    InsertPath(f, QStringLiteral("path"), z.file.path);
    f.insert(QStringLiteral("device"), qint64(z.file.device));
    f.insert(QStringLiteral("inode"), qint64(z.file.inode));
    f.insert(QStringLiteral("type"), ZeroTypeText(z));
    if (z.dated) {
        f.insert(QStringLiteral("time"), QDateTime::fromMSecsSinceEpoch(UnixMsecsFromFileTime(z.file.time), Qt::UTC)
                                             .toString(Qt::ISODateWithMs));
        f.insert(QStringLiteral("mtime"), JsonTime(z.file.time));
    }
    return f;
}

void ForEachZeroLengthJson(const RunResults &results, const std::function<void(const QJsonObject &)> &each)
{
    for (const ZeroFile &z : results.zeroFiles())
        each(ZeroFileJson(z));
}

QJsonArray SameNameGroupsJson(const RunResults &results, const KeepChoice &choice)
{
    QJsonArray groups;
    ForEachSameNameGroupJson(results, choice, [&](const QJsonObject &g) { groups.append(g); });
    return groups;
}

QJsonObject SameNameGroupJson(const SameGroup &group, const KeepChoice &choice)
{
    QJsonObject g;
    g.insert(QStringLiteral("name"), group.shownName);
    QJsonArray files;
    for (const FileRef &f : group.members)
        files.append(FileJson(f, choice));
    g.insert(QStringLiteral("files"), files);
    InsertPaths(g, QStringLiteral("paths"), memberPaths(group.members));
    return g;
}

void ForEachSameNameGroupJson(const RunResults &results, const KeepChoice &choice,
                              const std::function<void(const QJsonObject &)> &each)
{
    for (const SameGroup &group : results.sameGroups())
        if (!group.members.isEmpty())
            each(SameNameGroupJson(group, choice));
}

QJsonObject JsonTotals(const RunResults &results, qint64 errors)
{
    qint64 groups = 0, files = 0, bytes = 0, reclaimable = 0;
    for (const DupGroup &g : results.dupGroups()) {
        // With no members the factor of reclaimable below would be -1 and take the group's size
        // off the total.
        if (g.members.isEmpty())
            continue;
        ++groups;
        files += g.members.size();
        bytes += g.size * g.members.size();
        // One copy of each group stays: three files of 100 bytes add 300 to bytes and 200 here.
        reclaimable += g.size * (g.members.size() - 1);
    }
    qint64 sameGroups = 0, sameFiles = 0;
    for (const SameGroup &g : results.sameGroups()) {
        if (g.members.isEmpty())
            continue;
        ++sameGroups;
        sameFiles += g.members.size();
    }
    QJsonObject totals;
    totals.insert(QStringLiteral("duplicateGroups"), groups);
    totals.insert(QStringLiteral("duplicateFiles"), files);
    totals.insert(QStringLiteral("duplicateBytes"), bytes);
    totals.insert(QStringLiteral("reclaimableBytes"), reclaimable);
    totals.insert(QStringLiteral("zeroLengthFiles"), qint64(results.zeroFiles().size()));
    totals.insert(QStringLiteral("sameNameGroups"), sameGroups);
    totals.insert(QStringLiteral("sameNameFiles"), sameFiles);
    totals.insert(QStringLiteral("errors"), errors);
    return totals;
}

QJsonArray JsonAnalyses(const RunResults &results)
{
    QJsonArray ran;
    if (results.duplicatesRan)
        ran.append(QStringLiteral("duplicates"));
    if (results.zeroLengthRan)
        ran.append(QStringLiteral("zeroLength"));
    if (results.sameNamesRan)
        ran.append(QStringLiteral("sameName"));
    return ran;
}

QByteArray JsonLine(const QJsonObject &object)
{
    QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact);
    line += '\n';
    return line;
}

QByteArray JsonValueText(const QJsonValue &value, int depth)
{
    QByteArray text;
    // A QJsonDocument holds an object or an array only, so a string, number, boolean or null takes
    // the way round through an array of one.
    if (value.isObject() || value.isArray()) {
        text = value.isObject() ? QJsonDocument(value.toObject()).toJson(QJsonDocument::Indented)
                                : QJsonDocument(value.toArray()).toJson(QJsonDocument::Indented);
        text.chop(1); // the line end after the document
        // A string never holds a raw line end (JSON escapes it), so every one here starts a
        // line of the value.
        text.replace('\n', "\n" + QByteArray(4 * depth, ' '));
    } else {
        // A lone value is written as it is inside an array.
        text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        // Cuts the two brackets off: "[5]" becomes "5".
        text = text.mid(1, text.size() - 2);
    }
    return text;
}

void JsonObjectWriter::add(const QString &key, const QJsonValue &value)
{
    m_members.push_back({key, value, {}});
}

void JsonObjectWriter::addArray(const QString &key, Elements elements)
{
    // The producer is only stored here and runs inside write, so whatever it refers to must live
    // until then.
    m_members.push_back({key, QJsonValue(), std::move(elements)});
}

bool JsonObjectWriter::write(const std::function<bool(const QByteArray &)> &out) const
{
    // A piece can be longer than this, as the size is looked at only after a whole element or
    // member is in the buffer.
    constexpr qsizetype Piece = 64 * 1024;
    bool good = true;
    QByteArray buffer;
    // Once out has refused a piece, good stays false and this does nothing more, so out is not
    // called again.
    const auto flush = [&](bool always) {
        if (good && (always || buffer.size() >= Piece) && !buffer.isEmpty()) {
            good = out(buffer);
            buffer.clear();
        }
    };

    // The order QJsonObject keeps its keys in.
    std::vector<const Member *> members;
    for (const Member &m : m_members)
        members.push_back(&m);
    // Sorts pointers, so m_members keeps its order and write can be const. Equal keys are not
    // merged as QJsonObject would merge them: each key is to be added once.
    std::stable_sort(members.begin(), members.end(), [](const Member *a, const Member *b) { return a->key < b->key; });
    buffer += "{\n";
    for (size_t i = 0; i < members.size() && good; ++i) {
        const Member &m = *members[i];
        buffer += "    ";
        buffer += JsonValueText(QJsonValue(m.key), 1);
        buffer += ": ";
        if (m.elements) {
            buffer += "[\n";
            bool first = true;
            m.elements([&](const QJsonValue &element) {
                // The producer has no way to be told to stop, so after a refusal its further
                // elements are dropped here without being turned into text.
                if (!good)
                    return;
                // The comma goes before each element but the first, as it is not known in advance
                // which one is the last.
                if (!first)
                    buffer += ",\n";
                first = false;
                buffer += "        ";
                buffer += JsonValueText(element, 2);
                flush(false);
            });
            // Without any element the array is "[", a line end and the indented "]", which is how
            // the indented form writes an empty array.
            if (!first)
                buffer += "\n";
            buffer += "    ]";
        } else {
            buffer += JsonValueText(m.value, 1);
        }
        buffer += i + 1 < members.size() ? ",\n" : "\n";
        flush(false);
    }
    buffer += "}\n";
    // Sends the rest, which is mostly shorter than a piece; after a refusal it sends nothing.
    flush(true);
    return good;
}

} // namespace tf::cli
