// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractItemView>
#include <QPersistentModelIndex>
#include <functional>
#include <vector>

namespace tf {

// A tree view of a two-level item model: top-level rows (groups), each with rows of its own
// (files) and nothing deeper, one column, rows of one height, the column as wide as the
// viewport (the text is elided there; no horizontal scrolling). Each row is drawn as a tree
// view draws it: the style's branch indicators (PE_IndicatorBranch) in the indentation, then
// the item delegate.
//
// It lays out only what it draws. What it keeps is a byte a group (expanded or not) and the
// visible row each group starts at, an int a group: a group shows 1 row, plus its child count
// while expanded. The starts are worked out again lazily from the lowest group that changed,
// so rows added or changed near the end cost what they add, and a point or a scroll position
// is found by a binary search over the starts. There is no object a row and no persistent
// index a group. The model's signals keep the two arrays in step with it.
//
// It offers what a tree view offers the windows: expanding and collapsing (isExpanded,
// setExpanded, expand, collapse, the expanded and collapsed signals; the branch indicator
// click, a double click on a group, +, -, Left and Right), visualRect, indexAt, scrollTo,
// keyboard movement, single or wider selection and in-place editing through the delegate.
class RowView : public QAbstractItemView
{
    Q_OBJECT

public:
    explicit RowView(QWidget *parent = nullptr);
    ~RowView() override;

    void setModel(QAbstractItemModel *model) override;

    bool isExpanded(const QModelIndex &index) const;
    void setExpanded(const QModelIndex &index, bool expanded);

    // Whether a double click on a group expands or collapses it (on by default).
    bool expandsOnDoubleClick() const { return m_expandsOnDoubleClick; }
    void setExpandsOnDoubleClick(bool on) { m_expandsOnDoubleClick = on; }

    // Which groups are shown: a group (a top-level row of the model) for which `shown` gives
    // false takes no row, nor do its files; without a filter every group is shown. The filter is
    // asked for each group as it comes, and for every group again by refilter() (the owner calls
    // it when what the filter looks at has changed).
    void setGroupFilter(std::function<bool(int row)> shown);
    void refilter();
    bool isGroupHidden(int row) const;

    // The width of one level of indentation (the branch indicator's column).
    int indentation() const;
    // The height of every row.
    int rowHeight() const;

    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;
    void doItemsLayout() override;
    void reset() override;
    // Selects every row shown (Ctrl+A where several rows may be selected): the groups shown and
    // the files of those that are expanded.
    void selectAll() override;
    // Selects the files of group `row` (expanding it), the group row itself left out.
    void selectFilesOfGroup(int row);

public slots:
    void expand(const QModelIndex &index);
    void collapse(const QModelIndex &index);

signals:
    void expanded(const QModelIndex &index);
    void collapsed(const QModelIndex &index);

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &index) const override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;

    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int groupCount() const { return int(m_open.size()); }
    QModelIndex groupIndex(int group) const;
    int childCount(int group) const;
    // The rows a group shows: itself, and its children while it is expanded.
    int shownRows(int group) const;
    // Makes the starts good up to and including `group`.
    void buildStarts(int group) const;
    // The starts from `group` on are to be worked out again; the view lays out when it next can.
    void changedFrom(int group);
    int totalRows() const;
    // The group shown at a visible row (which must exist), and the child there (-1: the group).
    void locate(int row, int *group, int *child) const;
    QModelIndex indexAtRow(int row) const;
    // The visible row of an index, -1 when it is not shown.
    int rowOf(const QModelIndex &index) const;
    int rowAtY(int y) const;
    // The group whose branch indicator is at the point (one with children), or -1.
    int branchAt(const QPoint &point) const;
    void toggle(int group);
    void drawRow(QPainter *painter, int row, int group, int child, const QModelIndex &index) const;
    void rowsRemovedFromModel(const QModelIndex &parent, int first, int last);
    void keepExpandedAcrossLayout();
    void restoreExpandedAfterLayout();

    std::vector<quint8> m_open;        // a group's expanded flag
    std::vector<quint8> m_hidden;      // a group's hidden flag (the group filter's no)
    std::function<bool(int)> m_groupFilter;
    mutable std::vector<int> m_start;  // the visible row a group starts at, good below m_valid
    mutable int m_valid = 0;
    mutable int m_rowHeight = 0;       // 0: to be measured again
    bool m_expandsOnDoubleClick = true;
    QPersistentModelIndex m_pressed;   // the row the last press was on
    QPersistentModelIndex m_hover;     // the row under the pointer
    int m_hoverBranch = -1;            // the group whose indicator is under the pointer
    QList<QPersistentModelIndex> m_openAcrossLayout; // only while the model changes its layout
    QList<QMetaObject::Connection> m_connections;
};

} // namespace tf
