// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/ResultTexts.h"

#include "run/NumberForms.h"
#include "platform/ListFileWriter.h"

#include <QFile>

namespace tf {

QString DupSizeText(qint64 size)
{
    return GroupedForm0(size) + QStringLiteral(" byte") + (size > 1 ? QStringLiteral("s") : QString());
}

QString DupGroupText(const DupGroup &group)
{
    QString text = DupSizeText(group.size);
    if (group.complete && group.members.size() > 1)
        text += QStringLiteral(" - ") + QString::number(group.members.size()) + QStringLiteral(" duplicates");
    return text;
}

QString SameGroupText(const SameGroup &group)
{
    if (group.members.size() == 1)
        return group.shownName;
    return group.shownName + QStringLiteral(" -") + SignedForm(group.members.size()) + QStringLiteral(" of same name");
}

namespace {

// A same-name group's heading in a list file: its name is quoted as a path would be when it
// holds a control byte, so that a name such as "A\r\n\tB" cannot forge a member line.
QByteArray sameHeading(const SameGroup &group)
{
    const QString text = SameGroupText(group);
    const QByteArray name = QFile::encodeName(group.shownName);
    const QByteArray field = ListPathField(name);
    if (field == name)
        return QFile::encodeName(text);
    return field + QFile::encodeName(text.mid(group.shownName.size()));
}

void appendGroup(QByteArray &body, const QByteArray &heading, const QList<FileRef> &members)
{
    AppendListLine(body, QString());
    body += heading;
    body += "\r\n";
    for (const FileRef &f : members)
        AppendListPath(body, QByteArrayLiteral("\t"), f.path);
}

} // namespace

QByteArray DupListText(const RunResults &results)
{
    QByteArray body;
    for (const DupGroup &g : results.dupGroups())
        if (!g.members.isEmpty())
            appendGroup(body, QFile::encodeName(DupGroupText(g)), g.members);
    return ListFileText(QStringLiteral("Twinfold - List Of Duplicate Files (") + GroupedForm0(results.dupFilesListed())
                            + QStringLiteral(" duplicates)"),
                        body);
}

QByteArray ZeroListText(const QList<QByteArray> &fullPaths)
{
    const qsizetype n = fullPaths.size();
    QByteArray body;
    for (const QByteArray &path : fullPaths)
        AppendListPath(body, QByteArray(), path);
    return ListFileText(QStringLiteral("Twinfold - List Of Zero Length Files (") + GroupedForm0(n)
                            + QStringLiteral(" file") + (n > 1 ? QStringLiteral("s") : QString())
                            + QStringLiteral(")"),
                        body);
}

QByteArray ZeroListText(const RunResults &results)
{
    return ZeroListText(results.zeroPaths());
}

QByteArray SameListText(const RunResults &results)
{
    QByteArray body;
    for (const SameGroup &g : results.sameGroups())
        if (!g.members.isEmpty())
            appendGroup(body, sameHeading(g), g.members);
    return ListFileText(QStringLiteral("Twinfold - List Of Same Name Files (") + GroupedForm0(results.sameFilesListed())
                            + QStringLiteral(" of same name)"),
                        body);
}

} // namespace tf
