// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/zerolen/ZeroLenFrm.h"

#include "windows/common/FileMenu.h"
#include "windows/common/Placement.h"
#include "windows/zerolen/FlatListView.h"

#include "run/EventPump.h"
#include "windows/common/WindowSize.h"
#include "run/NumberForms.h"
#include "platform/ListFileWriter.h"

#include "platform/Dialogs.h"
#include "results/RunResults.h"
#include "results/ResultTexts.h"

#include <QCloseEvent>
#include <QFile>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QAbstractTableModel>
#include <QItemSelectionModel>
#include <QTimer>
#include <deque>

namespace tf {

// The rows of the list: one entry each, its cells formed when the view asks for them (the
// rows on show, a few dozen at a time), its type name looked up once per ending. Rows added
// while the list is built reach the view together, at most every BatchIntervalMs (and when
// anything else changes), so that the view lays its rows out once per batch, not per row.
class ZeroListModel : public QAbstractTableModel
{
public:
    static constexpr int BatchIntervalMs = 200;
    static constexpr int DatesMeasured = 200;

    explicit ZeroListModel(QObject *parent) : QAbstractTableModel(parent)
    {
        m_timer.setSingleShot(true);
        m_timer.setInterval(BatchIntervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { publish(); });
    }

    // What a row needs of its file: 40 bytes a row, the path's bytes in the run's path book and
    // the date the row shows: the file's creation (birth) time where its file system keeps one
    // (`born`), else its last write. The rows grow in blocks (no copying of them all as they
    // grow, no room kept spare).
    struct Row
    {
        PathRef path;
        qint64 time = 0;
        bool dated = false;
        bool born = false;
    };
    std::deque<Row> rows;

    void append(const ZeroFile &file)
    {
        rows.push_back(Row{file.file.path, file.createdKnown ? file.created : file.file.time,
                           file.dated || file.createdKnown, file.createdKnown});
        count(rows.back(), +1);
        if (!m_timer.isActive())
            m_timer.start();
    }

    // Hands the view every row it has not been told of yet.
    void publish()
    {
        m_timer.stop();
        const int all = int(rows.size());
        if (all > m_shown) {
            beginInsertRows(QModelIndex(), m_shown, all - 1);
            m_shown = all;
            endInsertRows();
        }
        datesFormChanged();
    }

    // The date column's heading: "Created" while any row shows a creation time or none is
    // dated, "Modified" when every dated row shows its last write (a file system without
    // creation times). Where both kinds are listed, a last write reads "… (modified)".
    bool allModified() const { return m_born == 0 && m_modified > 0; }
    QString dateHeading() const
    {
        return allModified() ? QStringLiteral("Modified") : QStringLiteral("Created");
    }

    QString cell(int row, int column) const
    {
        const Row &z = rows[size_t(row)];
        switch (column) {
        case 0: return ZeroNameText(z.path);
        case 1: return ZeroFolderText(z.path);
        case 2: {
            ZeroFile file;
            file.file.path = z.path;
            return ZeroTypeText(file);
        }
        case 3:
            if (!z.dated)
                return QString();
            if (z.born || m_born == 0)
                return ZeroDateText(z.time);
            return ZeroDateText(z.time) + QStringLiteral(" (modified)");
        default: return QString();
        }
    }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_shown; }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 4; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        // The name and the folder, which may be shown elided, have their whole text as tooltip.
        if (role == Qt::DisplayRole || (role == Qt::ToolTipRole && index.column() <= 1))
            return cell(index.row(), index.column());
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        static const char *const names[] = {"Name", "In Folder", "Type"};
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 3)
            return {};
        return section == 3 ? dateHeading() : QString::fromLatin1(names[section]);
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
    }

    void renamed(int row, const QByteArray &to)
    {
        rows[size_t(row)].path = to;
        if (row < m_shown)
            emit dataChanged(index(row, 0), index(row, 3));
    }

    // Takes out rows first..last.
    void take(int first, int last)
    {
        publish();
        beginRemoveRows(QModelIndex(), first, last);
        for (int r = first; r <= last; ++r)
            count(rows[size_t(r)], -1);
        rows.erase(rows.begin() + first, rows.begin() + last + 1);
        m_shown = int(rows.size());
        endRemoveRows();
        datesFormChanged();
    }

private:
    void count(const Row &row, int by)
    {
        if (row.born)
            m_born += by;
        else if (row.dated)
            m_modified += by;
    }
    // Tells the view when the heading or the form of the last writes' dates has changed.
    void datesFormChanged()
    {
        const int form = (allModified() ? 1 : 0) | (m_born > 0 ? 2 : 0);
        if (form == m_form)
            return;
        m_form = form;
        emit headerDataChanged(Qt::Horizontal, 3, 3);
        if (m_shown > 0)
            emit dataChanged(index(0, 3), index(m_shown - 1, 3));
    }

    int m_shown = 0;    // rows the view has been told of
    qsizetype m_born = 0;     // rows that show a creation time
    qsizetype m_modified = 0; // dated rows that show a last write
    int m_form = 0;           // the form datesFormChanged last told of
    QTimer m_timer;
};

