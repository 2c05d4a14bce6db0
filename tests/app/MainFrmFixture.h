// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "windows/main/MainFrm.h"
#include "run/RunState.h"
#include "run/FileTable.h"
#include "platform/Drives.h"
#include "platform/FileAccess.h"
#include "support/Controls.h"
#include "support/FixtureTree.h"
#include "support/RunReset.h"
#include "support/ScriptedDialogs.h"
#include "windows/main/ProgressBox.h"
#include "windows/targets/TargetEditor.h"
#include "windows/targets/TargetListControl.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>
#include <tuple>

namespace tf::test {

// A main window started over temporary folders listed as its drives, with the run state put
// back before and after each test, and message boxes answered by script. The window's run
// sequence holds the run's table, made afresh with the window.
class MainFrmFixture : public ::testing::Test
{
protected:
    void SetUp() override { clean(); }
    void TearDown() override
    {
        frm.reset();
        Drives::clearOverride();
        clean();
    }

    static void clean() { ResetRun(); }

    // Creates and starts the main window with these folders as its drives.
    MainFrm &start(const QStringList &drives)
    {
        Drives::setOverride(drives);
        frm = std::make_unique<MainFrm>();
        frm->endProgramHook = [] {};
        frm->startUp();
        return *frm;
    }

    struct Line
    {
        QString text;
        qint32 itemData;
        bool selected;
    };
    // Replaces the target list by these lines.
    void setLines(const QList<Line> &lines)
    {
        frm->targetListControl().clear();
        for (const Line &l : lines)
            frm->targetListControl().addLine(l.text, l.itemData, l.selected);
    }

    // The main window's controls, by their object names (MainFrm.h).
    template <class T = QPushButton>
    T *control(const char *name) const
    {
        return Control<T>(*frm, QLatin1String(name));
    }
    QPushButton *startButton() const { return control("startButton"); }
    QPushButton *refreshOrPauseButton() const { return control("refreshOrPauseButton"); }
    QPushButton *modifyButton() const { return control("modifyButton"); }
    QPushButton *selectAllButton() const { return control("selectAllButton"); }
    QPushButton *deselectAllButton() const { return control("deselectAllButton"); }
    QListWidget *targetList() const { return control<QListWidget>("targetList"); }
    QCheckBox *zeroLengthCheckBox() const { return control<QCheckBox>("zeroLengthCheckBox"); }
    QCheckBox *duplicatesCheckBox() const { return control<QCheckBox>("duplicatesCheckBox"); }
    QCheckBox *sameNameCheckBox() const { return control<QCheckBox>("sameNameCheckBox"); }
    QLabel *progressLabel() const { return control<QLabel>("progressLabel"); }
    ProgressBox *progressBar() const { return control<ProgressBox>("progressBar"); }
    QWidget *mainScreen() const { return control<QWidget>("mainScreen"); }
    TargetEditor *targetEditor() const { return control<TargetEditor>("targetEditor"); }

    // The main window's run: its table and what its phases handed on.
    const FileTable &runTable() const { return frm->runSequence().table(); }
    const RunHandover &handover() const { return frm->runSequence().handover(); }

    // The table's records in use as (path, size), in table order.
    QList<std::pair<QString, qint64>> table() const
    {
        QList<std::pair<QString, qint64>> out;
        for (qsizetype i = 1; i <= runTable().count(); ++i)
            out.append({runTable().pathTextOf(i), runTable()(i).Size});
        return out;
    }

    ScriptedDialogs dialogs;
    std::unique_ptr<MainFrm> frm;
};

} // namespace tf::test
