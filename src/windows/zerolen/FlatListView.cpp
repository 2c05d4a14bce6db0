// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/zerolen/FlatListView.h"

#include <QEvent>
#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <climits>

namespace tf {

// Places, draws and hit-tests rows by arithmetic: a row's top is its number times rowHeight(),
// less the vertical scroll value, while the header supplies the place and width of the columns.
// Both scroll bars count pixels, so their values serve directly as offsets. updateGeometries()
// derives the scroll ranges and the header's place, and has to run after a change of rows, column
// widths, font or model; the signals connected here and in setModel(), and the overrides, see to
// that. The header's offset must stay equal to the horizontal scroll value, or titles and cells
// drift apart.
FlatListView::FlatListView(QWidget *parent) : QAbstractItemView(parent), m_header(new QHeaderView(Qt::Horizontal, this))
{
    m_header->setSectionsMovable(true);
    m_header->setStretchLastSection(true);
    m_header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(m_header, &QHeaderView::sectionResized, this, [this] {
        updateGeometries();
        viewport()->update();
    });
    connect(m_header, &QHeaderView::sectionMoved, viewport(), qOverload<>(&QWidget::update));
    connect(m_header, &QHeaderView::geometriesChanged, this, &FlatListView::updateGeometries);
    connect(m_header, &QHeaderView::sectionHandleDoubleClicked, this, &FlatListView::resizeColumnToContents);
    setSelectionBehavior(SelectRows);
}

void FlatListView::setModel(QAbstractItemModel *model)
{
    // Drops the connections made below for the old model, which would otherwise go on refitting
    // this view to a model it no longer shows.
    if (this->model())
        disconnect(this->model(), nullptr, this, nullptr);
    QAbstractItemView::setModel(model);
    m_header->setModel(model);
    if (model) {
        const auto follow = [this] {
            updateGeometries();
            viewport()->update();
        };
        // Insertions and resets come through overrides, while these two are followed by signal.
        // rowsRemoved is sent after the removal, so rows() already gives the new count.
        connect(model, &QAbstractItemModel::rowsRemoved, this, follow);
        connect(model, &QAbstractItemModel::layoutChanged, this, follow);
    }
    updateGeometries();
}

int FlatListView::rows() const { return model() ? model()->rowCount(rootIndex()) : 0; }

int FlatListView::columns() const { return model() ? model()->columnCount(rootIndex()) : 0; }

int FlatListView::columnWidth(int column) const { return m_header->sectionSize(column); }

void FlatListView::setColumnWidth(int column, int width) { m_header->resizeSection(column, width); }

int FlatListView::rowHeight() const
{
    if (m_rowHeight == 0) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        // Without this flag the style leaves the text out of the size it works out.
        option.features |= QStyleOptionViewItem::HasDisplay;
        option.text = QStringLiteral("Xg");
        // At least 1, because other methods divide by the height and 0 means it is still to be
        // measured.
        m_rowHeight = qMax(1, style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).height());
    }
    return m_rowHeight;
}

QRect FlatListView::rowsRect(int first, int last) const
{
    // The product is formed in 64 bits and the offset taken off before narrowing, so far rows do
    // not overflow. With height 20 and offset 50, row 10 starts at 150.
    const qint64 h = rowHeight();
    return QRect(-horizontalOffset(), int(first * h - verticalOffset()), qMax(m_header->length(), viewport()->width()),
                 int((last - first + 1) * h));
}

int FlatListView::rowAtClamped(int y) const
{
    // With height 20, offset 50 and 5 rows, y = 10 gives row 3 and y = 100 gives 7, held to 4.
    // Without rows the result is still 0, so callers must check for an empty list themselves.
    return int(std::clamp<qint64>((qint64(y) + verticalOffset()) / rowHeight(), 0, qMax(0, rows() - 1)));
}

QRect FlatListView::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex()
        || m_header->isSectionHidden(index.column()))
        return {};
    // The header's viewport positions already include its scroll offset, so only the row part
    // needs the view's own offsets.
    const QRect row = rowsRect(index.row(), index.row());
    return QRect(m_header->sectionViewportPosition(index.column()), row.top(), m_header->sectionSize(index.column()),
                 row.height());
}

QModelIndex FlatListView::indexAt(const QPoint &point) const
{
    // Negative heights are refused before the division, which rounds toward zero and would turn -5
    // / 20 into row 0. Unlike rowAtClamped(), a point below the last row gives no index.
    const qint64 y = qint64(point.y()) + verticalOffset();
    if (!model() || y < 0)
        return {};
    const qint64 row = y / rowHeight();
    const int column = m_header->logicalIndexAt(point.x());
    if (row >= rows() || column < 0)
        return {};
    return model()->index(int(row), column, rootIndex());
}