namespace {

ZeroLenFrm *s_current = nullptr;

// Design sizes, in twips.
constexpr int FormWidth = 8535, FormHeight = 3135;
constexpr int ListHeight = 2535;
constexpr int ButtonHeight = 375;

void yieldToEvents() { PumpEvents(); }

} // namespace

ZeroLenFrm::ZeroLenFrm(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("zeroLengthWindow"));
    setWindowTitle(QStringLiteral("Twinfold - Zero Length Files"));
    const auto px = [this](int twips) { return qRound(twips * logicalDpiX() / 1440.0); };

    m_fileList = new FlatListView(this);
    m_fileList->setObjectName(QStringLiteral("fileList"));
    m_model = new ZeroListModel(this);
    m_fileList->setModel(m_model);
    m_fileList->header()->setSectionsClickable(false);
    // The "Created" column is sized to the dates of the rows on show and of others about them,
    // this many rows in all: a date's text takes tens of microseconds to form and measure, and
    // the texts of one date form differ little in width.
    m_fileList->setContentsPrecision(ZeroListModel::DatesMeasured);
    m_fileList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_fileList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // A long folder keeps its start and its end in sight.
    m_fileList->setTextElideMode(Qt::ElideMiddle);
    m_fileList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_fileList->setColumnWidth(0, px(1800));
    m_fileList->setColumnWidth(1, px(3300));
    m_fileList->setColumnWidth(2, px(1500));
    m_fileList->setColumnWidth(3, px(1900));
    m_fileList->setGeometry(0, 0, px(FormWidth), px(ListHeight));
    m_fileList->setEnabled(false);
    m_fileList->viewport()->setMouseTracking(true);
    m_fileList->viewport()->installEventFilter(this);
    // Keyboard selection updates the buttons as well as clicks and mouse moves do.
    connect(m_fileList->selectionModel(), &QItemSelectionModel::selectionChanged, this, &ZeroLenFrm::updateButtons);
    // The right-click menu on a file (a child of the view).
    new FileMenu(m_fileList, [this]() -> FileMenu::File {
        const QModelIndex current = m_fileList->currentIndex();
        if (!current.isValid())
            return {};
        const QByteArray path = rowPath(current.row());
        return {path, QFile::decodeName(path)};
    });

    const auto button = [&](const char *name, const QString &text, int widthTwips) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        b->resize(px(widthTwips), px(ButtonHeight));
        return b;
    };
    m_deleteAllButton = button("deleteAllButton", QStringLiteral("Delete &ALL"), 1500);
    m_deleteSelectedButton = button("deleteSelectedButton", QStringLiteral("Delete &Selected"), 1515);
    m_saveListButton = button("saveListButton", QStringLiteral("Save &List As..."), 1515);
    m_closeButton = button("closeButton", QStringLiteral("&Close"), 1500);
    m_deleteAllButton->setEnabled(false);
    m_deleteSelectedButton->setEnabled(false);
    connect(m_deleteAllButton, &QPushButton::clicked, this, &ZeroLenFrm::deleteAll);
    connect(m_deleteSelectedButton, &QPushButton::clicked, this, &ZeroLenFrm::deleteSelected);
    connect(m_saveListButton, &QPushButton::clicked, this, &ZeroLenFrm::saveList);
    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::close);

    resize(px(FormWidth), px(FormHeight));
    RememberWindowSize(this, QStringLiteral("ZeroLengthFiles"));
    layoutControls();
    bindResults(ResultsOfRun());
    s_current = this;
}

void ZeroLenFrm::bindResults(RunResults &results)
{
    if (m_results)
        disconnect(m_results, nullptr, this, nullptr);
    m_results = &results;
    connect(m_results, &RunResults::filesRemoved, this, &ZeroLenFrm::filesRemoved);
    connect(m_results, &RunResults::fileRenamed, this, &ZeroLenFrm::fileRenamed);
}

void ZeroLenFrm::filesRemoved(const QSet<QByteArray> &paths)
{
    QByteArray path; // each row's path formed into one buffer
    removeRowsIf([&](int i) {
        m_model->rows[size_t(i)].path.formInto(path);
        return paths.contains(path);
    });
    updateButtons();
}

