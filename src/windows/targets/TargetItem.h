// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QListWidgetItem>

namespace tf {

// One line of the target list: its text, its 32-bit item data (non-zero: sub-folders are
// searched), whether it is a reference ("keep") target (a second item-data role; such a line
// shows a lock) and, through the list, its selection mark. Lines sort by their text compared
// without regard to case, and texts equal that way in exact (code-unit) order, so the order
// is total and repeatable.
class TargetItem : public QListWidgetItem
{
public:
    static constexpr int ReferenceRole = Qt::UserRole + 1;

    explicit TargetItem(const QString &text, qint32 itemData = 1, bool reference = false);

    bool operator<(const QListWidgetItem &other) const override;

    static qint32 itemData(const QListWidgetItem *item);
    static void setItemData(QListWidgetItem *item, qint32 value);
    static bool isReference(const QListWidgetItem *item);
    // Sets the flag and the line's picture: the lock, or none.
    static void setReference(QListWidgetItem *item, bool reference);
    // The order of the list: true when `a` sorts before `b`.
    static bool lessText(const QString &a, const QString &b);
};

} // namespace tf
