// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/targets/TargetListControl.h"

#include "run/RunState.h"
#include "windows/targets/TargetItem.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>

namespace tf {

// Wires the list, buttons and option boxes together through their signals: selection changes lead
// to a recount that enables the buttons, and box toggles lead to a check that keeps one box
// ticked. The methods mostly just change widgets and let those signals apply the rules, so a
// handler can be entered again from within another. The widgets are used without null checks, so
// each pointer must be set before construction; the progress callback may be empty.
TargetListControl::TargetListControl(const Controls &controls,
                                     std::function<void()> resetProgress, QObject *parent)
    : QObject(parent), m_c(controls), m_resetProgress(std::move(resetProgress))
{
    prepareList(m_c.list);
    connect(m_c.list, &QListWidget::itemSelectionChanged, this, &TargetListControl::selectionRule);
    connect(m_c.list, &QListWidget::currentItemChanged, this, &TargetListControl::selectionRule);
    connect(m_c.list, &QListWidget::itemDoubleClicked, this, &TargetListControl::doubleClicked);
    connect(m_c.selAll, &QPushButton::clicked, this, &TargetListControl::selectAll);
    connect(m_c.desAll, &QPushButton::clicked, this, &TargetListControl::deselectAll);
    for (QCheckBox *box : {m_c.zeroLen, m_c.dupFile, m_c.sameName})
        connect(box, &QCheckBox::toggled, this, [this, box] { optionsRule(box); });
}

void TargetListControl::prepareList(QListWidget *list)
{
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSortingEnabled(true);
    list->sortItems(Qt::AscendingOrder);
}

void TargetListControl::selectionRule()
{
    if (SearchState == StateIdle && m_resetProgress)
        m_resetProgress();
    const int n = m_c.list->count();
    int s = 0;
    for (int i = 0; i < n; ++i)
        if (m_c.list->item(i)->isSelected())
            ++s;
    m_c.desAll->setEnabled(s > 0);
    m_c.start->setEnabled(s > 0);
    // An empty list has n and s both 0, which disables all four buttons; with 3 lines and 1
    // selected all four are enabled.
    m_c.selAll->setEnabled(s != n);
    m_c.modify->setEnabled(s == 1);
}

void TargetListControl::selectAll()
{
    if (m_resetProgress)
        m_resetProgress();
    // Each line whose mark changes signals by itself, so selectionRule() runs during the loop and
    // leaves the buttons right at its end.
    for (int i = 0; i < m_c.list->count(); ++i)
        m_c.list->item(i)->setSelected(true);
}

void TargetListControl::deselectAll()
{
    if (m_resetProgress)
        m_resetProgress();
    for (int i = 0; i < m_c.list->count(); ++i)
        m_c.list->item(i)->setSelected(false);
}

void TargetListControl::clear()
{
    m_c.list->clear();
    // clearing an empty list signals nothing; the buttons follow the empty list all the same
    selectionRule();
}

QListWidgetItem *TargetListControl::addLine(const QString &text, qint32 itemData, bool select,
                                            bool reference)
{
    auto *item = new TargetItem(text, itemData, reference);
    m_c.list->addItem(item);
    // An item's selection is held by its list, so the line must be added before it can be
    // selected.
    if (select)
        item->setSelected(true);
    return item;
}

void TargetListControl::checkAllOptions()
{
    m_c.zeroLen->setChecked(true);
    m_c.dupFile->setChecked(true);
    m_c.sameName->setChecked(true);
}

void TargetListControl::setOptions(const RunOptions &options)
{
    // With all boxes ticked first, clearing one or two triggers no correction. If all three
    // options are false, clearing sameName last finds dupFile clear too and ticks zeroLen again.
    checkAllOptions();
    m_c.zeroLen->setChecked(options.zeroLength);
    m_c.dupFile->setChecked(options.duplicates);
    m_c.sameName->setChecked(options.sameName);
}

TargetList TargetListControl::targets() const
{
    TargetList out;
    out.reserve(m_c.list->count());
    for (int i = 0; i < m_c.list->count(); ++i) {
        const QListWidgetItem *item = m_c.list->item(i);
        out.append(SearchTarget{item->text(), TargetItem::itemData(item), item->isSelected(),
                                TargetItem::isReference(item)});
    }
    return out;
}

RunOptions TargetListControl::options() const
{
    RunOptions o;
    o.zeroLength = m_c.zeroLen->isChecked();
    o.duplicates = m_c.dupFile->isChecked();
    o.sameName = m_c.sameName->isChecked();
    return o;
}

void TargetListControl::optionsRule(QCheckBox *changed)
{
    if (m_resetProgress)
        m_resetProgress();
    // Each branch looks at one other box and, if that is clear too, ticks the third: unticking a
    // lone dupFile ticks sameName. The nested call this causes finds its box ticked and stops.
    if (changed == m_c.dupFile) {
        if (!m_c.dupFile->isChecked() && !m_c.zeroLen->isChecked())
            m_c.sameName->setChecked(true);
    } else if (changed == m_c.sameName) {
        if (!m_c.sameName->isChecked() && !m_c.dupFile->isChecked())
            m_c.zeroLen->setChecked(true);
    } else if (changed == m_c.zeroLen) {
        if (!m_c.zeroLen->isChecked() && !m_c.sameName->isChecked())
            m_c.dupFile->setChecked(true);
    }
}

void TargetListControl::doubleClicked(QListWidgetItem *)
{
    // Going through the button ties the double click to the selection rule: with two lines
    // selected it does nothing.
    if (m_c.modify->isEnabled())
        m_c.modify->click();
}

} // namespace tf
