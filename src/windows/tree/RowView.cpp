// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/tree/RowView.h"

#include <QHoverEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <algorithm>
#include <climits>

namespace tf {

RowView::RowView(QWidget *parent) : QAbstractItemView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The scroll bar then counts pixels, which is what verticalOffset() returns and the row
    // arithmetic expects.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff); // the column is the viewport's width
    // Without this attribute the viewport gets no hover events, and viewportEvent() could not
    // follow the pointer.
    viewport()->setAttribute(Qt::WA_Hover);
}

RowView::~RowView() = default;

void RowView::setModel(QAbstractItemModel *newModel)
{
    if (newModel == model())
        return;
    for (const QMetaObject::Connection &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    // Connected before the base view's own handlers, so that the rows are in step with the
    // model when those run.
    if (newModel) {
        // A row move is handled like a layout change: the open groups are remembered before it and
        // found again after it. Insertions are not connected here, as the base view calls the
        // virtual rowsInserted() for them.
        m_connections << connect(newModel, &QAbstractItemModel::rowsRemoved, this, &RowView::rowsRemovedFromModel)
                      << connect(newModel, &QAbstractItemModel::layoutAboutToBeChanged, this,
                                 &RowView::keepExpandedAcrossLayout)
                      << connect(newModel, &QAbstractItemModel::layoutChanged, this,
                                 &RowView::restoreExpandedAfterLayout)
                      << connect(newModel, &QAbstractItemModel::rowsAboutToBeMoved, this,
                                 &RowView::keepExpandedAcrossLayout)
                      << connect(newModel, &QAbstractItemModel::rowsMoved, this,
                                 &RowView::restoreExpandedAfterLayout);
    }
    QAbstractItemView::setModel(newModel); // resets the view
}

QModelIndex RowView::groupIndex(int group) const
{
    return model()->index(group, 0);
}

int RowView::childCount(int group) const
{
    return model()->rowCount(groupIndex(group));
}

// The number of rows a group takes on screen: 0 when hidden, 1 when closed, 4 when open with 3
// files. A hidden group keeps its open flag, so it comes back open when the filter shows it again.
int RowView::shownRows(int group) const
{
    if (m_hidden[size_t(group)])
        return 0;
    return m_open[size_t(group)] ? 1 + childCount(group) : 1;
}

// An empty function shows every group. The filter is asked for a group when rows are inserted,
// reset or laid out anew; when its answers change for another reason, refilter() has to be called.
void RowView::setGroupFilter(std::function<bool(int row)> shown)
{
    m_groupFilter = std::move(shown);
    refilter();
}

void RowView::refilter()
{
    bool changed = false;
    for (int g = 0; g < groupCount(); ++g) {
        const quint8 hide = m_groupFilter && !m_groupFilter(g) ? 1 : 0;
        if (m_hidden[size_t(g)] != hide) {
            m_hidden[size_t(g)] = hide;
            changed = true;
        }
    }
    // With no flag changed the rows are where they were, and neither the selection nor the layout
    // needs work.
    if (!changed)
        return;
    // A hidden row keeps no selection: what acts on the selection acts on what is shown.
    if (selectionModel()) {
        QItemSelection gone;
        for (const QModelIndex &i : selectionModel()->selectedIndexes())
            if (isIndexHidden(i))
                gone.select(i, i);
        if (!gone.isEmpty())
            selectionModel()->select(gone, QItemSelectionModel::Deselect);
    }
    changedFrom(0);
    viewport()->update();
}

bool RowView::isGroupHidden(int row) const
{
    return row >= 0 && row < groupCount() && m_hidden[size_t(row)];
}

// Extends m_start, the first row of each group, up to `group`, which must be an existing group.
// Entries below m_valid are right and are not worked out again. With group 0 open on 3 files and
// groups 1 and 2 closed, the starts are 0, 4 and 5. A hidden group has the same start as the group
// after it.
void RowView::buildStarts(int group) const
{
    for (; m_valid <= group; ++m_valid) {
        const int g = m_valid;
        m_start[size_t(g)] = g == 0 ? 0 : m_start[size_t(g - 1)] + shownRows(g - 1);
    }
}

// Drops the starts from `group` on; min() keeps an earlier mark that already lies lower. A group's
// own start depends on the groups before it alone, so a change in the rows below group g passes g
// + 1, and a change of whether g is shown or exists passes g or less.
void RowView::changedFrom(int group)
{
    m_valid = std::min(m_valid, std::max(group, 0));
    scheduleDelayedItemsLayout();
}

int RowView::totalRows() const
{
    const int n = groupCount();
    if (n == 0)
        return 0;
    buildStarts(n - 1);
    return m_start[size_t(n - 1)] + shownRows(n - 1);
}

// `row` must lie in 0 to totalRows() - 1. The search finds the first start beyond the row, and the
// group before it holds the row. With starts 0, 4, 4, 5, where group 1 is hidden, row 4 gives
// group 2: the last of equal starts is the shown group. `child` is -1 on the group's own row; row
// 2 gives group 0 and child 1.
void RowView::locate(int row, int *group, int *child) const
{
    buildStarts(groupCount() - 1);
    const auto end = m_start.begin() + groupCount();
    const int g = int(std::upper_bound(m_start.begin(), end, row) - m_start.begin()) - 1;
    *group = g;
    *child = row - m_start[size_t(g)] - 1;
}

QModelIndex RowView::indexAtRow(int row) const
{
    if (row < 0 || row >= totalRows())
        return {};
    int group, child;
    locate(row, &group, &child);
    const QModelIndex g = groupIndex(group);
    return child < 0 ? g : model()->index(child, 0, g);
}

// The reverse of indexAtRow(). Gives -1 for an index that takes no row now: one of another model
// or column, in a hidden group, under a closed group, or more than two levels deep.
int RowView::rowOf(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != model() || index.column() != 0)
        return -1;
    const QModelIndex parent = index.parent();
    if (!parent.isValid()) {
        if (index.row() >= groupCount() || m_hidden[size_t(index.row())])
            return -1;
        buildStarts(index.row());
        return m_start[size_t(index.row())];
    }
    const int g = parent.row();
    if (parent.parent().isValid() || g >= groupCount() || !m_open[size_t(g)] || m_hidden[size_t(g)])
        return -1;
    buildStarts(g);
    return m_start[size_t(g)] + 1 + index.row();
}

