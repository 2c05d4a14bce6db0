// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "run/RunSequence.h"
#include "run/SearchTarget.h"

#include <QObject>
#include <functional>

class QCheckBox;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace tf {

// The rules of the target list and the analysis options, bound to the main screen's widgets:
// the selection rule that enables the buttons, Select All and Deselect All, the double click
// that opens the editor, and the options rule that never leaves all three boxes unchecked.
class TargetListControl : public QObject
{
    Q_OBJECT
public:
    struct Controls
    {
        QListWidget *list = nullptr; // the target list
        QPushButton *selectAllButton = nullptr;
        QPushButton *deselectAllButton = nullptr;
        QPushButton *modifyButton = nullptr;
        QPushButton *startButton = nullptr;
        QCheckBox *zeroLength = nullptr; // the three analysis options
        QCheckBox *duplicates = nullptr;
        QCheckBox *sameName = nullptr;
    };

    // `resetProgress` empties the progress display (bar cleared, "Not Started").
    TargetListControl(const Controls &controls, std::function<void()> resetProgress,
                      QObject *parent = nullptr);

    // Sets the list's mode: sorted, extended multiple selection.
    static void prepareList(QListWidget *list);

    // Runs after every change of the selection or the current line: the progress display is
    // reset only while idle; the buttons follow the number of selected lines.
    void selectionRule();
    // Progress reset first, then every line selected (or deselected) one after another.
    void selectAll();
    void deselectAll();

    // Empties the list.
    void clear();
    // Adds a line, which the list sorts into place; selects it when asked. Gives the new line.
    QListWidgetItem *addLine(const QString &text, qint32 itemData, bool select, bool reference = false);
    // Ticks all three option boxes.
    void checkAllOptions();
    // Sets the three option boxes, from all three ticked, through the options rule.
    void setOptions(const RunOptions &options);

    // The lines in list order, with their item data, reference flags and selection marks.
    TargetList targets() const;
    RunOptions options() const;
    const Controls &controls() const { return m_c; }

private:
    void optionsRule(QCheckBox *changed);
    void doubleClicked(QListWidgetItem *item);

    Controls m_c;
    std::function<void()> m_resetProgress;
};

} // namespace tf
