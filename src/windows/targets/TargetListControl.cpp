// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/targets/TargetListControl.h"

#include "run/RunState.h"
#include "windows/targets/TargetItem.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>

namespace tf {

// resetProgress may be an empty function, so it is tested before each call. Each box passes itself
// to optionsRule(), which has to know the box that changed.
TargetListControl::TargetListControl(const Controls &controls,
                                     std::function<void()> resetProgress, QObject *parent)
    : QObject(parent), m_c(controls), m_resetProgress(std::move(resetProgress))
{
    prepareList(m_c.list);
    connect(m_c.list, &QListWidget::itemSelectionChanged, this, &TargetListControl::selectionRule);
    connect(m_c.list, &QListWidget::currentItemChanged, this, &TargetListControl::selectionRule);
    connect(m_c.list, &QListWidget::itemDoubleClicked, this, &TargetListControl::doubleClicked);
    connect(m_c.selectAllButton, &QPushButton::clicked, this, &TargetListControl::selectAll);
    connect(m_c.deselectAllButton, &QPushButton::clicked, this, &TargetListControl::deselectAll);
    for (QCheckBox *box : {m_c.zeroLength, m_c.duplicates, m_c.sameName})
        connect(box, &QCheckBox::toggled, this, [this, box] { optionsRule(box); });
}

void TargetListControl::prepareList(QListWidget *list)
{
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The list puts a line in its place on insertion and after a change of its text, so a row
    // number does not stay with a line.
    list->setSortingEnabled(true);
    list->sortItems(Qt::AscendingOrder);
}

void TargetListControl::selectionRule()
{
    if (SearchState == StateIdle && m_resetProgress)
        m_resetProgress();
    // With 3 lines and 2 selected, Start, Deselect All and Select All are on and Modify is off. An
    // empty list has s and n both 0, which turns off all four.
    const int n = m_c.list->count();
    int s = 0;
    for (int i = 0; i < n; ++i)
        if (m_c.list->item(i)->isSelected())
            ++s;
    m_c.deselectAllButton->setEnabled(s > 0);
    m_c.startButton->setEnabled(s > 0);
    m_c.selectAllButton->setEnabled(s != n);
    m_c.modifyButton->setEnabled(s == 1);
}

void TargetListControl::selectAll()
{
    // Reset here whatever the run state; selectionRule(), run by the changes below, resets only
    // while idle.
    if (m_resetProgress)
        m_resetProgress();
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
    // The selection belongs to the list, so an item can be selected only once it has been added.
    if (select)
        item->setSelected(true);
    return item;
}

void TargetListControl::checkAllOptions()
{
    m_c.zeroLength->setChecked(true);
    m_c.duplicates->setChecked(true);
    m_c.sameName->setChecked(true);
}

void TargetListControl::setOptions(const RunOptions &options)
{
    checkAllOptions();
    // The options rule acts on these calls too. With all three options off, the first two boxes go
    // off, and unticking sameName then ticks zeroLength again, which stays ticked.
    m_c.zeroLength->setChecked(options.zeroLength);
    m_c.duplicates->setChecked(options.duplicates);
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
    o.zeroLength = m_c.zeroLength->isChecked();
    o.duplicates = m_c.duplicates->isChecked();
    o.sameName = m_c.sameName->isChecked();
    return o;
}

// When the last ticked box is unticked, another takes over: sameName for duplicates, zeroLength
// for sameName, duplicates for zeroLength. Each branch tests the box that does not take over,
// since ticking one that is already ticked does nothing. The nested call from setChecked() comes
// with a ticked box and ends there.
void TargetListControl::optionsRule(QCheckBox *changed)
{
    if (m_resetProgress)
        m_resetProgress();
    if (changed == m_c.duplicates) {
        if (!m_c.duplicates->isChecked() && !m_c.zeroLength->isChecked())
            m_c.sameName->setChecked(true);
    } else if (changed == m_c.sameName) {
        if (!m_c.sameName->isChecked() && !m_c.duplicates->isChecked())
            m_c.zeroLength->setChecked(true);
    } else if (changed == m_c.zeroLength) {
        if (!m_c.zeroLength->isChecked() && !m_c.sameName->isChecked())
            m_c.duplicates->setChecked(true);
    }
}

void TargetListControl::doubleClicked(QListWidgetItem *)
{
    // Going through the button ties the double click to the same condition, exactly one selected
    // line, and to whatever the button's click is connected to.
    if (m_c.modifyButton->isEnabled())
        m_c.modifyButton->click();
}

} // namespace tf