int RowView::rowHeight() const
{
    // 0 means not measured. The first group's size hint then stands for all rows, which lets a row
    // be found by division. The height used without groups is not stored, so real rows are
    // measured once they arrive, and the minimum of 1 keeps divisions by the height valid.
    if (m_rowHeight > 0)
        return m_rowHeight;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    if (groupCount() == 0) // nothing to measure yet: the font's line with a small picture
        return std::max(option.fontMetrics.height(), option.decorationSize.height()) + 2;
    const QModelIndex first = groupIndex(0);
    const int height = itemDelegateForIndex(first)->sizeHint(option, first).height();
    m_rowHeight = std::max(height, 1);
    return m_rowHeight;
}

int RowView::indentation() const
{
    return style()->pixelMetric(QStyle::PM_TreeViewIndentation, nullptr, this);
}

int RowView::rowAtY(int y) const
{
    // With the view scrolled by 130 pixels and rows 20 high, y = 5 gives 135 / 20, row 6. The
    // negative case is caught before the division, since -5 / 20 is 0 in C++ and would name the
    // first row.
    const qint64 at = qint64(y) + verticalOffset();
    if (at < 0)
        return -1;
    const qint64 row = at / rowHeight();
    return row < totalRows() ? int(row) : -1;
}

bool RowView::isExpanded(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != model() || index.parent().isValid() || index.row() >= groupCount())
        return false;
    return m_open[size_t(index.row())] != 0;
}

// The one place where a group is opened or closed by the user or the program. The signal goes out
// after the flag and the starts are updated, so a slot sees the new state, and not at all when the
// group already is as asked.
void RowView::setExpanded(const QModelIndex &index, bool on)
{
    if (!index.isValid() || index.model() != model() || index.parent().isValid() || index.column() != 0)
        return; // only groups open
    const int g = index.row();
    if (g >= groupCount() || (m_open[size_t(g)] != 0) == on)
        return;
    m_open[size_t(g)] = on ? 1 : 0;
    changedFrom(g + 1);
    if (on)
        emit expanded(index);
    else
        emit collapsed(index);
}

void RowView::expand(const QModelIndex &index)
{
    setExpanded(index, true);
}

void RowView::collapse(const QModelIndex &index)
{
    setExpanded(index, false);
}

void RowView::toggle(int group)
{
    const QModelIndex g = groupIndex(group);
    setExpanded(g, !isExpanded(g));
    // Brings the scroll bar's range up to date at once instead of waiting for the delayed layout.
    updateGeometries();
    viewport()->update();
}

