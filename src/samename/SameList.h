// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

namespace tf {

class TreeModel;

// The same-name list file: a header with the number of files listed, one block per group
// (an empty line, the group's text, a tab and the path of each of its files, as the nodes'
// exact path bytes), an empty line and the footer; UTF-8, every line ended by CR LF. A node with children is a group, a node
// without is a file; the nodes are written in the order of their positions.
QByteArray SameListText(const TreeModel &tree, qint64 sameTotal);


} // namespace tf