void ZeroLenFrm::removeRowsIf(const std::function<bool(int row)> &gone)
{
    // From the back, a run of neighbouring rows at a time.
    int i = rowCount() - 1;
    while (i >= 0) {
        if (!gone(i)) {
            --i;
            continue;
        }
        const int last = i;
        while (i - 1 >= 0 && gone(i - 1))
            --i;
        m_model->take(i, last);
        --i;
    }
}

void ZeroLenFrm::fileRenamed(const QByteArray &from, const QByteArray &to)
{
    for (int i = 0; i < rowCount(); ++i)
        if (rowPath(i) == from)
            m_model->renamed(i, to);
}

ZeroLenFrm::~ZeroLenFrm()
{
    if (s_current == this)
        s_current = nullptr;
}

ZeroLenFrm *ZeroLenFrm::current() { return s_current; }

void ZeroLenFrm::addRow(const ZeroFile &file) { m_model->append(file); }

int ZeroLenFrm::rowCount() const { return int(m_model->rows.size()); }

void ZeroLenFrm::showAllRows() { m_model->publish(); }

QString ZeroLenFrm::cellText(int row, int column) const
{
    return row >= 0 && row < rowCount() ? m_model->cell(row, column) : QString();
}

QString ZeroLenFrm::headerText(int column) const
{
    return m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

bool ZeroLenFrm::isRowSelected(int row) const
{
    return m_fileList->selectionModel()->isRowSelected(row, QModelIndex());
}

void ZeroLenFrm::setRowSelected(int row, bool selected)
{
    m_fileList->selectionModel()->select(m_model->index(row, 0),
                                       (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect)
                                           | QItemSelectionModel::Rows);
}

QRect ZeroLenFrm::rowRect(int row) const
{
    return m_fileList->visualRect(m_model->index(row, 0)).united(m_fileList->visualRect(m_model->index(row, 3)));
}

QByteArray ZeroLenFrm::rowPath(int i) const
{
    return i >= 0 && i < rowCount() ? m_model->rows[size_t(i)].path.bytes() : QByteArray();
}

QList<QByteArray> ZeroLenFrm::rowPaths() const
{
    QList<QByteArray> out;
    out.reserve(rowCount());
    for (const ZeroListModel::Row &z : m_model->rows)
        out.append(z.path);
    return out;
}

void ZeroLenFrm::setCaptionBase(const QString &base)
{
    m_captionBase = base;
    updateCaption();
}

void ZeroLenFrm::updateCaption()
{
    const int n = rowCount();
    QString caption = m_captionBase;
    if (n > 0)
        caption += QStringLiteral(" - ") + GroupedForm0(n) + (n == 1 ? QStringLiteral(" file") : QStringLiteral(" files"));
    if (windowTitle() != caption)
        setWindowTitle(caption);
}

void ZeroLenFrm::listBuilding()
{
    m_fileList->setEnabled(false);
    m_deleteAllButton->setEnabled(false);
    m_deleteSelectedButton->setEnabled(false);
    m_saveListButton->setEnabled(false);
}

void ZeroLenFrm::listComplete(bool any)
{
    showAllRows();
    // The "Created" column holds its dates whole: where this font and date form need more than
    // its design width, it grows (the window keeps its size; the list scrolls).
    const int designWidth = m_fileList->columnWidth(3);
    m_fileList->resizeColumnToContents(3);
    if (m_fileList->columnWidth(3) < designWidth)
        m_fileList->setColumnWidth(3, designWidth);

    // A list read back that said it was of a stopped run says so too.
    const QString stopped = m_results && m_results->zeroLengthStopped ? QStringLiteral(" - stopped") : QString();
    if (!any) {
        setCaptionBase(QStringLiteral("Twinfold - Zero Length Files (empty)") + stopped);
    } else {
        m_fileList->setEnabled(true);
        m_deleteAllButton->setEnabled(true);
        m_deleteSelectedButton->setEnabled(false);
        m_saveListButton->setEnabled(rowCount() > 0);
        setCaptionBase(QStringLiteral("Twinfold - Zero Length Files") + stopped);
    }
    // During a run the focus stays where the user has it.
    ShowResultsWindow(this);
}

void ZeroLenFrm::updateButtons()
{
    updateCaption();
    const int n = rowCount();
    if (m_saveListButton->isEnabled() != (n != 0))
        m_saveListButton->setEnabled(n != 0);
    // Rows are selected whole, so any selection is of rows; asking only whether there is one
    // lists no rows (after Delete All every row is selected).
    const bool selected = m_fileList->selectionModel()->hasSelection();
    if (m_deleteSelectedButton->isEnabled() != selected)
        m_deleteSelectedButton->setEnabled(selected);
}

void ZeroLenFrm::layoutControls()
{
    const int w = width(), h = height();
    if (w <= 404 || h <= 90)
        return;
    m_fileList->setGeometry(0, 0, w, h - 41);
    QPushButton *const buttons[] = {m_deleteAllButton, m_deleteSelectedButton, m_saveListButton, m_closeButton};
    int sum = 0;
    for (const QPushButton *b : buttons)
        sum += b->width();
    const double gap = double(w - sum) / 5.0;
    double left = gap;
    for (QPushButton *b : buttons) {
        b->move(qRound(left), h - b->height() - 8);
        left += b->width() + gap;
    }
}

void ZeroLenFrm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutControls();
}