QRect RowView::visualRect(const QModelIndex &index) const
{
    const int row = rowOf(index);
    if (row < 0)
        return {};
    const int h = rowHeight();
    // A group's item starts one indentation in and a file's two, which leaves room for the branch
    // indicators that drawRow() paints to the left.
    const int x = indentation() * (index.parent().isValid() ? 2 : 1);
    const qint64 y = qint64(row) * h - verticalOffset();
    // QRect holds int, while y can pass its range in a long list. Half the range leaves room to
    // add the height.
    if (y < INT_MIN / 2 || y > INT_MAX / 2)
        return {}; // far out of sight
    return QRect(x, int(y), viewport()->width() - x, h);
}

// Only the row counts, not the indentation: a point left of the item still gives that row's index.
QModelIndex RowView::indexAt(const QPoint &point) const
{
    if (point.x() < 0 || point.x() >= viewport()->width())
        return {};
    return indexAtRow(rowAtY(point.y()));
}

void RowView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid() || index.model() != model())
        return;
    // A row inside a collapsed group comes into sight with its group opened.
    const QModelIndex parent = index.parent();
    // Groups are opened only while the view is idle, not during a drag, a selection or an edit.
    if (parent.isValid() && state() == NoState && !isExpanded(parent))
        expand(parent);
    // An expand() just above has only scheduled its layout. Without running it now, the bar would
    // clamp the new value to the old range.
    executeDelayedItemsLayout(); // the scroll bar's range follows the rows
    const int row = rowOf(index);
    if (row < 0)
        return;
    const int h = rowHeight();
    const qint64 top = qint64(row) * h;
    const qint64 area = viewport()->height();
    const qint64 now = verticalScrollBar()->value();
    qint64 to = now;
    switch (hint) {
    case EnsureVisible:
        // The least movement that shows the whole row. With rows of 20, an area of 100 and the bar
        // at 0, row 10 has its top at 200 and its end at 220, so the bar goes to 120. A row
        // already in sight leaves it alone.
        if (top < now)
            to = top;
        else if (top + h > now + area)
            to = top + h - area;
        break;
    case PositionAtTop:
        to = top;
        break;
    case PositionAtBottom:
        to = top + h - area;
        break;
    case PositionAtCenter:
        to = top - (area - h) / 2;
        break;
    }
    verticalScrollBar()->setValue(int(std::clamp<qint64>(to, 0, INT_MAX)));
}

void RowView::doItemsLayout()
{
    m_rowHeight = 0; // measured again, as the font or the pictures may have changed
    QAbstractItemView::doItemsLayout(); // updateGeometries and a repaint
}

// Sizes the flags for the new rows with every group closed, and asks the filter again. This comes
// before the base reset, so that whatever it sets off finds arrays that fit the model. The pressed
// and hovered places are forgotten, as their rows may be gone.
void RowView::reset()
{
    const int n = model() ? model()->rowCount() : 0;
    m_open.assign(size_t(n), 0);
    m_hidden.assign(size_t(n), 0);
    for (int g = 0; g < n; ++g)
        m_hidden[size_t(g)] = m_groupFilter && !m_groupFilter(g) ? 1 : 0;
    m_start.assign(size_t(n), 0);
    m_valid = 0;
    m_rowHeight = 0;
    m_pressed = QPersistentModelIndex();
    m_hover = QPersistentModelIndex();
    m_hoverBranch = -1;
    QAbstractItemView::reset();
}

void RowView::selectAll()
{
    if (!selectionModel() || selectionMode() == SingleSelection || selectionMode() == NoSelection)
        return;
    // A selection range lies under a single parent, so groups and files need ranges of their own.
    // Files of closed groups and all of a hidden group stay out: what is selected is what is
    // shown.
    QItemSelection all;
    for (int g = 0; g < groupCount(); ++g) {
        if (m_hidden[size_t(g)])
            continue;
        all.select(groupIndex(g), groupIndex(g));
        if (m_open[size_t(g)] && childCount(g) > 0)
            all.select(model()->index(0, 0, groupIndex(g)), model()->index(childCount(g) - 1, 0, groupIndex(g)));
    }
    selectionModel()->select(all, QItemSelectionModel::ClearAndSelect);
}

void RowView::selectFilesOfGroup(int row)
{
    if (!selectionModel() || row < 0 || row >= groupCount() || m_hidden[size_t(row)] || childCount(row) == 0)
        return;
    const QModelIndex g = groupIndex(row);
    expand(g);
    const QModelIndex first = model()->index(0, 0, g), last = model()->index(childCount(row) - 1, 0, g);
    // The current index moves first without a selection change; the next call then replaces the
    // selection with all files of the group in one step.
    selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    selectionModel()->select(QItemSelection(first, last), QItemSelectionModel::ClearAndSelect);
}

int RowView::horizontalOffset() const
{
    return 0;
}

int RowView::verticalOffset() const
{
    return verticalScrollBar()->value();
}

