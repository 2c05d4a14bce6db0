// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <array>
#include <functional>

class QPushButton;
class QRadioButton;

namespace tf {

class DupFrm;

// The Smart Delete dialog: which groups to treat (expanded ones only, or all) and which file of
// each group to keep (the newest, the oldest, or the one in the first-listed target; a file of a
// reference target is always kept). OK marks the files of the duplicate window and
// closes; Cancel, Escape and the close box close it without a change.
class SmartDelFrm : public QDialog
{
    Q_OBJECT

public:
    // Loads the dialog over the duplicate window; the window's StartDeletion becomes false.
    explicit SmartDelFrm(DupFrm *owner);

    std::array<QRadioButton *, 2> SkipOptnBut{}; // "&Skip Closed Folders", "&Process All Folders"
    // "Keep The &Newest File", "Keep The &Oldest File", "Keep The File In The &First-Listed Target"
    std::array<QRadioButton *, 3> AgeOptnBut{};
    QPushButton *OkBut = nullptr;
    QPushButton *CancelBut = nullptr;
    QWidget *WaitBox = nullptr;

    // Shows the dialog modally. Tests put a function here that answers the dialog instead of a
    // person (it clicks its buttons); while it is empty the dialog runs its own modal loop.
    static std::function<void(SmartDelFrm &)> modalRunner;
    void runModal();

private:
    void OkBut_Click();

    DupFrm *m_owner;
};

} // namespace tf
