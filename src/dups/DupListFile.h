// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ListFileWriter.h"

#include <QByteArray>
#include <QString>

namespace tf {

class TreeModel;

class DupResults;

// The text of the duplicate list file: the header with DupTotal, an empty line, then for every
// group node of every part in use (part 1 first, nodes in order) an empty line and the group's
// text, a tab and the path of each of its file nodes; an empty line and the footer. Every line
// ends in CR LF; texts are written in UTF-8, paths as their exact bytes (the file-name encoding).
QByteArray DupListText(const DupResults &results);

// The body of a list of groups, as the duplicate and same-name lists write it: for each group
// node (a node with children) an empty line and its text, for each file node a tab and its path
// bytes (TreeModel::path, through AppendListPath), in the order of positions.
void AppendTreeListBody(QByteArray &body, const TreeModel &tree);


} // namespace tf