// A file is hidden with its group. A file in a closed group does not count as hidden, so
// refilter() leaves it selected.
bool RowView::isIndexHidden(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != model())
        return false;
    const QModelIndex parent = index.parent();
    return isGroupHidden(parent.isValid() ? parent.row() : index.row());
}

QModelIndex RowView::moveCursor(CursorAction action, Qt::KeyboardModifiers)
{
    executeDelayedItemsLayout();
    const int total = totalRows();
    if (total == 0)
        return {};
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return indexAtRow(0);
    int row = rowOf(current);
    // A file under a closed group has no row, so the move starts from its group. If that group is
    // hidden too, the cursor goes to the first row.
    if (row < 0)
        row = rowOf(current.parent()); // inside a collapsed group: move from the group
    if (row < 0)
        return indexAtRow(0);
    // Whole rows that fit: a height of 310 with rows of 20 makes a page of 15. At least 1, so that
    // a very low view still moves.
    const int page = std::max(1, viewport()->height() / rowHeight());
    switch (action) {
    case MoveUp:
    case MovePrevious:
        return indexAtRow(std::max(row - 1, 0));
    case MoveDown:
    case MoveNext:
        return indexAtRow(std::min(row + 1, total - 1));
    case MovePageUp:
        return indexAtRow(std::max(row - page, 0));
    case MovePageDown:
        return indexAtRow(std::min(row + page, total - 1));
    case MoveHome:
        return indexAtRow(0);
    case MoveEnd:
        return indexAtRow(total - 1);
    case MoveLeft:
        // a file goes to its group (an expanded group is collapsed before, in keyPressEvent)
        return current.parent().isValid() ? current.parent() : current;
    case MoveRight:
        // an expanded group goes to its first file
        if (!current.parent().isValid() && isExpanded(current) && childCount(current.row()) > 0)
            return model()->index(0, 0, current);
        return current;
    }
    return current;
}

void RowView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    if (!selectionModel() || rect.isNull())
        return;
    executeDelayedItemsLayout();
    const QRect r = rect.normalized();
    int first = rowAtY(r.top()), last = rowAtY(r.bottom());
    // Neither corner is on a row, as for a click below the last one. A command with the Clear
    // flag, such as ClearAndSelect, then empties the selection; others leave it.
    if (first < 0 && last < 0) {
        if (command & QItemSelectionModel::Clear)
            selectionModel()->clear();
        return;
    }
    if (selectionMode() == SingleSelection) {
        // one row: the one the pointer is on (the rectangle's far corner, as given)
        int row = rowAtY(rect.bottom());
        // The far corner is past the rows: use whichever corner did hit one.
        if (row < 0)
            row = last >= 0 ? last : first;
        const QModelIndex i = indexAtRow(row);
        selectionModel()->select(QItemSelection(i, i), command);
        return;
    }
    // The rows the rectangle spans, in the order they are shown.
    if (first < 0)
        first = 0;
    if (last < 0)
        last = totalRows() - 1;
    int g, c, gl, cl;
    locate(first, &g, &c);
    locate(last, &gl, &cl);
    QItemSelection selection;
    // A range starting on a group's own row (c is -1) takes in that group; one starting on a file
    // begins with the next group. From file 1 of group 0, which has 3 files, to the row of group
    // 2, the groups are 1 and 2 and the files are 1 and 2 of group 0.
    const int topFirst = c < 0 ? g : g + 1;
    // the groups in between, in runs of shown ones
    for (int k = topFirst; k <= gl;) {
        if (m_hidden[size_t(k)]) {
            ++k;
            continue;
        }
        // Hidden groups have to split the run, since one selection range covers all model rows
        // between its ends.
        int end = k;
        while (end + 1 <= gl && !m_hidden[size_t(end + 1)])
            ++end;
        selection.append(QItemSelectionRange(groupIndex(k), groupIndex(end)));
        k = end + 1;
    }
    for (int k = g; k <= gl; ++k) {
        if (!m_open[size_t(k)] || m_hidden[size_t(k)])
            continue;
        const int from = k == g ? std::max(c, 0) : 0;
        // When the last row is a group's own, cl is -1, so from <= to fails and none of its files
        // are taken.
        const int to = k == gl ? cl : childCount(k) - 1;
        if (from <= to) {
            const QModelIndex p = groupIndex(k);
            selection.append(QItemSelectionRange(model()->index(from, 0, p), model()->index(to, 0, p)));
        }
    }
    selectionModel()->select(selection, command);
}

