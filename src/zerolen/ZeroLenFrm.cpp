// SPDX-License-Identifier: GPL-3.0-or-later
#include "zerolen/ZeroLenFrm.h"

#include "platform/ListFileWriter.h"

#include "collect/FileTable.h"
#include "platform/Dialogs.h"
#include "platform/PathExists.h"
#include "platform/Trash.h"
#include "zerolen/ZeroListFile.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>

namespace tf {

namespace {

// Points at the one open window. The constructor sets it last, and an accepted close or the
// destructor clears it. Closing only schedules the deletion, so both places compare it with this:
// an old window destroyed late must not clear the pointer of a newer one.
ZeroLenFrm *s_current = nullptr;

// Design sizes, in twips.
constexpr int FormWidth = 8535, FormHeight = 3135;
constexpr int ListHeight = 2535;
constexpr int ButtonHeight = 375;

// Handlers run here may close and destroy the window, so a caller inside a method must test a
// QPointer to itself before touching members again.
void yieldToEvents() { QCoreApplication::processEvents(); }

} // namespace

ZeroLenFrm::ZeroLenFrm(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("ZeroLenFrm"));
    setWindowTitle(QStringLiteral("Twinfold - Zero Length Files"));
    // A twip is 1/1440 inch, so at 96 dpi the form width of 8535 becomes 569 pixels.
    const auto px = [this](int twips) { return qRound(twips * logicalDpiX() / 1440.0); };

    m_zeroList = new QTreeWidget(this);
    m_zeroList->setObjectName(QStringLiteral("ZeroList"));
    m_zeroList->setColumnCount(4);
    m_zeroList->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("In Folder"),
                                 QStringLiteral("Type"), QStringLiteral("Created")});
    m_zeroList->setRootIsDecorated(false);
    m_zeroList->setItemsExpandable(false);
    m_zeroList->setUniformRowHeights(true);
    // Rows stay in the order addRow appended them, and the code below addresses them by that
    // index.
    m_zeroList->setSortingEnabled(false);
    m_zeroList->header()->setSectionsClickable(false);
    m_zeroList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_zeroList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_zeroList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_zeroList->setColumnWidth(0, px(1800));
    m_zeroList->setColumnWidth(1, px(3300));
    m_zeroList->setColumnWidth(2, px(1500));
    m_zeroList->setColumnWidth(3, px(1900));
    m_zeroList->setGeometry(0, 0, px(FormWidth), px(ListHeight));
    m_zeroList->setEnabled(false);
    // Without tracking, move events would arrive only while a button is held. The filter sits on
    // the viewport because that is the widget which receives the list's mouse events.
    m_zeroList->viewport()->setMouseTracking(true);
    m_zeroList->viewport()->installEventFilter(this);
    // Keyboard selection updates the buttons as well as clicks and mouse moves do.
    connect(m_zeroList, &QTreeWidget::itemSelectionChanged, this, &ZeroLenFrm::updateZeroButtons);

    const auto button = [&](const char *name, const QString &text, int widthTwips) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        b->resize(px(widthTwips), px(ButtonHeight));
        return b;
    };
    m_delAllBut = button("DelAllBut", QStringLiteral("Delete &ALL"), 1500);
    m_delSelBut = button("DelSelBut", QStringLiteral("Delete &Selected"), 1515);
    m_saveAsBut = button("SaveAsBut", QStringLiteral("Save &List As..."), 1515);
    m_closeBut = button("CloseBut", QStringLiteral("&Close"), 1500);
    // updateZeroButtons never touches this button, so whoever fills the window has to enable it,
    // and the list as well.
    m_delAllBut->setEnabled(false);
    m_delSelBut->setEnabled(false);
    connect(m_delAllBut, &QPushButton::clicked, this, &ZeroLenFrm::delAllButClick);
    connect(m_delSelBut, &QPushButton::clicked, this, &ZeroLenFrm::delSelButClick);
    connect(m_saveAsBut, &QPushButton::clicked, this, &ZeroLenFrm::saveAsButClick);
    connect(m_closeBut, &QPushButton::clicked, this, &QWidget::close);

    resize(px(FormWidth), px(FormHeight));
    // A hidden widget gets its resize event only before it is shown, so the first layout is done
    // here directly.
    layoutControls();
    s_current = this;
}

ZeroLenFrm::~ZeroLenFrm()
{
    if (s_current == this)
        s_current = nullptr;
}

ZeroLenFrm *ZeroLenFrm::current() { return s_current; }

void ZeroLenFrm::addRow(const ZeroRow &row)
{
    auto *item = new QTreeWidgetItem({row.name, row.folder, row.type, row.created});
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren);
    m_zeroList->addTopLevelItem(item);
}

int ZeroLenFrm::rowCount() const { return m_zeroList->topLevelItemCount(); }

