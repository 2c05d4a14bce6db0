// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/RunSequence.h"
#include "platform/FolderLister.h"

#include <QStringList>
#include <functional>

namespace tf::test {

// A run host without widgets: it records every progress text, counts yields and runs a
// script at each yield (to press Pause, Continue or Stop as a user would during the run).
class FakeHost : public RunHost
{
public:
    TargetList targetList;
    RunOptions runOptions;
    FolderLister folderLister;
    bool minimised = false;
    int width = 377;

    QStringList texts;    // every progress text, in order
    QStringList captions; // every caption set
    QList<float> fills;   // every fillBar() right edge
    int yields = 0;
    // Called at every yield with the number of yields so far.
    std::function<void(int)> onYield;

    TargetList targets() const override { return targetList; }
    RunOptions options() const override { return runOptions; }
    FolderLister &lister() override { return folderLister; }

    void yield() override;
    void setProgressText(const QString &text) override { m_text = text; texts.append(text); }
    QString progressText() const override { return m_text; }
    int barScaleWidth() const override { return width; }
    void clearBar() override {}
    void fillBar(float right) override { fills.append(right); }
    bool isMinimised() const override { return minimised; }
    void setCaption(const QString &caption) override { captions.append(caption); }

    // Selects all targets: one per folder, with sub-folders.
    static TargetList targetsFor(const QStringList &lines, qint32 itemData = 1);

private:
    QString m_text;
};

} // namespace tf::test