// The area to repaint for a selection, as full-width strips from a range's first to its last shown
// row. Files of open groups lying between two selected groups are included: with starts 0 and 4,
// the range of both groups covers rows 0 to 4, which repaints more than needed but leaves nothing
// stale.
QRegion RowView::visualRegionForSelection(const QItemSelection &selection) const
{
    QRegion region;
    const QRect area = viewport()->rect();
    const int h = rowHeight();
    for (const QItemSelectionRange &range : selection) {
        if (!range.isValid() || range.model() != model())
            continue;
        const QModelIndex topIndex = range.topLeft();
        const int top = rowOf(topIndex);
        if (top < 0)
            continue;
        int bottom = rowOf(range.bottomRight());
        // The range's end has no row of its own, as when its group is hidden, so the height is
        // taken from the number of model rows.
        if (bottom < top)
            bottom = top + (range.bottom() - range.top());
        const qint64 y = qint64(top) * h - verticalOffset();
        const qint64 height = qint64(bottom - top + 1) * h;
        // Clipped in 64 bits to just beyond the viewport before the narrowing to int, as a long
        // range can be taller than an int can hold.
        const qint64 y0 = std::max<qint64>(y, area.top() - 1), y1 = std::min<qint64>(y + height, area.bottom() + 2);
        if (y1 > y0)
            region += QRect(0, int(y0), area.width(), int(y1 - y0));
    }
    return region;
}

void RowView::updateGeometries()
{
    const int h = rowHeight();
    const int area = viewport()->height();
    const qint64 content = qint64(totalRows()) * h;
    QScrollBar *bar = verticalScrollBar();
    bar->setSingleStep(h);
    bar->setPageStep(std::max(area, 1));
    // 50 rows of 20 make 1000 pixels; in an area of 300 the bar runs from 0 to 700. When all rows
    // fit, the range is 0 to 0.
    bar->setRange(0, int(std::clamp<qint64>(content - area, 0, INT_MAX)));
    horizontalScrollBar()->setRange(0, 0);
    QAbstractItemView::updateGeometries(); // the editors follow their rows
}

void RowView::scrollContentsBy(int dx, int dy)
{
    Q_UNUSED(dx); // never scrolled across
    if (dy == 0)
        return;
    // Nothing now in sight stays in sight, so the whole viewport is repainted.
    if (std::abs(dy) >= viewport()->height()) {
        viewport()->update();
        // the editors are the viewport's children: they move with a scroll
        viewport()->scroll(0, dy);
        return;
    }
    // Areas already waiting for a repaint have to move with the contents, or the wrong strip would
    // be painted after the scroll.
    scrollDirtyRegion(0, dy);
    viewport()->scroll(0, dy);
}

void RowView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    if (!parent.isValid()) {
        // New groups start closed. The flags are inserted at the same place as the rows, so the
        // flags of later groups move along with them.
        m_open.insert(m_open.begin() + start, size_t(end - start + 1), 0);
        m_hidden.insert(m_hidden.begin() + start, size_t(end - start + 1), 0);
        if (m_groupFilter)
            for (int g = start; g <= end; ++g)
                m_hidden[size_t(g)] = m_groupFilter(g) ? 0 : 1;
        m_start.resize(m_open.size());
        // All groups are new, so the height measured before, if any, came from other rows.
        if (m_open.size() == size_t(end - start + 1))
            m_rowHeight = 0; // the first rows: measure them
        changedFrom(start);
    } else if (!parent.parent().isValid() && parent.row() < groupCount()) {
        const int g = parent.row();
        // New files shift only the groups after this one, hence g + 1. In a closed group no row
        // moves.
        if (m_open[size_t(g)])
            changedFrom(g + 1);
        else
            update(parent); // its branch indicator may change
    }
    QAbstractItemView::rowsInserted(parent, start, end);
}

// Runs once the model has dropped the rows and, by the order of connection in setModel(), before
// the base view's handlers, which may already ask for rows by the new numbering.
void RowView::rowsRemovedFromModel(const QModelIndex &parent, int first, int last)
{
    if (!parent.isValid()) {
        if (first >= groupCount())
            return;
        // erase() needs a range inside the arrays, so the end is cut to the last group held.
        last = std::min(last, groupCount() - 1);
        m_open.erase(m_open.begin() + first, m_open.begin() + last + 1);
        m_hidden.erase(m_hidden.begin() + first, m_hidden.begin() + last + 1);
        m_start.resize(m_open.size()); // the starts from `first` on are worked out again
        changedFrom(first);
    } else if (!parent.parent().isValid() && parent.row() < groupCount()) {
        const int g = parent.row();
        if (m_open[size_t(g)])
            changedFrom(g + 1);
        else
            update(parent);
    }
}

