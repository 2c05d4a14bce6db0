// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ScanJson.h"

#include "platform/FileAccess.h"
#include "results/RunResults.h"
#include "zerolen/ZeroRows.h"

#include <QDateTime>
#include <QFile>
#include <QJsonValue>

namespace tf::cli {

namespace {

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
    bool anyInexact = false;
    for (const QByteArray &p : paths) {
        texts.append(QFile::decodeName(p));
        if (TextIsExact(p)) {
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

QJsonArray DuplicateGroupsJson(const RunResults &results)
{
    QJsonArray groups;
    for (const DupGroup &group : results.dupGroups()) {
        if (group.members.isEmpty())
            continue;
        QJsonObject g;
        g.insert(QStringLiteral("size"), double(group.size));
        g.insert(QStringLiteral("complete"), group.complete);
        InsertPaths(g, QStringLiteral("paths"), memberPaths(group.members));
        groups.append(g);
    }
    return groups;
}

QJsonArray ZeroLengthJson(const RunResults &results)
{
    QJsonArray files;
    for (const ZeroFile &z : results.zeroFiles()) {
        QJsonObject f;
        InsertPath(f, QStringLiteral("path"), z.file.path);
        f.insert(QStringLiteral("type"), ZeroTypeText(z));
        if (z.dated)
            f.insert(QStringLiteral("time"), QDateTime::fromMSecsSinceEpoch(UnixMsecsFromFileTime(z.file.time), Qt::UTC)
                                                 .toString(Qt::ISODateWithMs));
        files.append(f);
    }
    return files;
}

QJsonArray SameNameGroupsJson(const RunResults &results)
{
    QJsonArray groups;
    for (const SameGroup &group : results.sameGroups()) {
        if (group.members.isEmpty())
            continue;
        QJsonObject g;
        g.insert(QStringLiteral("name"), group.shownName);
        InsertPaths(g, QStringLiteral("paths"), memberPaths(group.members));
        groups.append(g);
    }
    return groups;
}

} // namespace tf::cli
