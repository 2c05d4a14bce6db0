// SPDX-License-Identifier: GPL-3.0-or-later
#include "tree/TreeModel.h"

#include <QFile>
#include <algorithm>

namespace tf {

// Holds a two-level tree for Qt views: top-level nodes, each with a group record, and file nodes
// beneath them. Callers address nodes by a 1-based position in one flat list, where a parent
// stands directly before its children and 0 means none. A new node enters the flat list and the
// real counts at once, but views see the shown counts, which rowsAdded raises row by row or
// publish raises in blocks while batching. Selecting and removing publish first, so that the view
// has caught up. Positions are cached in the nodes and renumbered on demand.
TreeModel::TreeModel(QObject *parent) : QAbstractItemModel(parent)
{
    m_batchTimer = new QTimer(this);
    m_batchTimer->setSingleShot(true);
    m_batchTimer->setInterval(BatchIntervalMs);
    connect(m_batchTimer, &QTimer::timeout, this, &TreeModel::publish);
}

TreeModel::~TreeModel() = default;

// Gives the 1-based place in the flat list, 0 for null. The first call after the cache was
// invalidated renumbers the whole list; later calls just read the stored number.
int TreeModel::positionOf(const Node *n) const
{
    if (!n)
        return 0;
    if (!m_positionsValid) {
        for (size_t i = 0; i < m_nodes.size(); ++i)
            m_nodes[i]->pos = int(i + 1);
        m_positionsValid = true;
    }
    return n->pos;
}

// Nothing is signalled here, and a text a file node already keeps was compared with the form in
// force when it was set, so the form belongs in place before nodes are added.
void TreeModel::setFileTextForm(std::function<QString(const QByteArray &path)> form)
{
    m_fileText = std::move(form);
}

TreeModel::Node *TreeModel::newNode()
{
    // A node from the free list was reset by release, so it is as blank as a new one.
    if (m_freeNodes.empty())
        return &m_nodePool.emplace_back();
    Node *n = m_freeNodes.back();
    m_freeNodes.pop_back();
    return n;
}

TreeModel::Group *TreeModel::newGroup()
{
    if (m_freeGroups.empty())
        return &m_groupPool.emplace_back();
    Group *g = m_freeGroups.back();
    m_freeGroups.pop_back();
    return g;
}

// Resets a node and its group before they go to the free lists. The group and the ownText flag
// must be read before the node is wiped; a text left in m_ownTexts, which is keyed by address,
// would stay behind under a pointer that is used again.
void TreeModel::release(Node *n)
{
    if (n->group) {
        *n->group = Group();
        m_freeGroups.push_back(n->group);
    }
    if (n->ownText)
        m_ownTexts.remove(n);
    *n = Node();
    m_freeNodes.push_back(n);
}

QString TreeModel::textOf(const Node *n) const
{
    // Wide text is stored as raw UTF-16 bytes, two per unit, hence the division: 10 bytes give 5
    // units.
    if (const Group *g = n->group)
        return g->wide ? QString(reinterpret_cast<const QChar *>(g->text.constData()), g->text.size() / 2)
                       : QString::fromLatin1(g->text);
    if (n->ownText)
        return m_ownTexts.value(n);
    if (n->path.isEmpty())
        return QString();
    const QByteArray path = n->path.bytes();
    return m_fileText ? m_fileText(path) : QFile::decodeName(path);
}

void TreeModel::setTextOf(Node *n, const QString &text)
{
    // Group text is kept at one byte a character when it fits Latin-1, else as UTF-16. The wide
    // flag must match the bytes, since textOf chooses its decoding by it.
    if (Group *g = n->group) {
        g->wide = !QtPrivate::isLatin1(QStringView(text));
        g->text = g->wide ? QByteArray(reinterpret_cast<const char *>(text.constData()), text.size() * 2)
                          : text.toLatin1();
        return;
    }
    // A file node keeps a text of its own only where it differs from the one its path forms
    // (a node without a path keeps a text that is not empty).
    if (n->ownText) {
        m_ownTexts.remove(n);
        n->ownText = false;
    }
    // With the old text dropped above, textOf now gives what the path alone forms, so a text equal
    // to that takes no room in m_ownTexts.
    if (textOf(n) != text) {
        QString &own = m_ownTexts[n];
        own = text;
        own.squeeze();
        n->ownText = true;
    }
}

// Gives the picture's index in the name list, adding the name when it is new. An index must fit in
// a quint8, so the list stops at 256 names and further new names get index 0.
quint8 TreeModel::pictureIndex(const QString &picture)
{
    const qsizetype at = m_pictureNames.indexOf(picture);
    if (at >= 0)
        return quint8(at);
    if (m_pictureNames.size() > 255)
        return 0;
    m_pictureNames.append(picture);
    return quint8(m_pictureNames.size() - 1);
}

// Tells whether the view has been told of the node: its row lies below the shown count at its own
// level, and the same holds for its parent.
bool TreeModel::shown(const Node *n) const
{
    if (!n->parent)
        return n->row < m_shownTop;
    return shown(n->parent) && n->row < n->parent->group->shown;
}

// Called once the node is in the lists. Announcing it after the fact works because rowCount and
// index answer from the shown counts, which are raised here between the begin and end calls.
void TreeModel::rowsAdded(Node *n)
{
    Node *p = n->parent;
    if (p && !shown(p))
        return; // it comes into view with its group
    if (m_batching) {
        // The pending flag puts a group in the list once, however many children it gains.
        // Top-level nodes need no list, as those from m_shownTop on are the waiting ones.
        if (p && !p->group->pending) {
            p->group->pending = true;
            m_pendingGroups.push_back(p);
        }
        // A running timer is not restarted, so a steady stream of additions cannot keep putting
        // off the publish.
        if (!m_batchTimer->isActive())
            m_batchTimer->start();
        return;
    }
    if (p) {
        beginInsertRows(indexOf(p), n->row, n->row);
        p->group->shown = n->row + 1;
    } else {
        beginInsertRows(QModelIndex(), n->row, n->row);
        n->group->shown = n->group->count;
        m_shownTop = n->row + 1;
    }
    endInsertRows();
}

// Announces what was held back: first new children of groups the view knows, then new top-level
// nodes, then expansions and a waiting makeVisible request, which need rows the view already has.
void TreeModel::publish()
{
    m_batchTimer->stop();
    for (Node *g : m_pendingGroups) {
        g->group->pending = false;
        const int have = g->group->count;
        // With 3 children shown and 5 present, rows 3 to 4 are inserted in one step.
        if (have > g->group->shown) {
            beginInsertRows(indexOf(g), g->group->shown, have - 1);
            g->group->shown = have;
            endInsertRows();
        }
    }
    m_pendingGroups.clear();
    const int first = m_shownTop;
    const int last = int(m_top.size()) - 1;
    if (last >= first) {
        beginInsertRows(QModelIndex(), first, last);
        // Children of a new top-level node come into view with it, so their count is set inside
        // the same insertion and they get no signal of their own.
        for (int r = first; r <= last; ++r)
            m_top[size_t(r)]->group->shown = m_top[size_t(r)]->group->count;
        m_shownTop = last + 1;
        endInsertRows();
        for (int r = first; r <= last; ++r)
            if (m_top[size_t(r)]->expanded)
                emit expandedChanged(indexOf(m_top[size_t(r)]), true);
    }
    if (const Node *v = m_pendingVisible) {
        // Cleared before the signal, so that a request made by a slot is not lost.
        m_pendingVisible = nullptr;
        emit makeVisibleRequested(indexOf(v));
    }
}

void TreeModel::setBatching(bool on)
{
    const bool was = m_batching;
    m_batching = on;
    // Turning batching off publishes at once; single insertions rely on no earlier row being held
    // back.
    if (was && !on)
        publish();
}

// Returns the new node's position, or 0 if the key is taken. Nodes with an empty key may repeat,
// but they are not entered in m_keys, so no child can be added to them by key.
int TreeModel::addTopLevel(const QString &key, const QString &text, const QString &picture)
{
    if (!key.isEmpty() && m_keys.contains(key))
        return 0;
    Node *raw = newNode();
    // The group must be set before the text, because setTextOf stores the text in the group when
    // there is one.
    raw->group = newGroup();
    raw->group->key = key;
    setTextOf(raw, text);
    raw->picture = pictureIndex(picture);
    raw->row = int(m_top.size());
    m_top.push_back(raw);
    m_nodes.push_back(raw);
    if (!key.isEmpty())
        m_keys.insert(key, raw);
    raw->pos = int(m_nodes.size());
    rowsAdded(raw);
    return int(m_nodes.size());
}

int TreeModel::insertChild(Node *p, Node *n)
{
    // Behind the parent's last descendant: the end of the collection when the parent is the
    // last top-level node, as it is while a group is being filled.
    const int pos = (!p->parent && p == m_top.back()) ? nodeCount() + 1
                                                       : positionOf(p) + subtreeSize(p);
    n->parent = p;
    n->row = p->group->count++;
    Node *raw = n;
    // An append leaves the other positions right, so the cache survives; an insertion in the
    // middle shifts the nodes behind it and invalidates it.
    const bool atEnd = size_t(pos) == m_nodes.size() + 1;
    m_nodes.insert(m_nodes.begin() + (pos - 1), raw);
    if (atEnd && m_positionsValid)
        raw->pos = pos;
    else
        m_positionsValid = false;
    rowsAdded(raw);
    return pos;
}

int TreeModel::addChild(const QString &parentKey, const QString &text, const QString &picture,
                        const QByteArray &path)
{
    Node *p = m_keys.value(parentKey, nullptr);
    if (!p)
        return 0;
    Node *n = newNode();
    // The path goes in before the text, which setTextOf compares with the one the path forms.
    n->path = path;
    n->picture = pictureIndex(picture);
    setTextOf(n, text);
    return insertChild(p, n);
}

int TreeModel::addFile(const QString &parentKey, const QByteArray &path, const QString &picture)
{
    return addFile(parentKey, PathRef(path), picture);
}

int TreeModel::addFile(const QString &parentKey, const PathRef &path, const QString &picture)
{
    Node *p = m_keys.value(parentKey, nullptr);
    if (!p)
        return 0;
    Node *n = newNode();
    n->path = path;
    n->picture = pictureIndex(picture);
    return insertChild(p, n);
}

void TreeModel::changed(int pos)
{
    // A node not yet shown needs no signal, as the view reads its data when the row is inserted.
    if (shown(node(pos))) {
        const QModelIndex i = indexOf(node(pos));
        emit dataChanged(i, i);
    }
}

QString TreeModel::key(int pos) const
{
    const Node *n = node(pos);
    return n->group ? n->group->key : QString();
}

int TreeModel::tagOfKey(const QString &key) const
{
    // An unknown key gives -1, and setTagOfKey ignores one.
    const Node *n = m_keys.value(key, nullptr);
    return n ? n->group->tag : -1;
}

void TreeModel::setTagOfKey(const QString &key, int tag)
{
    if (Node *n = m_keys.value(key, nullptr))
        n->group->tag = tag;
}

void TreeModel::setPath(int pos, const QByteArray &path)
{
    Node *n = node(pos);
    if (n->path == path)
        return;
    n->path = path;
    // A node with its own text looks the same under a new path.
    if (!n->ownText)
        changed(pos);
}

void TreeModel::setText(int pos, const QString &text)
{
    setTextOf(node(pos), text);
    changed(pos);
}

void TreeModel::setPicture(int pos, const QString &picture)
{
    node(pos)->picture = pictureIndex(picture);
    changed(pos);
}

void TreeModel::setExpandedPicture(int pos, const QString &picture)
{
    node(pos)->expandedPicture = pictureIndex(picture);
    changed(pos);
}

int TreeModel::childrenCount(int pos) const
{
    const Node *n = node(pos);
    return n->group ? n->group->count : 0;
}

int TreeModel::parentPosition(int pos) const
{
    // The parent stands before its children, which follow it directly: look back from pos.
    const Node *p = node(pos)->parent;
    if (!p)
        return 0;
    // While nodes are only appended the positions are current and answer at once; after a
    // removal a look back from pos is cheaper than numbering them again.
    if (m_positionsValid)
        return p->pos;
    // At position 7 with row 2, siblings stand at 5 and 6, so the parent is expected at 4; the
    // scan below covers the case where it is not there.
    const int back = pos - 1 - node(pos)->row;
    if (back >= 1 && node(back) == p)
        return back;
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
    // A node the view does not know yet is shown expanded when it comes into view.
    if (!shown(n))
        return;
    const QModelIndex i = indexOf(n);
    // The picture can depend on the expanded state, so the data is announced as changed too.
    emit dataChanged(i, i);
    emit expandedChanged(i, expanded);
}

void TreeModel::makeVisible(int pos)
{
    for (int a = parentPosition(pos); a > 0; a = parentPosition(a))
        setExpanded(a, true);
    const Node *n = node(pos);
    if (shown(n)) {
        m_pendingVisible = nullptr;
        emit makeVisibleRequested(indexOf(n));
    } else {
        // Just one request waits for publish; a later call replaces or drops it.
        m_pendingVisible = n;
    }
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
    publish();
    // A position out of range, such as 0, clears the selection, and the signal then carries an
    // invalid index.
    m_selected = pos >= 1 && pos <= nodeCount() ? node(pos) : nullptr;
    emit selectRequested(indexOfPosition(pos));
}

// Removes the node and its descendants, which fill `size` places from pos on. Rows and counts
// change between the begin and end calls, as Qt requires.
void TreeModel::remove(int pos)
{
    publish(); // the view knows every node before one goes
    Node *n = node(pos);
    const int size = subtreeSize(n);
    const QModelIndex parentIndex = n->parent ? indexOf(n->parent) : QModelIndex();
    beginRemoveRows(parentIndex, n->row, n->row);
    // Rows are renumbered while the flat list is still whole: removing row 1 at position 5, the
    // sibling of row 3 is found at 7 and becomes row 2.
    if (Group *pg = n->parent ? n->parent->group : nullptr) {
        // A file node's later siblings stand directly behind it.
        for (int r = n->row + 1; r < pg->count; ++r)
            node(pos + r - n->row)->row = r - 1;
        --pg->count;
        pg->shown = pg->count;
    } else {
        m_top.erase(m_top.begin() + n->row);
        for (size_t r = size_t(n->row); r < m_top.size(); ++r)
            m_top[r]->row = int(r);
        m_shownTop = int(m_top.size());
    }
    for (int i = pos; i < pos + size; ++i) {
        Node *gone = node(i);
        if (gone->group && !gone->group->key.isEmpty())
            m_keys.remove(gone->group->key);
        if (gone == m_selected)
            m_selected = nullptr;
    }
    // The pointers are copied out before the erase and released after endRemoveRows, so that
    // indexes still held during the signals do not point at wiped nodes.
    std::vector<Node *> gone(m_nodes.begin() + (pos - 1), m_nodes.begin() + (pos - 1 + size));
    m_nodes.erase(m_nodes.begin() + (pos - 1), m_nodes.begin() + (pos - 1 + size));
    m_positionsValid = false;
    endRemoveRows();
    for (Node *g : gone)
        release(g);
}

// Drops the nodes inside a model reset. The picture names, the file text form and the batching
// mode stay as they were.
void TreeModel::clear()
{
    beginResetModel();
    m_batchTimer->stop();
    m_pendingGroups.clear();
    m_pendingVisible = nullptr;
    m_shownTop = 0;
    m_top.clear();
    m_keys.clear();
    m_nodes.clear();
    m_ownTexts.clear();
    m_freeNodes.clear();
    m_freeGroups.clear();
    m_nodePool.clear();
    m_groupPool.clear();
    m_positionsValid = true;
    m_selected = nullptr;
    endResetModel();
}

QModelIndex TreeModel::indexOfPosition(int pos) const
{
    if (pos < 1 || pos > nodeCount())
        return {};
    const Node *n = node(pos);
    return shown(n) ? indexOf(n) : QModelIndex();
}

int TreeModel::positionOfIndex(const QModelIndex &index) const
{
    // The internal pointer is a node just for this model's own indexes, so others give 0.
    if (!index.isValid() || index.model() != this)
        return 0;
    return positionOf(static_cast<const Node *>(index.internalPointer()));
}

QModelIndex TreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    // Rows are checked against the shown counts, not the real ones, so a view cannot reach a node
    // before its insertion is announced.
    if (!parent.isValid())
        return row < m_shownTop ? indexOf(m_top[size_t(row)]) : QModelIndex();
    const Node *p = static_cast<const Node *>(parent.internalPointer());
    if (!p->group || row >= p->group->shown)
        return {};
    return indexOf(childAt(p, row));
}

QModelIndex TreeModel::parent(const QModelIndex &index) const
{
    if (!index.isValid())
        return {};
    const Node *p = static_cast<const Node *>(index.internalPointer())->parent;
    return p ? indexOf(p) : QModelIndex();
}

int TreeModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    if (!parent.isValid())
        return m_shownTop;
    const Node *n = static_cast<const Node *>(parent.internalPointer());
    return n->group ? n->group->shown : 0;
}

int TreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant TreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const Node *n = static_cast<const Node *>(index.internalPointer());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return textOf(n);
    case PictureRole:
        // Index 0 in expandedPicture means none is set, and an expanded node then keeps its normal
        // picture.
        return pictureName(n->expanded && n->expandedPicture ? n->expandedPicture : n->picture);
    default:
        return {};
    }
}

bool TreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    setTextOf(static_cast<Node *>(index.internalPointer()), value.toString());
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