// The open flags go by row number, which a new order makes meaningless. Persistent indexes follow
// their groups: one open at row 2 that is sorted to row 0 gets m_open[0] set in
// restoreExpandedAfterLayout().
void RowView::keepExpandedAcrossLayout()
{
    m_openAcrossLayout.clear();
    for (int g = 0; g < groupCount(); ++g)
        if (m_open[size_t(g)])
            m_openAcrossLayout.append(QPersistentModelIndex(groupIndex(g)));
}

void RowView::restoreExpandedAfterLayout()
{
    const int n = model()->rowCount();
    // Flags are rebuilt from nothing, since the number of groups may differ too. A remembered
    // group that no longer exists has an invalid index and is skipped, and the filter is asked by
    // the new row numbers.
    m_open.assign(size_t(n), 0);
    for (const QPersistentModelIndex &g : std::as_const(m_openAcrossLayout))
        if (g.isValid() && !g.parent().isValid() && g.row() < n)
            m_open[size_t(g.row())] = 1;
    m_openAcrossLayout.clear();
    m_hidden.assign(size_t(n), 0);
    for (int g = 0; g < n; ++g)
        m_hidden[size_t(g)] = m_groupFilter && !m_groupFilter(g) ? 1 : 0;
    m_start.assign(size_t(n), 0);
    m_valid = 0;
    m_rowHeight = 0;
    scheduleDelayedItemsLayout();
}

// The group whose open/close indicator lies under the point, or -1. Files and groups without files
// have no indicator. The style decides the size and place of the indicator inside the first
// indentation, so a click beside it counts as a click on the row.
int RowView::branchAt(const QPoint &point) const
{
    if (!viewport()->rect().contains(point))
        return -1;
    const int row = rowAtY(point.y());
    if (row < 0)
        return -1;
    int group, child;
    locate(row, &group, &child);
    if (child >= 0 || childCount(group) == 0)
        return -1;
    QStyleOption option;
    option.initFrom(this);
    const int h = rowHeight();
    option.rect = QRect(0, int(qint64(row) * h - verticalOffset()), indentation(), h);
    const QRect indicator = style()->subElementRect(QStyle::SE_TreeViewDisclosureItem, &option, this);
    return indicator.contains(point) ? group : -1;
}

void RowView::mousePressEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    const int branch = branchAt(p);
    // The style says whether an indicator acts on the press or on the release. Both handlers ask
    // for the same hint, so that one click toggles just once.
    if (branch >= 0) {
        // the indicator opens or closes its group; the press selects nothing
        if ((state() == NoState || state() == EditingState) &&
            style()->styleHint(QStyle::SH_ListViewExpand_SelectMouseType, nullptr, this) == QEvent::MouseButtonPress)
            toggle(branch);
        // With no pressed row remembered, a double click that lands on a row right after this is
        // taken as its first press.
        m_pressed = QPersistentModelIndex();
        return;
    }
    m_pressed = indexAt(p);
    QAbstractItemView::mousePressEvent(event);
}

void RowView::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    const int branch = branchAt(p);
    if (branch < 0) {
        QAbstractItemView::mouseReleaseEvent(event);
        return;
    }
    // The base handler is skipped over an indicator, so a drag that ends there must be closed
    // here, or the view would stay in the dragging state.
    if (state() == DragSelectingState || state() == DraggingState)
        setState(NoState);
    if (style()->styleHint(QStyle::SH_ListViewExpand_SelectMouseType, nullptr, this) == QEvent::MouseButtonRelease)
        toggle(branch);
}

void RowView::mouseMoveEvent(QMouseEvent *event)
{
    // Moves over an indicator are kept from the base view, so they neither select nor start a
    // drag.
    if (branchAt(event->position().toPoint()) < 0)
        QAbstractItemView::mouseMoveEvent(event);
}

void RowView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    if (state() != NoState || !viewport()->rect().contains(p))
        return;
    if (branchAt(p) >= 0)
        return; // the press on the indicator did the work
    if (rowAtY(p.y()) < 0)
        return; // below the rows
    // Persistent, because slots run by the base handler may change the model before the index is
    // used again below.
    const QPersistentModelIndex index = indexAt(p);
    // The two clicks fell on different rows, so the second is handled as a plain press.
    if (m_pressed != index) {
        mousePressEvent(event);
        return;
    }
    // The base view signals the double click, starts an edit where the triggers ask for one, and
    // keeps the release that follows from counting as a click.
    QAbstractItemView::mouseDoubleClickEvent(event);
    // The row may have gone in a slot, or the double click may have started an edit; in either
    // case the group is left as it is.
    if (!index.isValid() || state() != NoState)
        return;
    if (m_expandsOnDoubleClick && !index.parent().isValid() && childCount(index.row()) > 0)
        toggle(index.row());
}