// The path is rebuilt from the text of the folder and name columns, so changing what they display
// changes which files are deleted and saved. An index out of range gives an empty string.
QString ZeroLenFrm::rowPath(int i) const
{
    const QTreeWidgetItem *item = m_zeroList->topLevelItem(i);
    return item ? ZeroRowPath(item->text(1), item->text(0)) : QString();
}

QStringList ZeroLenFrm::rowPaths() const
{
    QStringList out;
    out.reserve(rowCount());
    for (int i = 0; i < rowCount(); ++i)
        out.append(rowPath(i));
    return out;
}

void ZeroLenFrm::updateZeroButtons()
{
    const int n = rowCount();
    if (m_saveAsBut->isEnabled() != (n != 0))
        m_saveAsBut->setEnabled(n != 0);
    int selected = 0;
    for (int i = 0; i < n; ++i)
        if (m_zeroList->topLevelItem(i)->isSelected())
            ++selected;
    if (m_delSelBut->isEnabled() != (selected > 0))
        m_delSelBut->setEnabled(selected > 0);
}

void ZeroLenFrm::layoutControls()
{
    const int w = width(), h = height();
    // At or below these sizes the controls keep their last positions.
    if (w <= 404 || h <= 90)
        return;
    // The bottom 41 pixels are the button strip: at 96 dpi a button is 25 high, with 8 below it
    // and 8 above.
    m_zeroList->setGeometry(0, 0, w, h - 41);
    QPushButton *const buttons[] = {m_delAllBut, m_delSelBut, m_saveAsBut, m_closeBut};
    int sum = 0;
    for (const QPushButton *b : buttons)
        sum += b->width();
    // Four buttons leave five equal gaps. At 96 dpi and width 569 the buttons take 402, so the gap
    // is 33.4 and the left edges fall at 33, 167, 301 and 436. The sum stays fractional and is
    // rounded only for each move, so rounding errors don't add up.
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
        m_closeBut->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ZeroLenFrm::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    // Cleared already at close, so current() stops returning a window that is still waiting to be
    // deleted.
    if (event->isAccepted() && s_current == this)
        s_current = nullptr;
}

bool ZeroLenFrm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_zeroList->viewport()
        && (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseMove)) {
        // The release ends a click: the press has already changed the selection.
        const bool handled = QWidget::eventFilter(watched, event);
        updateZeroButtons();
        return handled;
    }
    return QWidget::eventFilter(watched, event);
}

void ZeroLenFrm::delAllButClick()
{
    for (int i = 0; i < rowCount(); ++i)
        m_zeroList->topLevelItem(i)->setSelected(true);
    delSelButClick();
}

void ZeroLenFrm::delSelButClick()
{
    // Events are processed during a delete, so a second click can arrive before the first has
    // finished.
    if (m_deleting)
        return;
    QPointer<ZeroLenFrm> self(this);
    m_deleting = true;

    QStringList paths;
    const int n = rowCount();
    for (int i = 0; i < n; ++i) {
        const QTreeWidgetItem *item = m_zeroList->topLevelItem(i);
        // Paths are gathered before any row is removed; the null test covers rows that vanish
        // while events run.
        if (item && item->isSelected())
            paths.append(rowPath(i));
        yieldToEvents();
        if (!self)
            return;
    }

    // An empty selection has nothing to send to the trash.
    const ShellResult result = paths.isEmpty() ? ShellResult() : DeleteToTrash(paths);
    if (!self)
        return;
    // On a failure code no row is removed and the window closes after the message. The aborted
    // flag matters only when the code is ShellOk.
    if (result.code != ShellOk) {
        Dialogs().message(QStringLiteral("Unable to delete file(s) because of errors."), QString(),
                          Buttons::Ok, Icon::None);
        m_deleting = false;
        if (self)
            close();
        return;
    }

    yieldToEvents();
    if (!self)
        return;
    int i = 0;
    // The index moves only past rows that stay, since a deletion shifts the next row into place.
    // With A, B, C and only B selected, A is kept, B goes at index 1, then C is tested at index 1.
    while (i < rowCount()) {
        QTreeWidgetItem *item = m_zeroList->topLevelItem(i);
        if (!item->isSelected()) {
            ++i;
        } else if (result.aborted && PathExists(rowPath(i))) {
            // Still there after a stopped operation: the row stays, selected.
            ++i;
        } else {
            // Deleting an item also takes it out of the tree. FileCount lives outside this class
            // and drops by one for each row removed.
            delete item;
            --FileCount;
        }
        yieldToEvents();
        if (!self)
            return;
    }
    m_deleting = false;
    if (rowCount() == 0)
        close();
}

void ZeroLenFrm::saveAsButClick()
{
    // The text covers all listed rows, whatever is selected.
    SaveListAs(QStringLiteral("Save List of Zero Length Files"), m_lastSaveName,
               [this] { return ZeroListText(rowPaths()); },
               [this](bool busy) { busy ? setCursor(Qt::WaitCursor) : unsetCursor(); });
}

} // namespace tf