void ZeroLenFrm::keyPressEvent(QKeyEvent *event)
{
    // Close is the window's cancel button.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        m_closeButton->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ZeroLenFrm::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted() && s_current == this)
        s_current = nullptr;
}

bool ZeroLenFrm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_fileList->viewport()
        && (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseMove)) {
        // The release ends a click: the press has already changed the selection.
        const bool handled = QWidget::eventFilter(watched, event);
        updateButtons();
        return handled;
    }
    return QWidget::eventFilter(watched, event);
}

void ZeroLenFrm::deleteAll()
{
    m_fileList->selectAll();
    deleteSelected();
}

void ZeroLenFrm::deleteSelected()
{
    if (m_deleting)
        return;
    QPointer<ZeroLenFrm> self(this);
    m_deleting = true;

    // The selected files whose files are still there, then each as the result set holds it (its
    // identity and times as listed), found without forming the paths of the others.
    QList<QByteArray> paths;
    QSet<QByteArray> goneBefore;
    const int n = rowCount();
    for (int i = 0; i < n; ++i) {
        if (i < rowCount() && isRowSelected(i)) {
            const QByteArray path = rowPath(i);
            if (IsGone(path))
                goneBefore.insert(path);
            else
                paths.append(path);
        }
        yieldToEvents();
        if (!self)
            return;
    }
    QExplicitlySharedDataPointer<PathBook> book(new PathBook);
    QHash<PathRef, qsizetype> wanted;
    for (qsizetype k = 0; k < paths.size(); ++k)
        wanted.insert(PathRef(book, book->add(paths[k])), k);
    QList<TrashRequest> requests(paths.size());
    QList<bool> found(paths.size(), false);
    for (const ZeroFile &z : m_results->zeroFiles()) {
        const auto at = wanted.constFind(z.file.path);
        if (at != wanted.constEnd()) {
            requests[*at].file = z.file;
            found[*at] = true;
        }
    }
    QList<TrashSkip> skipped;
    for (qsizetype k = paths.size() - 1; k >= 0; --k) {
        if (!found[k]) {
            skipped.prepend({paths[k], QStringLiteral("it is no longer in the results")});
            requests.removeAt(k);
            paths.removeAt(k);
        }
    }

    RunResults *const results = m_results; // told even when the window goes meanwhile
    const CheckedTrashOutcome outcome = MoveCheckedToTrash(requests, trashMove, yieldToEvents);
    QList<QByteArray> gone(goneBefore.cbegin(), goneBefore.cend());
    QSet<QByteArray> going = goneBefore;
    for (qsizetype k = 0; k < paths.size(); ++k) {
        if (outcome.moved[size_t(k)]) {
            gone.append(paths[k]);
            going.insert(paths[k]);
        }
    }
    skipped += outcome.skipped;
    if (!self) {
        results->removeFiles(gone);
        return;
    }
    // Only the rows go: the run's file table stays as it is, since the same-name analysis may
    // still be reading it.
    QByteArray path; // each row's path formed into one buffer
    removeRowsIf([&](int i) {
        m_model->rows[size_t(i)].path.formInto(path);
        return going.contains(path);
    });
    m_deleting = false;
    // Every other window that lists these files follows.
    results->removeFiles(gone);
    if (outcome.failed) {
        // The files that went have left the list; the others stay for another try once the
        // trash can be used.
        Dialogs().message(QStringLiteral("Unable to delete file(s) because of errors. The files that were not "
                                         "moved stay in the list."),
                          QString(), Buttons::Ok, Icon::Warning);
        if (self)
            updateButtons();
        return;
    }
    if (!outcome.declined)
        ShowSkippedFiles(skipped);
    if (self && rowCount() == 0)
        close();
    else if (self)
        updateButtons();
}

void ZeroLenFrm::saveList()
{
    SaveListAs(QStringLiteral("Save List of Zero Length Files"), QStringLiteral("Zero-Length Files.txt"),
               m_lastSaveName, [this] { return ZeroListText(*m_results); },
               [this](bool busy) { busy ? setCursor(Qt::WaitCursor) : unsetCursor(); });
}

} // namespace tf
