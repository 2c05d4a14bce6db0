// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/tree/ResultTree.h"

#include "windows/tree/TreeModel.h"

namespace tf {

void RemovePathNodes(TreeModel &tree, const QSet<QByteArray> &paths,
                     const std::function<QString(const QString &key)> &groupText)
{
    // From the last position down: a removal does not move the nodes still to be visited, and a
    // group's files are met before the group itself.
    for (int x = tree.nodeCount(); x >= 1; --x) {
        if (tree.parentPosition(x) != 0) {
            if (paths.contains(tree.path(x)))
                tree.remove(x);
        } else if (tree.childrenCount(x) == 0) {
            tree.remove(x);
        } else if (groupText) {
            const QString text = groupText(tree.key(x));
            if (!text.isEmpty() && text != tree.text(x))
                tree.setText(x, text);
        }
    }
}

void RenamePathNodes(TreeModel &tree, const QByteArray &from, const QByteArray &to, const QString &text)
{
    for (int x = 1; x <= tree.nodeCount(); ++x) {
        if (tree.parentPosition(x) != 0 && tree.path(x) == from) {
            tree.setPath(x, to);
            if (tree.text(x) != text)
                tree.setText(x, text);
        }
    }
}

} // namespace tf
