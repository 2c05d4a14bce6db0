// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "paths/PathBook.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace tf {

// The picture keys of the two result trees: a group node is Closed (Open while expanded), a file
// node a Leaf, a file marked for deletion Marked, a file of a reference target Locked (never
// marked), and in the same-name tree a file that is also in a duplicate group Dup.
namespace Picture {
inline const QString Closed = QStringLiteral("closed");
inline const QString Open = QStringLiteral("open");
inline const QString Leaf = QStringLiteral("leaf");
inline const QString Marked = QStringLiteral("fire");
inline const QString Dup = QStringLiteral("dup");
inline const QString Locked = QStringLiteral("lock");
} // namespace Picture

// The tree control's node collection, as the duplicate and same-name windows use it: a flat,
// ordered collection numbered from 1 in the order of adding, where removing a node closes the
// gap. A node has an optional unique key, a text, a picture key, an expanded-picture key (shown
// while it is expanded), a parent, its children, and expanded and selected flags. Children stand
// directly behind their parent. It is also the item model a tree view shows (TreeControl).
//
// Top-level nodes are the groups (they hold the keys and the children); their children are the
// files. A file node added by its path alone (addFile) keeps no text: its text is formed from its
// path when it is asked for (the view asks for the rows it draws), by the collection's file text
// form. A text set on a file node is kept only where it differs from the formed one.
//
// While a pass fills the collection it may hold back its additions from the view (setBatching):
// the new rows reach the view together, at most every BatchIntervalMs, so that the view lays
// its rows out and draws them once per batch instead of once per added row. The collection's
// own numbering sees every node at once.
class TreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    // The picture key shown now (the expanded picture while expanded).
    static constexpr int PictureRole = Qt::UserRole + 1;
    static constexpr int BatchIntervalMs = 200;

    explicit TreeModel(QObject *parent = nullptr);
    ~TreeModel() override;

    int nodeCount() const { return int(m_nodes.size()); }

    // Appends a top-level node; gives its position. A key already in use is refused (0).
    int addTopLevel(const QString &key, const QString &text, const QString &picture);
    // Adds a node as the last child of the node with parentKey; gives its position (0 when
    // there is no such parent).
    // `path` is the exact bytes of the file a file node names (its text is the display form).
    int addChild(const QString &parentKey, const QString &text, const QString &picture,
                 const QByteArray &path = QByteArray());
    // Adds a file node naming `path` as the last child of the node with parentKey, its text
    // formed from the path when asked for; gives its position (0 when there is no such parent).
    int addFile(const QString &parentKey, const QByteArray &path, const QString &picture);
    // The same for a path named in a path book: the node keeps the place, not a copy.
    int addFile(const QString &parentKey, const PathRef &path, const QString &picture);
    // How a file node's text is formed from its path (by default QFile::decodeName).
    void setFileTextForm(std::function<QString(const QByteArray &path)> form);

    QString key(int pos) const;
    // A number the owner keeps with the top-level node of this key (-1 until given, and when
    // no node has the key), such as the place of the group it shows in a result set.
    int tagOfKey(const QString &key) const;
    void setTagOfKey(const QString &key, int tag);
    QString text(int pos) const { return textOf(node(pos)); }
    // The exact bytes of the path a file node names; empty for group nodes.
    QByteArray path(int pos) const { return node(pos)->path.bytes(); }
    // The same as the place the node names, without forming the path.
    const PathRef &pathRef(int pos) const { return node(pos)->path; }
    void setPath(int pos, const QByteArray &path);
    void setText(int pos, const QString &text);
    QString picture(int pos) const { return pictureName(node(pos)->picture); }
    void setPicture(int pos, const QString &picture);
    QString expandedPicture(int pos) const { return pictureName(node(pos)->expandedPicture); }
    void setExpandedPicture(int pos, const QString &picture);
    int childrenCount(int pos) const;
    // The position of the node's parent, 0 for a top-level node.
    int parentPosition(int pos) const;
    bool isExpanded(int pos) const { return node(pos)->expanded; }
    void setExpanded(int pos, bool expanded);
    // Expands the node's ancestors and asks the view to scroll to it.
    void makeVisible(int pos);
    // The position of the node with this key, 0 when none has it.
    int positionOfKey(const QString &key) const;

    // The selected node's position, 0 when none is selected.
    int selected() const;
    void select(int pos);

    // Removes the node at pos and all its children; the nodes behind move up.
    void remove(int pos);
    void clear();

    // Whether node texts may be edited in place (through the view).
    void setEditable(bool editable) { m_editable = editable; }

    // While on, additions reach the view in batches (at most every BatchIntervalMs, and when
    // anything else changes); turning it off hands the view whatever is still held back.
    void setBatching(bool on);
    bool isBatching() const { return m_batching; }
    // Hands the view every node it has not been told of yet.
    void publish();

    // Positions for the view.
    QModelIndex indexOfPosition(int pos) const;
    int positionOfIndex(const QModelIndex &index) const;

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

