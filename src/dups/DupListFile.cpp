// SPDX-License-Identifier: GPL-3.0-or-later
#include "dups/DupListFile.h"

#include "app/NumberForms.h"
#include "dups/DupResults.h"
#include "dups/TreeModel.h"
#include "platform/ListFileWriter.h"

namespace tf {

QByteArray DupListText(const DupResults &results)
{
    QByteArray body;
    for (int p = 0; p <= results.DupPartCount; ++p)
        AppendTreeListBody(body, results.part(p));
    return ListFileText(QStringLiteral("Twinfold - List Of Duplicate Files (") + GroupedForm0(results.DupTotal)
                            + QStringLiteral(" duplicates)"),
                        body);
}

void AppendTreeListBody(QByteArray &body, const TreeModel &tree)
{
    for (int i = 1; i <= tree.nodeCount(); ++i) {
        if (tree.childrenCount(i) > 0) {
            AppendListLine(body, QString());
            AppendListLine(body, tree.text(i));
        } else {
            AppendListPath(body, QByteArrayLiteral("\t"), tree.path(i));
        }
    }
}


} // namespace tf
