// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dups/KeepRules.h"

#include <QDialog>
#include <functional>

class QPushButton;
class QRadioButton;

namespace tf {

class DupFrm;

// The Smart Delete dialog: which groups to treat (expanded ones only, or all) and which file of
// each group to keep (the newest, the oldest, or the one in the first-listed target; a file of a
// reference target is always kept). OK marks the files of the duplicate window and closes
// (accepted); Cancel, Escape and the close box close it without a change (rejected). It opens
// with the options last chosen with OK (remembered in the settings file), else with Skip Closed
// Folders and Keep The Newest File. Its
// controls carry object names: "skipClosedFoldersButton", "processAllFoldersButton",
// "keepNewestButton", "keepOldestButton", "keepFirstTargetButton", "okButton", "cancelButton",
// and "waitPanel", the "Please wait" panel shown over them while OK marks.
class SmartDelFrm : public QDialog
{
    Q_OBJECT

public:
    // Loads the dialog over the duplicate window.
    explicit SmartDelFrm(DupFrm *owner);

    // The choices as the option buttons stand.
    bool skipClosedFolders() const;
    KeepPolicy keepPolicy() const;

    // Shows the dialog modally. Tests put a function here that answers the dialog instead of a
    // person (it clicks its buttons); while it is empty the dialog runs its own modal loop.
    static std::function<void(SmartDelFrm &)> modalRunner;
    void runModal();

private:
    // OK: the files chosen are marked, under the wait panel.
    void markChosenFiles();

    DupFrm *m_owner;
    QRadioButton *m_skipClosedFolders = nullptr; // "&Skip Closed Folders"
    QRadioButton *m_processAllFolders = nullptr; // "&Process All Folders"
    QRadioButton *m_keepNewest = nullptr;        // "Keep The &Newest File"
    QRadioButton *m_keepOldest = nullptr;        // "Keep The &Oldest File"
    QRadioButton *m_keepFirstTarget = nullptr;   // "Keep The File In The &First-Listed Target"
    QPushButton *m_okButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QWidget *m_waitPanel = nullptr;
};

} // namespace tf
