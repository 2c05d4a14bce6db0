// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "windows/tree/RowView.h"
#include "windows/tree/TreeModel.h"

#include <QHash>
#include <QIcon>
#include <QPersistentModelIndex>
#include <functional>

namespace tf {

// The tree control of the results windows: a tree view (RowView) bound to a TreeModel, showing each
// node's picture from a keyed image list and reporting the events the windows handle (node
// click, double click, mouse move, loss of focus, and the label edit before and after).
class TreeControl : public RowView
{
    Q_OBJECT

public:
    explicit TreeControl(QWidget *parent = nullptr);

    TreeModel &nodes() { return m_model; }
    const TreeModel &nodes() const { return m_model; }

    // The image list: pictures by key.
    void setPictures(const QHash<QString, QIcon> &pictures) { m_pictures = pictures; }
    QIcon pictureFor(const QString &key) const { return m_pictures.value(key); }

    // Starts editing the label of the selected node.
    void beginLabelEdit();

    // Asked before an edit starts: false cancels it.
    std::function<bool()> beforeLabelEdit;
    // The text the edit of the node at a position holds (asked after beforeLabelEdit, and
    // again when the node changes during the edit); empty function: the label's own.
    std::function<QString(int position)> labelEditText;
    // Asked when an edit ends with a new text: false cancels it, and the old text stays.
    std::function<bool(const QString &newText)> afterLabelEdit;

signals:
    void nodeClicked(int position);
    void nodeDoubleClicked();
    void mouseMoved(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, int x, int y);
    void lostFocus();

protected:
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    class EditDelegate;

    TreeModel m_model;
    QPersistentModelIndex m_scrollTarget; // the node to scroll to when events are next handled
    QHash<QString, QIcon> m_pictures;
};

// The 16 by 16 pictures of the result trees, drawn by the program: "closed" and "open"
// folders, a "leaf" page, a "fire" for a file marked for deletion, "dup" for two pages.
QIcon TreePicture(const QString &key);
QHash<QString, QIcon> TreePictures(const QStringList &keys);

} // namespace tf
