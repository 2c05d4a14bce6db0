// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/tree/TreeControl.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>

namespace tf {

// Draws each node's picture from the image list, and hands a new label to the window before
// the text changes.
class TreeControl::EditDelegate : public QStyledItemDelegate
{
public:
    EditDelegate(TreeControl *tree) : QStyledItemDelegate(tree), m_tree(tree) {}

    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QIcon icon = m_tree->pictureFor(index.data(TreeModel::PictureRole).toString());
        if (!icon.isNull()) {
            option->icon = icon;
            option->features |= QStyleOptionViewItem::HasDecoration;
            option->decorationSize = QSize(16, 16);
        }
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        if (m_tree->labelEditText)
            static_cast<QLineEdit *>(editor)->setText(m_tree->labelEditText(m_tree->nodes().positionOfIndex(index)));
        else
            QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        const QString text = static_cast<QLineEdit *>(editor)->text();
        if (m_tree->afterLabelEdit && !m_tree->afterLabelEdit(text))
            return; // cancelled: the label keeps its text
        model->setData(index, text, Qt::EditRole);
    }

private:
    TreeControl *m_tree;
};

TreeControl::TreeControl(QWidget *parent) : RowView(parent)
{
    setModel(&m_model);
    setMouseTracking(true);
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    setItemDelegate(new EditDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);

    // A pass makes every node it adds visible: the view scrolls once to the last node asked for
    // when it next handles events.
    connect(&m_model, &TreeModel::makeVisibleRequested, this, [this](const QModelIndex &i) {
        for (QModelIndex a = i.parent(); a.isValid(); a = a.parent())
            if (!isExpanded(a))
                expand(a);
        const bool pending = m_scrollTarget.isValid();
        m_scrollTarget = i;
        if (!pending)
            QMetaObject::invokeMethod(this, [this] {
                if (m_scrollTarget.isValid())
                    scrollTo(m_scrollTarget);
                m_scrollTarget = QPersistentModelIndex();
            }, Qt::QueuedConnection);
    });
    // A node chosen (by the window or the user) is the one shown: a scroll the pass asked for and
    // that is still due no longer takes the view away from it.
    connect(&m_model, &TreeModel::selectRequested, this, [this](const QModelIndex &i) {
        m_scrollTarget = QPersistentModelIndex();
        setCurrentIndex(i);
        if (i.isValid())
            scrollTo(i);
    });
    // Pictures formed from data the model does not hold (the duplicate window's marks) are
    // drawn again.
    connect(&m_model, &TreeModel::picturesChanged, viewport(), qOverload<>(&QWidget::update));
    connect(&m_model, &TreeModel::expandedChanged, this, [this](const QModelIndex &i, bool on) {
        const QModelIndex v = i;
        if (isExpanded(v) != on)
            setExpanded(v, on);
    });
    connect(this, &RowView::expanded, this, [this](const QModelIndex &v) {
        m_model.setExpanded(m_model.positionOfIndex(v), true);
    });
    connect(this, &RowView::collapsed, this, [this](const QModelIndex &v) {
        m_model.setExpanded(m_model.positionOfIndex(v), false);
    });
    connect(this, &RowView::clicked, this, [this](const QModelIndex &v) {
        emit nodeClicked(m_model.positionOfIndex(v));
    });
    connect(this, &RowView::pressed, this, [this](const QModelIndex &v) {
        const int pos = m_model.positionOfIndex(v);
        if (currentIndex() != v) {
            m_model.select(pos);
            return;
        }
        // The press made the row current already (and set the selection as its keys asked, a
        // Shift or Ctrl press among them): only noted, so that the selection stays.
        m_model.publish();
        m_model.noteSelected(pos);
    });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &v) {
                // Only noted: selecting would hand over the rows held back while the model's
                // signals could not tell this view of them.
                const int pos = m_model.positionOfIndex(v);
                if (pos != m_model.selected())
                    m_model.noteSelected(pos);
            });
}

void TreeControl::beginLabelEdit()
{
    const QModelIndex v = m_model.indexOfPosition(m_model.selected());
    if (v.isValid())
        edit(v, QAbstractItemView::AllEditTriggers, nullptr); // asks beforeLabelEdit first
}

