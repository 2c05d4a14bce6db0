// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/zerolen/ZeroLenFrm.h"

#include "windows/common/FileMenu.h"

#include "run/EventPump.h"
#include "windows/common/WindowSize.h"
#include "run/NumberForms.h"
#include "platform/ListFileWriter.h"

#include "run/FileTable.h"
#include "platform/Dialogs.h"
#include "platform/PathExists.h"
#include "platform/Trash.h"
#include "results/RunResults.h"
#include "results/ResultTexts.h"

#include <QCloseEvent>
#include <QFile>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>

namespace tf {

namespace {

ZeroLenFrm *s_current = nullptr;

// Design sizes, in twips.
constexpr int FormWidth = 8535, FormHeight = 3135;
constexpr int ListHeight = 2535;
constexpr int ButtonHeight = 375;
// Where a row keeps the exact path bytes of its file.
constexpr int PathRole = Qt::UserRole;

void yieldToEvents() { PumpEvents(); }

} // namespace

ZeroLenFrm::ZeroLenFrm(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("ZeroLenFrm"));
    setWindowTitle(QStringLiteral("Twinfold - Zero Length Files"));
    const auto px = [this](int twips) { return qRound(twips * logicalDpiX() / 1440.0); };

    ZeroList = new QTreeWidget(this);
    ZeroList->setObjectName(QStringLiteral("ZeroList"));
    ZeroList->setColumnCount(4);
    ZeroList->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("In Folder"),
                                 QStringLiteral("Type"), QStringLiteral("Created")});
    ZeroList->setRootIsDecorated(false);
    ZeroList->setItemsExpandable(false);
    ZeroList->setUniformRowHeights(true);
    ZeroList->setSortingEnabled(false);
    ZeroList->header()->setSectionsClickable(false);
    ZeroList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ZeroList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ZeroList->setSelectionBehavior(QAbstractItemView::SelectRows);
    ZeroList->setColumnWidth(0, px(1800));
    ZeroList->setColumnWidth(1, px(3300));
    ZeroList->setColumnWidth(2, px(1500));
    ZeroList->setColumnWidth(3, px(1900));
    ZeroList->setGeometry(0, 0, px(FormWidth), px(ListHeight));
    ZeroList->setEnabled(false);
    ZeroList->viewport()->setMouseTracking(true);
    ZeroList->viewport()->installEventFilter(this);
    // Keyboard selection updates the buttons as well as clicks and mouse moves do.
    connect(ZeroList, &QTreeWidget::itemSelectionChanged, this, &ZeroLenFrm::UpdateZeroButtons);
    FileMenuOf = new FileMenu(ZeroList, [this]() -> FileMenu::File {
        const QTreeWidgetItem *item = ZeroList->currentItem();
        if (!item)
            return {};
        const QByteArray path = item->data(0, PathRole).toByteArray();
        return {path, QFile::decodeName(path)};
    });

    const auto button = [&](const char *name, const QString &text, int widthTwips) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        b->resize(px(widthTwips), px(ButtonHeight));
        return b;
    };
    DelAllBut = button("DelAllBut", QStringLiteral("Delete &ALL"), 1500);
    DelSelBut = button("DelSelBut", QStringLiteral("Delete &Selected"), 1515);
    SaveAsBut = button("SaveAsBut", QStringLiteral("Save &List As..."), 1515);
    CloseBut = button("CloseBut", QStringLiteral("&Close"), 1500);
    DelAllBut->setEnabled(false);
    DelSelBut->setEnabled(false);
    connect(DelAllBut, &QPushButton::clicked, this, &ZeroLenFrm::DelAllBut_Click);
    connect(DelSelBut, &QPushButton::clicked, this, &ZeroLenFrm::DelSelBut_Click);
    connect(SaveAsBut, &QPushButton::clicked, this, &ZeroLenFrm::SaveAsBut_Click);
    connect(CloseBut, &QPushButton::clicked, this, &QWidget::close);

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
    for (int i = rowCount() - 1; i >= 0; --i)
        if (paths.contains(rowPath(i)))
            delete ZeroList->topLevelItem(i);
    UpdateZeroButtons();
}