void FlatListView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid() || index.model() != model())
        return;
    const qint64 h = rowHeight();
    const qint64 top = index.row() * h, bottom = top + h;
    const qint64 shown = viewport()->height();
    qint64 value = verticalOffset();
    // For row 10 of height 20 in a viewport of 100 scrolled to 0, EnsureVisible gives 220 - 100 =
    // 120 and PositionAtCenter 200 - 40 = 160. A row already in full view leaves the value alone.
    switch (hint) {
    case EnsureVisible:
        if (top < value)
            value = top;
        else if (bottom > value + shown)
            value = bottom - shown;
        break;
    case PositionAtTop: value = top; break;
    case PositionAtBottom: value = bottom - shown; break;
    case PositionAtCenter: value = top - (shown - h) / 2; break;
    }
    // The clamp only makes the value fit an int; the scroll bar holds it to its own maximum.
    verticalScrollBar()->setValue(int(std::clamp<qint64>(value, 0, INT_MAX)));
}

QModelIndex FlatListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers)
{
    const int n = rows();
    if (n == 0)
        return {};
    const QModelIndex current = currentIndex();
    // Without a current row, any key action starts at the first row.
    if (!current.isValid())
        return model()->index(0, 0, rootIndex());
    // Counts the whole rows that fit, but at least 1, so that the page keys still move in a very
    // low viewport.
    const int page = qMax(1, viewport()->height() / rowHeight());
    int row = current.row();
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious: --row; break;
    case MoveDown:
    case MoveNext: ++row; break;
    case MovePageUp: row -= page; break;
    case MovePageDown: row += page; break;
    case MoveHome: row = 0; break;
    case MoveEnd: row = n - 1; break;
    case MoveLeft:
        // Left and right scroll sideways by one step and leave the current row as it is.
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        break;
    case MoveRight:
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    }
    return model()->index(qBound(0, row, n - 1), current.column(), rootIndex());
}

int FlatListView::horizontalOffset() const { return horizontalScrollBar()->value(); }

int FlatListView::verticalOffset() const { return verticalScrollBar()->value(); }

void FlatListView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    if (!selectionModel() || rows() == 0 || columns() == 0)
        return;
    // A rectangle dragged upward or leftward can have negative sizes. Only its top and bottom
    // count: the selection spans every column, and a drag past the last row still reaches that
    // row.
    const QRect r = rect.normalized();
    const QModelIndex first = model()->index(rowAtClamped(r.top()), 0, rootIndex());
    const QModelIndex last = model()->index(rowAtClamped(r.bottom()), columns() - 1, rootIndex());
    selectionModel()->select(QItemSelection(first, last), command);
}

QRegion FlatListView::visualRegionForSelection(const QItemSelection &selection) const
{
    QRegion region;
    const int n = rows();
    if (n == 0)
        return region;
    const int firstShown = rowAtClamped(0), lastShown = rowAtClamped(viewport()->height());
    for (const QItemSelectionRange &range : selection) {
        if (!range.isValid() || range.parent() != rootIndex())
            continue;
        // Cutting each range to the rows on show keeps the region small: with rows 100 to 130
        // showing, a selected range of a million rows adds one rectangle of 31 rows.
        const int top = qMax(range.top(), firstShown), bottom = qMin(range.bottom(), lastShown);
        if (top <= bottom)
            region += rowsRect(top, bottom);
    }
    return region;
}

void FlatListView::paintEvent(QPaintEvent *event)
{
    // Needed before rowAtClamped(), which would name row 0 even in an empty list.
    const int n = rows();
    if (n == 0 || columns() == 0)
        return;
    QPainter painter(viewport());
    const QRect area = event->rect();
    const int first = rowAtClamped(area.top()), last = rowAtClamped(area.bottom());
    QStyleOptionViewItem base;
    initViewItemOption(&base);
    // Keeps the delegates from drawing a focus frame in each cell; the row gets a single one
    // below.
    base.state &= ~QStyle::State_HasFocus;
    const QModelIndex current = currentIndex();
    const QItemSelectionModel *selection = selectionModel();
    for (int row = first; row <= last; ++row) {
        const QRect rowRect = rowsRect(row, row);
        for (int visual = 0; visual < m_header->count(); ++visual) {
            // Columns are walked in the order shown, which differs from the model's once the user
            // has moved a section.
            const int column = m_header->logicalIndex(visual);
            if (m_header->isSectionHidden(column))
                continue;
            const QRect cell(m_header->sectionViewportPosition(column), rowRect.top(), m_header->sectionSize(column),
                             rowRect.height());
            if (!cell.intersects(area))
                continue;
            const QModelIndex index = model()->index(row, column, rootIndex());
            QStyleOptionViewItem option = base;
            option.rect = cell;
            if (selection && selection->isSelected(index))
                option.state |= QStyle::State_Selected;
            // The enabled state is only ever taken away, so in a disabled view every cell is drawn
            // disabled.
            if (!(model()->flags(index) & Qt::ItemIsEnabled))
                option.state &= ~QStyle::State_Enabled;
            itemDelegateForIndex(index)->paint(&painter, option, index);
        }
        if (row == current.row() && hasFocus()) {
            // One focus frame round the current row, as rows are selected whole.
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = rowRect;
            const bool selected = selection && selection->isRowSelected(row, rootIndex());
            focus.backgroundColor = palette().color(selected ? QPalette::Highlight : QPalette::Base);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
        }
    }
}

