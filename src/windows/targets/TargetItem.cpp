// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/targets/TargetItem.h"

#include "windows/common/LockPicture.h"

namespace tf {

// Keeps a line's number, reference flag and lock icon in the item's own data, so the static
// accessors work on plain QListWidgetItem pointers without a cast. The getters answer 0 or false
// for null and the setters do nothing. The constructor uses the same setters, which keeps flag and
// icon in step.
TargetItem::TargetItem(const QString &text, qint32 itemData, bool reference) : QListWidgetItem(text)
{
    setItemData(this, itemData);
    setReference(this, reference);
}

bool TargetItem::lessText(const QString &a, const QString &b)
{
    // "a" and "A" tie here, and the exact pass then puts "A" first.
    const int c = QString::compare(a, b, Qt::CaseInsensitive);
    if (c != 0)
        return c < 0;
    return QString::compare(a, b, Qt::CaseSensitive) < 0;
}

bool TargetItem::operator<(const QListWidgetItem &other) const
{
    return lessText(text(), other.text());
}

qint32 TargetItem::itemData(const QListWidgetItem *item)
{
    return item ? qint32(item->data(Qt::UserRole).toInt()) : 0;
}

void TargetItem::setItemData(QListWidgetItem *item, qint32 value)
{
    if (item)
        item->setData(Qt::UserRole, int(value));
}

bool TargetItem::isReference(const QListWidgetItem *item)
{
    return item && item->data(ReferenceRole).toBool();
}

void TargetItem::setReference(QListWidgetItem *item, bool reference)
{
    if (!item)
        return;
    item->setData(ReferenceRole, reference);
    item->setIcon(reference ? LockPicture() : QIcon());
}

} // namespace tf
