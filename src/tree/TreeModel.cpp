// SPDX-License-Identifier: GPL-3.0-or-later
#include "tree/TreeModel.h"

#include <algorithm>

namespace tf {

TreeModel::TreeModel(QObject *parent) : QAbstractItemModel(parent) {}

TreeModel::~TreeModel() = default;

int TreeModel::positionOf(const Node *n) const
{
    if (!n)
        return 0;
    if (!m_positionsValid) {
        m_positions.clear();
        m_positions.reserve(qsizetype(m_nodes.size()));
        for (size_t i = 0; i < m_nodes.size(); ++i)
            m_positions.insert(m_nodes[i].get(), int(i + 1));
        m_positionsValid = true;
    }
    return m_positions.value(n, 0);
}

int TreeModel::subtreeSize(const Node *n) const
{
    int size = 1;
    for (const Node *c : n->children)
        size += subtreeSize(c);
    return size;
}

int TreeModel::addTopLevel(const QString &key, const QString &text, const QString &picture)
{
    if (!key.isEmpty() && m_keys.contains(key))
        return 0;
    auto n = std::make_unique<Node>();
    n->key = key;
    n->text = text;
    n->picture = picture;
    n->row = int(m_top.size());
    beginInsertRows(QModelIndex(), n->row, n->row);
    Node *raw = n.get();
    m_top.push_back(raw);
    m_nodes.push_back(std::move(n));
    if (!key.isEmpty())
        m_keys.insert(key, raw);
    if (m_positionsValid)
        m_positions.insert(raw, int(m_nodes.size()));
    endInsertRows();
    return int(m_nodes.size());
}

int TreeModel::addChild(const QString &parentKey, const QString &text, const QString &picture,
                        const QByteArray &path)
{
    Node *p = m_keys.value(parentKey, nullptr);
    if (!p)
        return 0;
    // Behind the parent's last descendant: the end of the collection when the parent is the
    // last top-level node, as it is while a group is being filled.
    const int pos = (!p->parent && p == m_top.back()) ? nodeCount() + 1
                                                       : positionOf(p) + subtreeSize(p);
    auto n = std::make_unique<Node>();
    n->text = text;
    n->path = path;
    n->picture = picture;
    n->parent = p;
    n->row = int(p->children.size());
    beginInsertRows(createIndex(p->row, 0, p), n->row, n->row);
    Node *raw = n.get();
    p->children.push_back(raw);
    const bool atEnd = size_t(pos) == m_nodes.size() + 1;
    m_nodes.insert(m_nodes.begin() + (pos - 1), std::move(n));
    if (atEnd && m_positionsValid)
        m_positions.insert(raw, pos);
    else
        m_positionsValid = false;
    endInsertRows();
    return pos;
}

void TreeModel::changed(int pos)
{
    const QModelIndex i = indexOfPosition(pos);
    emit dataChanged(i, i);
}

void TreeModel::setText(int pos, const QString &text)
{
    node(pos)->text = text;
    changed(pos);
}

void TreeModel::setPicture(int pos, const QString &picture)
{
    node(pos)->picture = picture;
    changed(pos);
}

void TreeModel::setExpandedPicture(int pos, const QString &picture)
{
    node(pos)->expandedPicture = picture;
    changed(pos);
}

int TreeModel::parentPosition(int pos) const
{
    // The parent stands before its children, which follow it directly: look back from pos.
    const Node *p = node(pos)->parent;
    if (!p)
        return 0;
    // While nodes are only appended the position table is current and answers at once; after
    // a removal a look back from pos is cheaper than rebuilding the table.
    if (m_positionsValid)
        return positionOf(p);
    for (int i = pos - 1; i >= 1; --i)
        if (node(i) == p)
            return i;
    return 0;
}

void TreeModel::setExpanded(int pos, bool expanded)
{
    Node *n = node(pos);
    if (n->expanded == expanded)
        return;
    n->expanded = expanded;
    const QModelIndex i = indexOfPosition(pos);
    emit dataChanged(i, i);
    emit expandedChanged(i, expanded);
}

void TreeModel::makeVisible(int pos)
{
    for (int a = parentPosition(pos); a > 0; a = parentPosition(a))
        setExpanded(a, true);
    emit makeVisibleRequested(indexOfPosition(pos));
}

int TreeModel::positionOfKey(const QString &key) const
{
    return positionOf(m_keys.value(key, nullptr));
}

int TreeModel::selected() const
{
    return positionOf(m_selected);
}

void TreeModel::select(int pos)
{
    m_selected = pos >= 1 && pos <= nodeCount() ? node(pos) : nullptr;
    emit selectRequested(indexOfPosition(pos));
}

void TreeModel::remove(int pos)
{
    Node *n = node(pos);
    const int size = subtreeSize(n);
    std::vector<Node *> &siblings = n->parent ? n->parent->children : m_top;
    const QModelIndex parentIndex = n->parent ? createIndex(n->parent->row, 0, n->parent) : QModelIndex();
    beginRemoveRows(parentIndex, n->row, n->row);
    siblings.erase(siblings.begin() + n->row);
    for (size_t r = size_t(n->row); r < siblings.size(); ++r)
        siblings[r]->row = int(r);
    for (int i = pos; i < pos + size; ++i) {
        Node *gone = node(i);
        if (!gone->key.isEmpty())
            m_keys.remove(gone->key);
        if (gone == m_selected)
            m_selected = nullptr;
    }
    m_nodes.erase(m_nodes.begin() + (pos - 1), m_nodes.begin() + (pos - 1 + size));
    m_positionsValid = false;
    endRemoveRows();
}

void TreeModel::clear()
{
    beginResetModel();
    m_nodes.clear();
    m_top.clear();
    m_keys.clear();
    m_positions.clear();
    m_positionsValid = true;
    m_selected = nullptr;
    endResetModel();
}

QModelIndex TreeModel::indexOfPosition(int pos) const
{
    if (pos < 1 || pos > nodeCount())
        return {};
    Node *n = node(pos);
    return createIndex(n->row, 0, n);
}

int TreeModel::positionOfIndex(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this)
        return 0;
    return positionOf(static_cast<const Node *>(index.internalPointer()));
}

QModelIndex TreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    const std::vector<Node *> &list =
        parent.isValid() ? static_cast<Node *>(parent.internalPointer())->children : m_top;
    if (size_t(row) >= list.size())
        return {};
    return createIndex(row, 0, list[size_t(row)]);
}

QModelIndex TreeModel::parent(const QModelIndex &index) const
{
    if (!index.isValid())
        return {};
    const Node *p = static_cast<Node *>(index.internalPointer())->parent;
    return p ? createIndex(p->row, 0, p) : QModelIndex();
}

int TreeModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    return parent.isValid() ? int(static_cast<Node *>(parent.internalPointer())->children.size())
                            : int(m_top.size());
}

int TreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant TreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const Node *n = static_cast<Node *>(index.internalPointer());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return n->text;
    case PictureRole:
        return n->expanded && !n->expandedPicture.isEmpty() ? n->expandedPicture : n->picture;
    default:
        return {};
    }
}

bool TreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    static_cast<Node *>(index.internalPointer())->text = value.toString();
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
    if (static_cast<const Node *>(index.internalPointer())->parent)
        f |= Qt::ItemNeverHasChildren;
    return f;
}

} // namespace tf