void ZeroLenFrm::fileRenamed(const QByteArray &from, const QByteArray &to)
{
    for (int i = 0; i < rowCount(); ++i) {
        if (rowPath(i) != from)
            continue;
        QTreeWidgetItem *item = ZeroList->topLevelItem(i);
        const qsizetype slash = to.lastIndexOf('/');
        item->setText(0, QFile::decodeName(to.mid(slash + 1)));
        item->setText(1, QFile::decodeName(to.left(slash + 1)));
        item->setData(0, PathRole, to);
    }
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
    item->setData(0, PathRole, row.path);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren);
    ZeroList->addTopLevelItem(item);
}

int ZeroLenFrm::rowCount() const { return ZeroList->topLevelItemCount(); }

QByteArray ZeroLenFrm::rowPath(int i) const
{
    const QTreeWidgetItem *item = ZeroList->topLevelItem(i);
    return item ? item->data(0, PathRole).toByteArray() : QByteArray();
}

QList<QByteArray> ZeroLenFrm::rowPaths() const
{
    QList<QByteArray> out;
    out.reserve(rowCount());
    for (int i = 0; i < rowCount(); ++i)
        out.append(rowPath(i));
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

void ZeroLenFrm::UpdateZeroButtons()
{
    updateCaption();
    const int n = rowCount();
    if (SaveAsBut->isEnabled() != (n != 0))
        SaveAsBut->setEnabled(n != 0);
    int selected = 0;
    for (int i = 0; i < n; ++i)
        if (ZeroList->topLevelItem(i)->isSelected())
            ++selected;
    if (DelSelBut->isEnabled() != (selected > 0))
        DelSelBut->setEnabled(selected > 0);
}

void ZeroLenFrm::layoutControls()
{
    const int w = width(), h = height();
    if (w <= 404 || h <= 90)
        return;
    ZeroList->setGeometry(0, 0, w, h - 41);
    QPushButton *const buttons[] = {DelAllBut, DelSelBut, SaveAsBut, CloseBut};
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
        CloseBut->click();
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
    if (watched == ZeroList->viewport()
        && (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseMove)) {
        // The release ends a click: the press has already changed the selection.
        const bool handled = QWidget::eventFilter(watched, event);
        UpdateZeroButtons();
        return handled;
    }
    return QWidget::eventFilter(watched, event);
}

void ZeroLenFrm::DelAllBut_Click()
{
    for (int i = 0; i < rowCount(); ++i)
        ZeroList->topLevelItem(i)->setSelected(true);
    DelSelBut_Click();
}

void ZeroLenFrm::DelSelBut_Click()
{
    if (m_deleting)
        return;
    QPointer<ZeroLenFrm> self(this);
    m_deleting = true;

    QList<QByteArray> paths;
    const int n = rowCount();
    for (int i = 0; i < n; ++i) {
        const QTreeWidgetItem *item = ZeroList->topLevelItem(i);
        if (item && item->isSelected())
            paths.append(rowPath(i));
        yieldToEvents();
        if (!self)
            return;
    }

    // An empty selection has nothing to send to the trash.
    const ShellResult result = paths.isEmpty()  ? ShellResult()
                               : shellDelete ? shellDelete(paths)
                                             : DeleteToTrash(paths);
    if (!self)
        return;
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
    QList<QByteArray> gone;
    RunResults *const results = m_results; // told even when the window goes meanwhile
    int i = 0;
    while (i < rowCount()) {
        QTreeWidgetItem *item = ZeroList->topLevelItem(i);
        if (!item->isSelected()) {
            ++i;
        } else if (result.aborted && PathExists(rowPath(i))) {
            // Still there after a stopped operation: the row stays, selected.
            ++i;
        } else {
            // Only the row goes: the file table and FileCount stay, since the same-name
            // analysis may still be reading them.
            gone.append(rowPath(i));
            delete item;
        }
        yieldToEvents();
        if (!self) {
            results->removeFiles(gone);
            return;
        }
    }
    m_deleting = false;
    // Every other window that lists these files follows.
    results->removeFiles(gone);
    if (rowCount() == 0)
        close();
}

void ZeroLenFrm::SaveAsBut_Click()
{
    SaveListAs(QStringLiteral("Save List of Zero Length Files"), QStringLiteral("Zero-Length Files.txt"),
               m_lastSaveName, [this] { return ZeroListText(*m_results); },
               [this](bool busy) { busy ? setCursor(Qt::WaitCursor) : unsetCursor(); });
}

} // namespace tf
