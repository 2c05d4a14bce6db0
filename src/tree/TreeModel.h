// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractItemModel>
#include <QHash>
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
class TreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    // The picture key shown now (the expanded picture while expanded).
    static constexpr int PictureRole = Qt::UserRole + 1;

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

    QString key(int pos) const { return node(pos)->key; }
    QString text(int pos) const { return node(pos)->text; }
    // The exact bytes of the path a file node names; empty for group nodes.
    QByteArray path(int pos) const { return node(pos)->path; }
    void setPath(int pos, const QByteArray &path) { node(pos)->path = path; }
    void setText(int pos, const QString &text);
    QString picture(int pos) const { return node(pos)->picture; }
    void setPicture(int pos, const QString &picture);
    QString expandedPicture(int pos) const { return node(pos)->expandedPicture; }
    void setExpandedPicture(int pos, const QString &picture);
    int childrenCount(int pos) const { return int(node(pos)->children.size()); }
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
    struct Node
    {
        QString key, text, picture, expandedPicture;
        QByteArray path;
        Node *parent = nullptr;
        std::vector<Node *> children;
        int row = 0; // among its parent's children, or among the top-level nodes
        bool expanded = false;
    };

    Node *node(int pos) const { return m_nodes[size_t(pos - 1)].get(); }
    int positionOf(const Node *n) const;
    int subtreeSize(const Node *n) const;
    void changed(int pos);

    std::vector<std::unique_ptr<Node>> m_nodes; // in position order
    std::vector<Node *> m_top;                  // top-level nodes in order
    QHash<QString, Node *> m_keys;
    Node *m_selected = nullptr;
    bool m_editable = false;
    // Positions are found again from the node list after removals, when they are asked for.
    mutable QHash<const Node *, int> m_positions;
    mutable bool m_positionsValid = true;
};

} // namespace tf