void RowView::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex current = currentIndex();
    if (current.isValid()) {
        const bool group = !current.parent().isValid();
        switch (event->key()) {
        // '*' does the same as '+' here: it opens the current group alone. After these keys the
        // event still goes on to the base class, unlike Left and Right when they open or close a
        // group.
        case Qt::Key_Plus:
        case Qt::Key_Asterisk:
            expand(current);
            break;
        case Qt::Key_Minus:
            collapse(current);
            break;
        case Qt::Key_Left:
            // Some platforms mark arrow keys with the keypad modifier, so it is ignored. With
            // another modifier, on a file or on a closed group, the key goes to the base class and
            // from there to moveCursor().
            if (group && isExpanded(current) && !(event->modifiers() & ~Qt::KeypadModifier)) {
                collapse(current);
                event->accept();
                return;
            }
            break;
        case Qt::Key_Right:
            if (group && !isExpanded(current) && childCount(current.row()) > 0 &&
                !(event->modifiers() & ~Qt::KeypadModifier)) {
                expand(current);
                event->accept();
                return;
            }
            break;
        default:
            break;
        }
    }
    QAbstractItemView::keyPressEvent(event);
}

bool RowView::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
    case QEvent::HoverLeave: {
        const QPoint p = static_cast<QHoverEvent *>(event)->position().toPoint();
        const bool leave = event->type() == QEvent::HoverLeave;
        const QModelIndex now = leave ? QModelIndex() : indexAt(p);
        const int branch = leave ? -1 : branchAt(p);
        // Only the row left and the row entered are repainted, across the full width because the
        // branch indicators change with the hover too. Moves inside one row cost nothing.
        if (now != m_hover || branch != m_hoverBranch) {
            const int h = rowHeight(), w = viewport()->width();
            for (const QModelIndex &i : {QModelIndex(m_hover), now})
                if (const int row = rowOf(i); row >= 0)
                    viewport()->update(QRect(0, int(qint64(row) * h - verticalOffset()), w, h));
            // The hovered indicator is remembered by group number, and groups may have been
            // removed since, so it is checked first.
            if (m_hoverBranch >= 0 && m_hoverBranch < groupCount())
                update(groupIndex(m_hoverBranch));
            m_hover = now;
            m_hoverBranch = branch;
        }
        break;
    }
    default:
        break;
    }
    return QAbstractItemView::viewportEvent(event);
}

void RowView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // The row height comes from the delegate's size hint, which depends on the font and the
        // style.
        m_rowHeight = 0;
        scheduleDelayedItemsLayout();
    }
    QAbstractItemView::changeEvent(event);
}

void RowView::paintEvent(QPaintEvent *event)
{
    // Pending changes are laid out first, so that the scroll offset and the rows painted belong
    // together.
    executeDelayedItemsLayout();
    const int total = totalRows();
    if (total == 0)
        return;
    QPainter painter(viewport());
    const QRect area = event->rect();
    const int h = rowHeight();
    const qint64 offset = verticalOffset();
    // Only rows touching the area to repaint are drawn. With an offset of 130, rows of 20 and an
    // area from 0 to 99, these are rows 6 to 11.
    const qint64 firstRow = std::max<qint64>(0, (area.top() + offset) / h);
    const qint64 lastRow = std::min<qint64>(total - 1, (area.bottom() + offset) / h);
    if (firstRow > lastRow)
        return;
    int group, child;
    locate(int(firstRow), &group, &child);
    // The group is searched for once and then followed by counting. `shown` includes the group's
    // own row, so its last file is shown - 2: an open group with 3 files has shown = 4 and files 0
    // to 2, a closed one has shown = 1 and is left at once.
    int shown = shownRows(group);
    for (int row = int(firstRow); row <= int(lastRow); ++row) {
        const QModelIndex g = groupIndex(group);
        drawRow(&painter, row, group, child, child < 0 ? g : model()->index(child, 0, g));
        // the group's files follow it while it is open, then the next group
        if (++child > shown - 2) {
            child = -1;
            do {
                ++group;
                // Past the last group a count of 1 ends this loop; the outer loop has then reached
                // its last row, so no such group is drawn.
                shown = group < groupCount() ? shownRows(group) : 1;
            } while (shown == 0); // hidden groups take no row
        }
    }
}