bool TreeControl::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    if (trigger != QAbstractItemView::NoEditTriggers && (m_model.flags(index) & Qt::ItemIsEditable)) {
        if (beforeLabelEdit && !beforeLabelEdit())
            return false;
    }
    return RowView::edit(index, trigger, event);
}

void TreeControl::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    emit mouseMoved(event->buttons(), event->modifiers(), p.x(), p.y());
    RowView::mouseMoveEvent(event);
}

void TreeControl::mouseDoubleClickEvent(QMouseEvent *event)
{
    RowView::mouseDoubleClickEvent(event);
    emit nodeDoubleClicked();
}

void TreeControl::focusOutEvent(QFocusEvent *event)
{
    RowView::focusOutEvent(event);
    emit lostFocus();
}

namespace {

QPixmap draw(const QString &key)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(60, 60, 60);
    auto page = [&](QRectF r, QColor fill) {
        QPainterPath path;
        path.moveTo(r.left(), r.top());
        path.lineTo(r.right() - 3, r.top());
        path.lineTo(r.right(), r.top() + 3);
        path.lineTo(r.right(), r.bottom());
        path.lineTo(r.left(), r.bottom());
        path.closeSubpath();
        p.setPen(QPen(ink, 1));
        p.setBrush(fill);
        p.drawPath(path);
        p.drawLine(QPointF(r.left() + 2, r.top() + 5), QPointF(r.right() - 2, r.top() + 5));
        p.drawLine(QPointF(r.left() + 2, r.top() + 8), QPointF(r.right() - 2, r.top() + 8));
    };
    if (key == Picture::Closed || key == Picture::Open) {
        const QColor yellow(240, 200, 60), dark(200, 150, 20);
        p.setPen(QPen(dark, 1));
        p.setBrush(yellow);
        p.drawRect(QRectF(1.5, 3.5, 5, 2));
        if (key == Picture::Closed) {
            p.drawRect(QRectF(1.5, 4.5, 13, 9));
        } else {
            p.drawRect(QRectF(1.5, 4.5, 12, 9));
            QPolygonF lid;
            lid << QPointF(3.5, 7.5) << QPointF(15.5, 7.5) << QPointF(13.5, 13.5) << QPointF(1.5, 13.5);
            p.setBrush(QColor(250, 225, 120));
            p.drawPolygon(lid);
        }
    } else if (key == Picture::Leaf) {
        page(QRectF(3.5, 1.5, 9, 13), Qt::white);
    } else if (key == Picture::Dup) {
        page(QRectF(1.5, 0.5, 9, 12), QColor(230, 235, 250));
        page(QRectF(5.5, 3.5, 9, 12), Qt::white);
    } else if (key == Picture::Shared) {
        // a page with a chain link at its foot: its storage is another file's
        page(QRectF(3.5, 0.5, 9, 11), Qt::white);
        p.setPen(QPen(QColor(30, 110, 190), 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(1.5, 10.5, 7, 4), 2, 2);
        p.drawRoundedRect(QRectF(7.5, 10.5, 7, 4), 2, 2);
    } else if (key == Picture::Marked) {
        p.setPen(QPen(QColor(110, 60, 20), 2));
        p.drawLine(QPointF(2, 14), QPointF(14, 11));
        p.drawLine(QPointF(2, 11), QPointF(14, 14));
        QPainterPath flame;
        flame.moveTo(8, 1);
        flame.cubicTo(12, 5, 13, 8, 11, 11);
        flame.lineTo(5, 11);
        flame.cubicTo(3, 8, 5, 5, 8, 1);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(235, 80, 20));
        p.drawPath(flame);
        QPainterPath inner;
        inner.moveTo(8, 5);
        inner.cubicTo(10, 7, 10, 9, 9.5, 11);
        inner.lineTo(6.5, 11);
        inner.cubicTo(6, 9, 6.5, 7, 8, 5);
        p.setBrush(QColor(255, 200, 40));
        p.drawPath(inner);
    }
    return pm;
}

} // namespace

QIcon TreePicture(const QString &key)
{
    return QIcon(draw(key));
}

QHash<QString, QIcon> TreePictures(const QStringList &keys)
{
    QHash<QString, QIcon> out;
    for (const QString &k : keys)
        out.insert(k, TreePicture(k));
    return out;
}

} // namespace tf
