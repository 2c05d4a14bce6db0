// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/MainWindowApi.h"
#include "platform/FolderLister.h"

#include <QList>
#include <QStringList>
#include <QWidget>
#include <functional>

namespace tf::test {

// A main window for the same-name window's tests: a plain widget to place from, the progress
// texts and captions recorded, the run buttons' state, and a yield that processes events and
// then runs a script (to press the window's buttons as a user would during the analysis).
class FakeMainWindow : public MainWindowApi
{
public:
    QWidget widget;
    FolderLister folderLister;
    bool minimised = false;
    QStringList texts;
    QStringList captions;
    QList<bool> runButtons;
    QList<Pointer> pointers;
    int yields = 0;
    std::function<void(int)> onYield;

    TargetList targets() const override { return {}; }
    RunOptions options() const override { return {}; }
    FolderLister &lister() override { return folderLister; }
    void setPointer(Pointer p) override { pointers.append(p); }

    void yield() override;
    void setProgressText(const QString &text) override { m_text = text; texts.append(text); }
    QString progressText() const override { return m_text; }
    int barScaleWidth() const override { return 377; }
    void clearBar() override {}
    void fillBar(float) override {}
    bool isMinimised() const override { return minimised; }
    void setCaption(const QString &caption) override { captions.append(caption); }

    QWidget *window() override { return &widget; }
    void setRunButtonsEnabled(bool enabled) override { runButtons.append(enabled); }

private:
    QString m_text;
};

} // namespace tf::test
