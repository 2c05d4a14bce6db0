// SPDX-License-Identifier: GPL-3.0-or-later
#include "samename/SameList.h"

#include "app/NumberForms.h"
#include "dups/DupListFile.h"
#include "dups/TreeModel.h"
#include "platform/ListFileWriter.h"

namespace tf {

// Renders the tree's nodes as the list body, then puts it under a title line; the total there is
// the caller's `sameTotal`, not counted from the tree.
QByteArray SameListText(const TreeModel &tree, qint64 sameTotal)
{
    QByteArray body;
    AppendTreeListBody(body, tree);
    return ListFileText(QStringLiteral("Twinfold - List Of Same Name Files (") + GroupedForm0(sameTotal)
                            + QStringLiteral(" of same name)"),
                        body);
}


} // namespace tf
