// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

namespace tf {

class TreeModel;

// The same-name list file: a header with the number of files listed, one block per group
// (an empty line, the group's text, a tab and the path of each of its files), an empty line
// and the footer; UTF-8, every line ended by CR LF. A node with children is a group, a node
// without is a file; the nodes are written in the order of their positions.
QByteArray SameListText(const TreeModel &tree, qint64 sameTotal);

enum class ListWrite { Written, CannotCreate, WriteFailed };

// Creates (or empties) the file and writes the list to it. CannotCreate: nothing was
// written. WriteFailed: the file was created, the writing failed (a full disk, say), the file
// is closed and may be incomplete. `reason` receives the system's reason when there is one.
ListWrite WriteSameList(const TreeModel &tree, qint64 sameTotal, const QString &fileName,
                        QString *reason = nullptr);

} // namespace tf
