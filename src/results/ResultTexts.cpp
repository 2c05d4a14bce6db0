// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/ResultTexts.h"

#include "run/NumberForms.h"
#include "platform/ListFileWriter.h"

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

void appendGroup(QByteArray &body, const QString &text, const QList<FileRef> &members)
{
    AppendListLine(body, QString());
    AppendListLine(body, text);
    for (const FileRef &f : members)
        AppendListPath(body, QByteArrayLiteral("\t"), f.path);
}

} // namespace

QByteArray DupListText(const RunResults &results)
{
    QByteArray body;
    for (const DupGroup &g : results.dupGroups())
        if (!g.members.isEmpty())
            appendGroup(body, DupGroupText(g), g.members);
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
            appendGroup(body, SameGroupText(g), g.members);
    return ListFileText(QStringLiteral("Twinfold - List Of Same Name Files (") + GroupedForm0(results.sameFilesListed())
                            + QStringLiteral(" of same name)"),
                        body);
}

} // namespace tf