void FlatListView::updateGeometries()
{
    // Changing the margins or the header's geometry can lead back here through resize events and
    // geometriesChanged; the nested call returns at once.
    if (m_inGeometries)
        return;
    m_inGeometries = true;
    const int headerHeight = m_header->isHidden() ? 0 : m_header->sizeHint().height();
    // The margin has to be set before the viewport's geometry is read, since it moves the viewport
    // down to make room for the header.
    setViewportMargins(0, headerHeight, 0, 0);
    const QRect shown = viewport()->geometry();
    m_header->setGeometry(shown.left(), shown.top() - headerHeight, shown.width(), headerHeight);
    const qint64 content = qint64(rows()) * rowHeight();
    verticalScrollBar()->setSingleStep(rowHeight());
    verticalScrollBar()->setPageStep(qMax(1, shown.height()));
    // 100 rows of height 20 in a viewport of 300 give a maximum of 1700; rows that all fit give 0.
    verticalScrollBar()->setRange(0, int(std::clamp<qint64>(content - shown.height(), 0, INT_MAX)));
    horizontalScrollBar()->setSingleStep(qMax(1, fontMetrics().averageCharWidth() * 2));
    horizontalScrollBar()->setPageStep(qMax(1, shown.width()));
    horizontalScrollBar()->setRange(0, qMax(0, m_header->length() - shown.width()));
    // A smaller range may have pulled the scroll value back, so the header takes the value that
    // remains.
    m_header->setOffset(horizontalOffset());
    m_inGeometries = false;
    QAbstractItemView::updateGeometries();
}

void FlatListView::scrollContentsBy(int dx, int dy)
{
    // The scroll bars already hold their new values here, so the header is given the whole offset,
    // not the step dx.
    m_header->setOffset(horizontalOffset());
    QAbstractItemView::scrollContentsBy(dx, dy);
}

void FlatListView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // Must come before updateGeometries(), which measures the height anew and sizes the scroll
        // range by it.
        m_rowHeight = 0;
        updateGeometries();
    }
    QAbstractItemView::changeEvent(event);
}

void FlatListView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    QAbstractItemView::rowsInserted(parent, start, end);
    updateGeometries();
    // Rows inserted higher up shift those on show, so the whole viewport is redrawn.
    viewport()->update();
}

void FlatListView::reset()
{
    QAbstractItemView::reset();
    updateGeometries();
    viewport()->update();
}

void FlatListView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // The focus frame spans the row.
    if (previous.isValid())
        viewport()->update(rowsRect(previous.row(), previous.row()));
    if (current.isValid())
        viewport()->update(rowsRect(current.row(), current.row()));
    QAbstractItemView::currentChanged(current, previous);
}

int FlatListView::sizeHintForColumn(int column) const
{
    if (!model() || column < 0 || column >= columns())
        return -1;
    ensurePolished();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int n = rows();
    int width = 0, measured = 0;
    const auto measure = [&](int row) {
        const QModelIndex index = model()->index(row, column, rootIndex());
        width = qMax(width, itemDelegateForIndex(index)->sizeHint(option, index).width());
        ++measured;
    };
    // The rows on show, then others about them, below and above in turn.
    const int firstShown = rowAtClamped(0), lastShown = n == 0 ? -1 : rowAtClamped(viewport()->height());
    for (int row = firstShown; row <= lastShown && measured < m_precision; ++row)
        measure(row);
    int below = lastShown + 1, above = firstShown - 1;
    // With rows 10 to 14 on show and a precision of 8, rows 15, 9 and 16 follow. Once one end of
    // the list is reached, the other side supplies the rest.
    while (measured < m_precision && (below < n || above >= 0)) {
        if (below < n)
            measure(below++);
        if (above >= 0 && measured < m_precision)
            measure(above--);
    }
    return width;
}

void FlatListView::resizeColumnToContents(int column)
{
    if (column < 0 || column >= columns())
        return;
    const int contents = sizeHintForColumn(column);
    const int header = m_header->isHidden() ? 0 : m_header->sectionSizeHint(column);
    // The resize makes the header signal sectionResized, whose handler refits the scroll range and
    // repaints.
    m_header->resizeSection(column, qMax(contents, header));
}

} // namespace tf