signals:
    void makeVisibleRequested(const QModelIndex &index);
    void selectRequested(const QModelIndex &index);
    void expandedChanged(const QModelIndex &index, bool expanded);

private:
    struct Node;
    // What only a top-level node has: its key, its text, how many children it has, and how
    // many of them the view has been told of.
    struct Group
    {
        QString key;
        // Its text in one byte a character where every character fits in one (Latin-1), else
        // as the text's UTF-16 units (wide).
        QByteArray text;
        int count = 0; // its children, which stand directly behind it in position order
        int shown = 0;
        int tag = -1;
        bool wide = false;
        bool pending = false; // among m_pendingGroups
    };
    // 56 bytes a node, kept in a pool (no allocation of its own); a file node's own text, where
    // it has one, is kept aside (m_ownTexts).
    struct Node
    {
        PathRef path;                  // a file node's exact path bytes, as a place in a book
        Node *parent = nullptr;
        Group *group = nullptr;        // top-level nodes only
        int row = 0;                   // among its parent's children, or among the top-level nodes
        mutable int pos = 0;           // its position, while m_positionsValid
        quint8 picture = 0, expandedPicture = 0; // in m_pictureNames
        bool expanded = false;
        bool ownText = false;
    };

    Node *node(int pos) const { return m_nodes[size_t(pos - 1)]; }
    Node *newNode();
    Group *newGroup();
    // Gives a removed node (and its group) back to the pools.
    void release(Node *n);
    int positionOf(const Node *n) const;
    int subtreeSize(const Node *n) const { return 1 + (n->group ? n->group->count : 0); }
    // A group's child at `row`: it stands `row` places behind its first child.
    Node *childAt(const Node *p, int row) const { return m_nodes[size_t(positionOf(p)) + size_t(row)]; }
    void changed(int pos);
    QString textOf(const Node *n) const;
    void setTextOf(Node *n, const QString &text);
    quint8 pictureIndex(const QString &picture);
    QString pictureName(quint8 index) const { return m_pictureNames[index]; }
    // Whether the view has been told of the node.
    bool shown(const Node *n) const;
    QModelIndex indexOf(const Node *n) const { return createIndex(n->row, 0, n); }
    // Tells the view of new rows at once, or holds them back while batching.
    void rowsAdded(Node *n);
    int insertChild(Node *p, Node *n);

    // The nodes and groups live in pools whose places stay put while they grow; the places of
    // removed ones are used again.
    std::deque<Node> m_nodePool;
    std::vector<Node *> m_freeNodes;
    std::deque<Group> m_groupPool;
    std::vector<Group *> m_freeGroups;
    QHash<const Node *, QString> m_ownTexts;
    std::vector<Node *> m_nodes;                // in position order
    std::vector<Node *> m_top;                  // top-level nodes in order
    QHash<QString, Node *> m_keys;
    QStringList m_pictureNames{QString()};
    std::function<QString(const QByteArray &)> m_fileText;
    Node *m_selected = nullptr;
    bool m_editable = false;
    // Positions are numbered again after removals, when they are asked for.
    mutable bool m_positionsValid = true;

    bool m_batching = false;
    int m_shownTop = 0;                 // top-level rows the view has been told of
    std::vector<Node *> m_pendingGroups; // shown groups with children not yet shown
    const Node *m_pendingVisible = nullptr; // the last node to scroll to once shown
    QTimer *m_batchTimer = nullptr;
};

} // namespace tf
