// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <functional>

namespace tf {

class TreeModel;

// How a result tree (the duplicate window's parts, the same-name tree) follows its result data.

// Takes every file node that names one of `paths` out of `tree`; a group node left without
// files goes with them, and every group node gets `groupText(key)` as its text, so that it counts
// what it lists.
void RemovePathNodes(TreeModel &tree, const QSet<QByteArray> &paths,
                    const std::function<QString(const QString &key)> &groupText);

// Every file node that names `from` names `to` instead and shows `text`.
void RenamePathNodes(TreeModel &tree, const QByteArray &from, const QByteArray &to, const QString &text);

} // namespace tf
