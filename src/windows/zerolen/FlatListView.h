// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractItemView>

class QHeaderView;

namespace tf {

// A list of rows of equal height under a header of columns, over the top-level rows of a table
// model. It keeps nothing per row: a row's place is its number times the row height, and its
// cells are asked of the model when it is drawn, so a list of a million rows costs what its
// model costs. Rows are selected whole; columns can be resized and moved in the header.
class FlatListView : public QAbstractItemView
{
    Q_OBJECT
public:
    explicit FlatListView(QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model) override;
    QHeaderView *header() const { return m_header; }

    int columnWidth(int column) const;
    void setColumnWidth(int column, int width);
    // Sizes the column to the widest of its cells on show and of others about them,
    // contentsPrecision() rows in all, and never narrower than its header's text.
    void resizeColumnToContents(int column);
    void setContentsPrecision(int rows) { m_precision = rows; }
    int contentsPrecision() const { return m_precision; }
    // The height of every row, from the font and the style.
    int rowHeight() const;

    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;
    int sizeHintForColumn(int column) const override;
    void reset() override;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &) const override { return false; }
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;
    void paintEvent(QPaintEvent *event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent *event) override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    int rows() const;
    int columns() const;
    // The rows first..last where they stand in the viewport, across every column.
    QRect rowsRect(int first, int last) const;
    // The row at viewport height y, kept within the rows.
    int rowAtClamped(int y) const;

    QHeaderView *m_header;
    int m_precision = 1000;
    mutable int m_rowHeight = 0; // 0: to be measured
    bool m_inGeometries = false;
};

} // namespace tf
