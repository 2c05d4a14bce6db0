// SPDX-License-Identifier: GPL-3.0-or-later
// The tree model's side that Qt's views see (QAbstractItemModel): indexes of the shown
// nodes, their parents, rows and data, and the edits a view makes.
#include "windows/tree/TreeModel.h"


namespace tf {

QModelIndex TreeModel::indexOfPosition(int pos) const
{
    if (pos < 1 || pos > nodeCount() || !shown(pos))
        return {};
    return indexAt(pos);
}

int TreeModel::positionOfIndex(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this)
        return 0;
    const quintptr id = index.internalId();
    if (id == 0)
        return index.row() < int(m_top.size()) ? groupPosition(index.row()) : 0;
    if (id - 1 >= m_groups.size())
        return 0;
    const Group &g = group(quint32(id - 1));
    if (!g.inUse || index.row() >= g.count)
        return 0;
    return groupPosition(g.row) + 1 + index.row();
}

// A group's index has 0 for its id; a file's index the number of its group + 1, which stays
// while the group lives (the rows before it may go).
QModelIndex TreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid())
        return row < m_shownTop ? createIndex(row, 0, quintptr(0)) : QModelIndex();
    if (parent.internalId() != 0 || parent.row() >= int(m_top.size()))
        return {};
    const quint32 id = m_top[size_t(parent.row())];
    if (row >= group(id).shown)
        return {};
    return createIndex(row, 0, quintptr(id) + 1);
}

QModelIndex TreeModel::parent(const QModelIndex &index) const
{
    if (!index.isValid() || index.internalId() == 0)
        return {};
    const quintptr id = index.internalId() - 1;
    if (id >= m_groups.size() || !group(quint32(id)).inUse)
        return {};
    return createIndex(group(quint32(id)).row, 0, quintptr(0));
}

int TreeModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    if (!parent.isValid())
        return m_shownTop;
    if (parent.internalId() != 0 || parent.row() >= int(m_top.size()))
        return 0;
    return groupAtRow(parent.row()).shown;
}

int TreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant TreeModel::data(const QModelIndex &index, int role) const
{
    const int pos = positionOfIndex(index);
    if (pos == 0)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return textOf(pos);
    case PictureRole:
        return shownPicture(pos, true);
    case Qt::ToolTipRole:
        // a file's whole path, which the row may show elided
        return isGroup(entry(pos)) ? QVariant() : QVariant(textOf(pos));
    default:
        return {};
    }
}

bool TreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const int pos = positionOfIndex(index);
    if (pos == 0 || role != Qt::EditRole)
        return false;
    setTextOf(pos, value.toString());
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags TreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (m_editable)
        f |= Qt::ItemIsEditable;
    // Only keyed nodes take children, and a child never has a key: the view need not look for
    // a child's children nor keep it among the expanded ones when it lays the tree out.
    if (index.internalId() != 0)
        f |= Qt::ItemNeverHasChildren;
    return f;
}

} // namespace tf
