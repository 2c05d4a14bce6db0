// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ScanJson.h"

#include "dups/DupResults.h"
#include "dups/TreeModel.h"

#include <QFile>
#include <QJsonValue>

namespace tf::cli {

namespace {

const QString BytesSuffix = QStringLiteral("Bytes");

QString base64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

// The file nodes under the top-level node at `pos`.
QList<QByteArray> memberPaths(const TreeModel &tree, int pos)
{
    QList<QByteArray> paths;
    const int n = tree.childrenCount(pos);
    paths.reserve(n);
    for (int c = 1; c <= n; ++c)
        paths.append(NodePath(tree, pos + c));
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

QByteArray NodePath(const TreeModel &tree, int pos)
{
    const QByteArray path = tree.path(pos);
    return path.isEmpty() ? QFile::encodeName(tree.text(pos)) : path;
}

QJsonArray DuplicateGroupsJson(const DupResults &results, const QHash<QString, qint64> &sizes)
{
    QJsonArray groups;
    for (int p = 0; p <= results.DupPartCount; ++p) {
        const TreeModel &part = results.part(p);
        for (int i = 1; i <= part.nodeCount(); ++i) {
            if (part.parentPosition(i) != 0)
                continue;
            QJsonObject g;
            g.insert(QStringLiteral("size"), double(sizes.value(part.key(i), -1)));
            // A group is complete once its text tells its count.
            g.insert(QStringLiteral("complete"), part.text(i).contains(QLatin1String(" duplicates")));
            InsertPaths(g, QStringLiteral("paths"), memberPaths(part, i));
            groups.append(g);
        }
    }
    return groups;
}

QJsonArray SameNameGroupsJson(const TreeModel &tree)
{
    QJsonArray groups;
    for (int i = 1; i <= tree.nodeCount(); ++i) {
        if (tree.parentPosition(i) != 0)
            continue;
        QJsonObject g;
        // The text is "NAME - n of same name"; the name itself may hold " - ".
        const QString text = tree.text(i);
        const qsizetype cut = text.lastIndexOf(QLatin1String(" - "));
        g.insert(QStringLiteral("name"), cut < 0 ? text : text.left(cut));
        InsertPaths(g, QStringLiteral("paths"), memberPaths(tree, i));
        groups.append(g);
    }
    return groups;
}

} // namespace tf::cli