// Paints one row from back to front: the background under the indentation and the item, the branch
// indicators, then the item through its delegate. `row` is the place on screen, `group` and
// `child` the place in the model, with child -1 for the group itself.
void RowView::drawRow(QPainter *painter, int row, int group, int child, const QModelIndex &index) const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int h = rowHeight();
    const int indent = indentation();
    const int y = int(qint64(row) * h - verticalOffset());
    const int width = viewport()->width();
    const int kids = childCount(group);
    const bool open = m_open[size_t(group)] != 0;
    const bool moreGroups = group + 1 < groupCount();
    const bool moreFiles = child >= 0 && child + 1 < kids;
    const int level = child < 0 ? 0 : 1;
    // With an indentation of 20, a group's item starts at 20 and a file's at 40.
    const int itemX = indent * (level + 1);

    option.state |= child < 0 ? ((open ? QStyle::State_Open : QStyle::State_None) |
                                 (kids > 0 ? QStyle::State_Children : QStyle::State_None) |
                                 (moreGroups ? QStyle::State_Sibling : QStyle::State_None))
                              : (moreFiles ? QStyle::State_Sibling : QStyle::State_None);
    option.showDecorationSelected = true; // whole rows are selected
    option.viewItemPosition = QStyleOptionViewItem::OnlyOne;
    const bool selected = selectionModel() && selectionModel()->isSelected(index);
    if (selected)
        option.state |= QStyle::State_Selected;
    if (hasFocus() && index == currentIndex())
        option.state |= QStyle::State_HasFocus;
    const bool hover = m_hover.isValid() && index == m_hover;
    option.state.setFlag(QStyle::State_MouseOver, hover);
    if (option.state & QStyle::State_Enabled) {
        // An enabled item is drawn in the active colours only while the view is active; a disabled
        // item in an enabled view gets the disabled ones.
        QPalette::ColorGroup colors = QPalette::Inactive;
        if (!(model()->flags(index) & Qt::ItemIsEnabled)) {
            option.state &= ~QStyle::State_Enabled;
            colors = QPalette::Disabled;
        } else if (option.state & QStyle::State_Active) {
            colors = QPalette::Active;
        }
        option.palette.setCurrentColorGroup(colors);
    }
    // Alternation goes by the row on screen, so the stripes stay regular when groups are opened,
    // closed or hidden.
    if (alternatingRowColors())
        option.features.setFlag(QStyleOptionViewItem::Alternate, row & 1);

    // The background of the indentation (selection and alternate rows), then of the item.
    QStyleOptionViewItem back = option;
    back.rect = QRect(0, y, itemX, h);
    back.showDecorationSelected = style()->styleHint(QStyle::SH_ItemView_ShowDecorationSelected, &back, this);
    style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &back, painter, this);
    // The selection under the item itself is left to the delegate, whose option still has the
    // selected state.
    back.state &= ~QStyle::State_Selected;
    back.rect = QRect(itemX, y, width - itemX, h);
    style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &back, painter, this);

    // The branch indicators: the row's own, then its group's line past a file.
    QStyleOptionViewItem branch;
    initViewItemOption(&branch);
    QStyle::State extra = QStyle::State_None;
    if (isEnabled())
        extra |= QStyle::State_Enabled;
    if (hasFocus())
        extra |= QStyle::State_Active;
    if (selected)
        extra |= QStyle::State_Selected;
    if (alternatingRowColors())
        branch.features.setFlag(QStyleOptionViewItem::Alternate, row & 1);
    const bool hoverBranch = hover || (child < 0 && group == m_hoverBranch);
    branch.rect = QRect(indent * level, y, indent, h);
    branch.state = QStyle::State_Item | extra;
    if (child < 0) {
        if (moreGroups)
            branch.state |= QStyle::State_Sibling;
        if (kids > 0)
            branch.state |= QStyle::State_Children;
        if (open)
            branch.state |= QStyle::State_Open;
    } else if (moreFiles) {
        branch.state |= QStyle::State_Sibling;
    }
    branch.state.setFlag(QStyle::State_MouseOver, hoverBranch);
    style()->drawPrimitive(QStyle::PE_IndicatorBranch, &branch, painter, this);
    // A file has two cells to its left: its own at one indentation, drawn above, and this one at
    // 0, where the line of its group runs on to the next group.
    if (child >= 0) {
        branch.rect = QRect(0, y, indent, h);
        branch.state = extra | (moreGroups ? QStyle::State_Sibling : QStyle::State_None);
        branch.state.setFlag(QStyle::State_MouseOver, hover);
        style()->drawPrimitive(QStyle::PE_IndicatorBranch, &branch, painter, this);
    }

    option.rect = QRect(itemX, y, width - itemX, h);
    itemDelegateForIndex(index)->paint(painter, option, index);
}

} // namespace tf
