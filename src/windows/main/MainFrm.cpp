// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/main/MainFrm.h"

#include "cache/FingerprintCache.h"
#include "dups/FindDuplicates.h"
#include "dups/ListedDuplicates.h"

#include "run/EventPump.h"

#include "windows/common/DesignLayout.h"
#include "windows/main/LogoAnimation.h"
#include "windows/main/LogoPictures.h"
#include "windows/common/Placement.h"
#include "windows/main/ProgressBox.h"
#include "run/RunState.h"
#include "windows/common/Twips.h"
#include "run/FileTable.h"
#include "windows/dups/DupWindows.h"
#include "run/SavedTargets.h"
#include "platform/Dialogs.h"
#include "platform/Drives.h"
#include "platform/ListFileWriter.h"
#include "results/RunResults.h"
#include "results/ListFileReader.h"
#include "run/NumberForms.h"
#include "windows/samename/SameWindows.h"
#include "windows/targets/TargetEditor.h"
#include "windows/targets/TargetListControl.h"
#include "windows/zerolen/ZeroWindows.h"

#include <algorithm>
#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace tf {

namespace {

const QString Caption = QStringLiteral("Twinfold");
const QString PausedPrefix = QStringLiteral("(paused) ");
const QString DescriptionText = QStringLiteral(
    "Twinfold will analyze all the selected drives for Zero-Length files and Duplicate files "
    "regardless of the file's date/Time and which drives it is in.  All files found will be "
    "displayed for your review and editing.");

QPushButton *button(QWidget *parent, const QString &text, int left, int top)
{
    auto *b = new QPushButton(text, parent);
    b->setAutoDefault(false);
    PlaceAtTwips(b, left, top, 1215, 375);
    return b;
}

// Shrinks the font of a word-wrapped label until its text fits its design height.
void fitText(QLabel *label)
{
    QFont f = label->font();
    double size = f.pointSizeF() > 0 ? f.pointSizeF() : 9.0;
    while (size > 6.0 && label->heightForWidth(label->width()) > label->height()) {
        size -= 0.5;
        f.setPointSizeF(size);
        label->setFont(f);
    }
}

} // namespace

MainFrm::MainFrm(QWidget *parent) : QWidget(parent)
{
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(Caption);
    setAcceptDrops(true);
    setFixedSize(TwipsToPixels(8535), TwipsToPixels(4815));
    // The design places were made for a small dialog font; texts in a larger one would not fit.
    QFont small = font();
    small.setPointSizeF(8.0);
    setFont(small);
    buildMainScreen();
    buildEditorPanel();

    // Every change of the lines (added, removed, changed, moved), of the selection and of the
    // options is written to the settings file, once per round of events.
    m_settingsTimer.setSingleShot(true);
    m_settingsTimer.setInterval(0);
    connect(&m_settingsTimer, &QTimer::timeout, this, &MainFrm::writeSettings);
    QAbstractItemModel *lines = DriveSelList->model();
    connect(lines, &QAbstractItemModel::rowsInserted, this, &MainFrm::settingsChanged);
    connect(lines, &QAbstractItemModel::rowsRemoved, this, &MainFrm::settingsChanged);
    connect(lines, &QAbstractItemModel::rowsMoved, this, &MainFrm::settingsChanged);
    connect(lines, &QAbstractItemModel::dataChanged, this, &MainFrm::settingsChanged);
    connect(lines, &QAbstractItemModel::layoutChanged, this, &MainFrm::settingsChanged);
    connect(lines, &QAbstractItemModel::modelReset, this, &MainFrm::settingsChanged);
    connect(DriveSelList, &QListWidget::itemSelectionChanged, this, &MainFrm::settingsChanged);
    for (QCheckBox *c : {ZeroLenChk, DupFileChk, SameNameChk})
        connect(c, &QCheckBox::toggled, this, &MainFrm::settingsChanged);
}

MainFrm::~MainFrm()
{
    writeSettings();
    // QWidget's destructor, which runs after this one, takes the lines down: their signals must
    // no longer reach this window.
    DriveSelList->model()->disconnect(this);
    for (QWidget *w : std::initializer_list<QWidget *>{DriveSelList, ZeroLenChk, DupFileChk, SameNameChk})
        w->disconnect(this);
}

void MainFrm::settingsChanged()
{
    m_settingsChanged = true;
    m_settingsTimer.start();
}

void MainFrm::writeSettings()
{
    m_settingsTimer.stop();
    if (!m_settingsChanged)
        return;
    m_settingsChanged = false;
    SaveTargets(m_targets->targets(), m_targets->options());
}

void MainFrm::buildMainScreen()
{
    MainScr = new QWidget(this);
    MainScr->setGeometry(TwipsRect(0, 0, 8535, 4815));
    QWidget *s = MainScr;

    ProgramLogo = new QLabel(s);
    PlaceAtTwips(ProgramLogo, 240, 240, 1995, 960);
    ProgramLogo->setScaledContents(true);
    ProgramLogo->setPixmap(ProgramLogoPicture(ProgramLogo->size()));
    Image1 = new QLabel(s);
    PlaceAtTwips(Image1, 240, 240, 1995, 960);
    Image1->setScaledContents(true);
    Image1->hide();
    VantorLogo = new QLabel(s);
    PlaceAtTwips(VantorLogo, 6480, 120, 1740, 960);
    VantorLogo->setScaledContents(true);
    VantorLogo->setPixmap(VantorLogoPicture(VantorLogo->size()));

    VerLbl = new QLabel(QStringLiteral("v 2.0"), s);
    VerLbl->move(TwipsToPixels(2280), TwipsToPixels(1200));
    VerLbl->adjustSize();

    Label3 = new QLabel(DescriptionText, s);
    Label3->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label3->setWordWrap(true);
    PlaceAtTwips(Label3, 2520, 240, 3735, 855);
    fitText(Label3);

    AddSeparatorLine(s, 1425, 8475, QPalette::Base);
    AddSeparatorLine(s, 1440, 8475, QPalette::WindowText);

    ZeroLenChk = new QCheckBox(QStringLiteral("&Zero-Length"), s);
    PlaceAtTwips(ZeroLenChk, 4200, 1680, 1455, 255);
    DupFileChk = new QCheckBox(QStringLiteral("D&uplicate"), s);
    PlaceAtTwips(DupFileChk, 5760, 1680, 1215, 255);
    SameNameChk = new QCheckBox(QStringLiteral("Same-&Name"), s);
    PlaceAtTwips(SameNameChk, 7080, 1680, 1395, 255);
    for (QCheckBox *c : {ZeroLenChk, DupFileChk, SameNameChk})
        c->setChecked(true);

    Label1 = new QLabel(QStringLiteral("Select D&rive(s) to search."), s);
    PlaceAtTwips(Label1, 1800, 1800, 3015, 255);
    DriveSelList = new QListWidget(s);
    DriveSelList->setGeometry(TwipsRect(1680, 2040, 6615, 1620));
    Label1->setBuddy(DriveSelList);

    SelAllBut = button(s, QStringLiteral("Select &All"), 240, 2040);
    DesAllBut = button(s, QStringLiteral("&Deselect All"), 240, 2415);
    ModifyBut = button(s, QStringLiteral("&Modify/Add"), 240, 2910);
    ResRefBut = button(s, QStringLiteral("&Reset/Refresh"), 240, 3285);
    StartBut = button(s, QStringLiteral("&Start Search"), 240, 4080);
    for (QPushButton *b : {SelAllBut, DesAllBut, ModifyBut, ResRefBut, StartBut})
        b->setEnabled(false);
    setDefaultButton(StartBut);

    Label2 = new QLabel(QStringLiteral("Progress : "), s);
    Label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    PlaceAtTwips(Label2, 1560, 4155, 975, 195);

    ProgressBar = new ProgressBox(s);
    ProgressBar->setGeometry(TwipsRect(2640, 4080, 5655, 375));
    ProgressBar->setEnabled(false);
    ProgressLbl = new QLabel(QStringLiteral("Not Started"), ProgressBar);
    m_progressTimer.setSingleShot(true);
    connect(&m_progressTimer, &QTimer::timeout, this, [this] { showProgressText(); });
    // Plain text without a buddy: an ampersand is shown as itself ("Done & Ready").
    ProgressLbl->setTextFormat(Qt::PlainText);
    ProgressLbl->setAlignment(Qt::AlignCenter);
    QFont bold = ProgressLbl->font();
    bold.setBold(true);
    ProgressLbl->setFont(bold);
    {
        const QRect inner = ProgressBar->contentsRect();
        QRect r = TwipsRect(0, 45, 5595, 240).translated(inner.topLeft());
        const int needed = ProgressLbl->sizeHint().height();
        if (needed > r.height())
            r = QRect(r.left(), inner.top() + (inner.height() - needed) / 2, r.width(), needed);
        ProgressLbl->setGeometry(r);
    }
    ProgressLbl->setEnabled(false);
    ProgressBar->clearBar();

    m_logo = new LogoAnimation(ProgramLogo, Image1, this);

    TargetListControl::Controls c;
    c.list = DriveSelList;
    c.selAll = SelAllBut;
    c.desAll = DesAllBut;
    c.modify = ModifyBut;
    c.start = StartBut;
    c.zeroLen = ZeroLenChk;
    c.dupFile = DupFileChk;
    c.sameName = SameNameChk;
    m_targets = new TargetListControl(c, [this] { resetProgress(); }, this);

    connect(StartBut, &QPushButton::clicked, this, &MainFrm::startClicked);
    connect(ResRefBut, &QPushButton::clicked, this, &MainFrm::resRefClicked);
    connect(ModifyBut, &QPushButton::clicked, this, &MainFrm::modifyClicked);
}

void MainFrm::buildEditorPanel()
{
    // The target editor is laid out below the visible area until start-up moves it.
    DriveSetup = new TargetEditor(*m_targets, this);
    DriveSetup->setGeometry(TwipsRect(0, 4815, 8535, 4815));
    DriveSetup->hide();
    DriveSetup->setEnabled(false);
    connect(DriveSetup, &TargetEditor::closed, this, &MainFrm::closeEditor);
}

void MainFrm::setDefaultButton(QPushButton *b)
{
    if (m_default && m_default != b)
        m_default->setDefault(false);
    m_default = b;
    if (b)
        b->setDefault(true);
}

// ---- start-up and shut-down ---------------------------------------------------------------

void MainFrm::startUp()
{
    m_helpFile = QCoreApplication::applicationDirPath() + QStringLiteral("/Help Files/TF20.HLP");
    // Centred by the window's own size now, and by its frame once the window manager has set it.
    PlaceWhenFramed(this, {this}, [this] { CentreOnScreen(this); });
    DriveSetup->move(0, 0);
    MainScr->move(0, 0);
    show();
    MainScr->show();
    MainScr->setEnabled(true);
    repaint();
    // The lines and options of the last run when the settings hold them, else the drives.
    if (const std::optional<SavedTargets> saved = LoadSavedTargets())
        rebuildTargets(&*saved);
    else
        refresh();
    // The frame picture is still empty, so starting clears nothing.
    m_logo->start();
}

bool MainFrm::closeRequest(CloseOrigin origin)
{
    if (SearchState == StateRefreshing)
        return false;
    if (SearchState != StateIdle) {
        // A close during a run never closes the window: the run unwinds and ends the program.
        if (origin == CloseOrigin::User) {
            const Answer a = Dialogs().message(QStringLiteral("Stop Analyzing and Exit Twinfold?"),
                                               ProgramTitle(), Buttons::YesNo, Icon::Question);
            if (a != Answer::Yes)
                return false;
        }
        RequestExit();
        return false;
    }
    RequestExit();
    return true;
}

void MainFrm::closeEvent(QCloseEvent *event)
{
    const bool fromUser = event->spontaneous() && !qApp->isSavingSession();
    if (!closeRequest(fromUser ? CloseOrigin::User : CloseOrigin::Other)) {
        event->ignore();
        return;
    }
    unload();
    event->accept();
}

void MainFrm::unload()
{
    writeSettings();
    m_logo->timer().stop();
    setPointer(Pointer::Hourglass);
    samename::CloseWindow();
    zerolen::CloseWindow();
    dups::CloseWindow();
}

namespace {

const QString OpenListTitle = QStringLiteral("Twinfold - Open List");
const QString LookedAtText = QStringLiteral("gone, no longer a regular file, or changed in size since the list was saved.");

// "N of the M listed files was left out: " and why.
QString filesLeftOutText(qint64 n, qint64 listed, const QString &why)
{
    return GroupedForm0(n) + QStringLiteral(" of the ") + GroupedForm0(listed) + QStringLiteral(" listed files ")
           + (n == 1 ? QStringLiteral("was") : QStringLiteral("were")) + QStringLiteral(" left out: ") + why;
}

QString groupsLeftOutText(qint64 groups)
{
    return GroupedForm0(groups) + (groups == 1 ? QStringLiteral(" group was") : QStringLiteral(" groups were"))
           + QStringLiteral(" left out with fewer than two files.");
}

// What a list read back left out when its files were looked at again.
QString readBackText(const ReadList &list)
{
    QString text = filesLeftOutText(list.leftOut, list.listed, LookedAtText);
    if (list.groupsLeftOut > 0)
        text += QLatin1Char(' ') + groupsLeftOutText(list.groupsLeftOut);
    return text;
}

// The details of such a message: "PATH: reason", a line each, the path as a list writes it;
// beyond DetailLines files a last line counts the rest (a box shows no more in good time).
constexpr qsizetype DetailLines = 10000;
QString leftOutDetails(const QList<LeftOutFile> &files)
{
    QStringList lines;
    lines.reserve(std::min(files.size(), DetailLines) + 1);
    for (const LeftOutFile &f : files) {
        if (lines.size() == DetailLines) {
            lines.append(QStringLiteral("... and ") + GroupedForm0(files.size() - DetailLines) + QStringLiteral(" more."));
            break;
        }
        lines.append(QFile::decodeName(ListPathField(f.path)) + QStringLiteral(": ") + f.reason);
    }
    return lines.join(QLatin1Char('\n'));
}

// The local files among the dropped URLs, in the order dropped.
QStringList droppedFiles(const QMimeData *data)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl &url : data->urls())
        if (url.isLocalFile())
            files.append(url.toLocalFile());
    return files;
}

} // namespace

bool MainFrm::openList(const QString &fileName)
{
    // The lists of the command line after one whose comparison was ended by closing the
    // program open nothing, without a word.
    if (m_programEnded || SearchState == StateExiting)
        return false;
    if (SearchState != StateIdle) {
        Dialogs().message(QStringLiteral("A list cannot be opened while a run is under way."), OpenListTitle,
                          Buttons::Ok, Icon::Information);
        return false;
    }
    setPointer(Pointer::Hourglass);
    const ReadList list = ReadListFile(fileName);
    setPointer(Pointer::Default);
    switch (list.kind) {
    case ListKind::None:
        Dialogs().message(list.error, OpenListTitle, Buttons::Ok, Icon::Warning);
        return false;
    case ListKind::Duplicates: return reopenDuplicates(list);
    case ListKind::ZeroLength: zerolen::ShowFiles(*this, m_sequence.handover(), list.zeroFiles); break;
    case ListKind::SameNames: samename::ShowGroups(*this, m_sequence.handover(), list.sameGroups); break;
    }
    if (list.leftOut > 0 || list.groupsLeftOut > 0)
        Dialogs().detailedMessage(readBackText(list), OpenListTitle, leftOutDetails(list.leftOutFiles), Buttons::Ok,
                                  Icon::Information);
    return true;
}

bool MainFrm::reopenDuplicates(const ReadList &list)
{
    // A run of its own, as far as the run state, the buttons and the target list go. It takes
    // no yield before the pass, whose start disables Stop and Pause here: a Stop is given in the
    // duplicate window, as during a search's duplicate pass, and the Start button's own handler
    // (which empties the table and closes every results window) is never reached meanwhile.
    FileTable &table = m_sequence.table();
    RunHandover &handover = m_sequence.handover();
    m_logo->stop();
    dups::CloseWindow(); // the other results windows keep what they show
    handover.dupWindowOpen = false;
    setPointer(Pointer::Hourglass);
    resetProgress();
    BeginRun();
    runButtonsForRun();
    lockTargets();
    std::vector<DupGroup> groups = list.dupGroups;
    MarkReferencesUnder(groups, targets());
    LoadListedFiles(table, groups);
    ReopenWatch watch;
    m_reopen = &watch;
    setPointer(Pointer::ArrowHourglass);
    handover.dupWindowOpen = findDuplicates(table);
    m_reopen = nullptr;
    const bool stopped = watch.stopSeen;
    QList<LeftOutFile> leftOut = list.leftOutFiles;
    if (SearchState != StateExiting)
        leftOut += FilesLeftOutByComparison(list.dupGroups, ResultsOfRun(), watch.unreadable, stopped);
    // The records were the list's files: the groups keep their paths, and no other analysis
    // reads them.
    table.erase();

    setCaption(QStringLiteral("Twinfold"));
    restoreWindow();
    if (SearchState != StateExiting) {
        if (handover.dupWindowOpen)
            focusDupWindow();
        if (stopped) {
            setProgressText(QStringLiteral("(canceled) ") + progressText());
        } else {
            clearProgress();
            setProgressText(QStringLiteral("Done & Ready"));
        }
    }
    runEnded(SearchState != StateExiting && !handover.dupWindowOpen);
    setPointer(Pointer::Default);
    yield();
    if (SearchState == StateExiting) {
        endProgramNow();
        return false;
    }
    EndRun();
    runIdle();

    const qint64 compared = leftOut.size() - list.leftOutFiles.size();
    QString text;
    if (stopped) {
        text = QStringLiteral("The comparison was stopped: only the groups found equal so far are shown. ")
               + GroupedForm0(leftOut.size()) + QStringLiteral(" of the ") + GroupedForm0(list.listed)
               + (leftOut.size() == 1 ? QStringLiteral(" listed files is not shown.") : QStringLiteral(" listed files are not shown."));
    } else if (compared == 0) {
        if (list.leftOut > 0 || list.groupsLeftOut > 0)
            text = readBackText(list);
    } else {
        const QString noLonger = compared == 1 ? QStringLiteral("it is no longer a duplicate of any other listed file.")
                                               : QStringLiteral("they are no longer duplicates of any other listed file.");
        if (list.leftOut == 0) {
            text = filesLeftOutText(compared, list.listed, QStringLiteral("compared again byte for byte, ") + noLonger);
        } else {
            text = filesLeftOutText(list.leftOut, list.listed, LookedAtText) + QStringLiteral(" Compared again byte for byte, ")
                   + GroupedForm0(compared) + QStringLiteral(" more ")
                   + (compared == 1 ? QStringLiteral("was") : QStringLiteral("were")) + QStringLiteral(" left out: ") + noLonger;
        }
        if (list.groupsLeftOut > 0)
            text += QLatin1Char(' ') + groupsLeftOutText(list.groupsLeftOut);
    }
    if (!text.isEmpty())
        Dialogs().detailedMessage(text, OpenListTitle, leftOutDetails(leftOut), Buttons::Ok, Icon::Information);
    return true;
}

void MainFrm::dragEnterEvent(QDragEnterEvent *event)
{
    if (SearchState == StateIdle && !droppedFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MainFrm::dropEvent(QDropEvent *event)
{
    const QStringList files = droppedFiles(event->mimeData());
    if (files.isEmpty())
        return;
    event->acceptProposedAction();
    // Each list in turn, as the command line's lists are opened.
    for (const QString &file : files)
        openList(file);
}

void MainFrm::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && event->modifiers() == Qt::NoModifier) {
        // Enter presses the button that has the focus; elsewhere it presses the default one.
        auto *focused = qobject_cast<QPushButton *>(focusWidget());
        QPushButton *target = focused ? focused : m_default;
        if (target && target->isVisible() && target->isEnabled())
            target->click();
        return;
    }
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (m_cancel && m_cancel->isVisible() && m_cancel->isEnabled())
            m_cancel->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MainFrm::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (!isMinimized() && windowTitle() != Caption)
        setWindowTitle(Caption);
}

void MainFrm::closeResultsWindows()
{
    samename::CloseWindow();
    zerolen::CloseWindow();
    m_sequence.handover().zeroListWanted = false;
    dups::CloseWindow(); // the duplicate window may refuse and stay open
    m_sequence.handover().dupWindowOpen = false;
}

// ---- the run buttons ----------------------------------------------------------------------

void MainFrm::startClicked()
{
    // Every click, a Stop included, empties the table and closes the results windows first.
    // The phases that a Stop can reach (the walks and the building of the zero-length list)
    // read nothing of the table after the yield the click came from once they see the stop,
    // and the same-name analysis that may follow reads only the records that are left.
    setPointer(Pointer::Hourglass);
    m_sequence.table().erase();
    setPointer(Pointer::Default);
    m_logo->stop();
    closeResultsWindows();
    if (SearchState != StateIdle) {
        stop();
        return;
    }
    m_sequence.run(*this);
}

void MainFrm::stop()
{
    if (SearchState == StatePaused)
        dropPausedPrefix();
    RequestStop();
}

void MainFrm::dropPausedPrefix()
{
    // Only the prefix itself is taken off: a text a phase wrote during the pause has it too.
    if (m_progressText.startsWith(PausedPrefix)) {
        m_progressText = m_progressText.mid(PausedPrefix.size());
        showProgressText();
    }
}

void MainFrm::resRefClicked()
{
    switch (SearchState) {
    case StateRunning: pause(); break;
    case StatePaused: resume(); break;
    case StateIdle: refresh(); break;
    default: break;
    }
}

void MainFrm::pause()
{
    setProgressText(PausedPrefix + progressText());
    ResRefBut->setText(QStringLiteral("&Continue"));
    m_savedPointer = m_pointer;
    setPointer(Pointer::Default);
    PauseRun();
    m_logo->start();
}

void MainFrm::resume()
{
    dropPausedPrefix();
    ResRefBut->setText(QStringLiteral("&Pause"));
    setPointer(m_savedPointer);
    ContinueRun();
    m_logo->stop();
}

void MainFrm::refresh()
{
    rebuildTargets(nullptr);
}

void MainFrm::rebuildTargets(const SavedTargets *saved)
{
    BeginRefresh();
    setPointer(Pointer::Hourglass);
    yield();
    closeResultsWindows();
    resetProgress();
    SelAllBut->setEnabled(false);
    DesAllBut->setEnabled(false);
    ModifyBut->setEnabled(false);
    if (saved)
        m_targets->setOptions(saved->options);
    else
        m_targets->checkAllOptions();
    m_targets->clear();
    if (saved) {
        // A line whose folder is gone stays: the walks pass over it and the editor opens the
        // nearest folder above it.
        for (const SearchTarget &line : saved->lines)
            m_targets->addLine(line.text, line.itemData, line.selected, line.reference);
    } else {
        const QStringList drives = Drives::list();
        yield();
        // A drive that is not ready is left out without a message.
        for (const QString &mount : drives) {
            if (Drives::probe(mount))
                m_targets->addLine(DefaultTargetText(mount), 1, true);
            yield();
        }
    }
    setPointer(Pointer::Default);
    ResRefBut->setEnabled(true);
    EndRefresh();
}

void MainFrm::modifyClicked()
{
    resetProgress();
    MainScr->hide();
    MainScr->setEnabled(false);
    DriveSetup->show();
    DriveSetup->setEnabled(true);
    setDefaultButton(DriveSetup->DoneBut);
    m_cancel = DriveSetup->CancelBut;
    DriveSetup->open();
}

void MainFrm::closeEditor()
{
    DriveSetup->hide();
    DriveSetup->setEnabled(false);
    MainScr->show();
    MainScr->setEnabled(true);
    m_cancel = nullptr;
    setDefaultButton(StartBut);
    DriveSelList->setFocus();
}

// ---- the run host -------------------------------------------------------------------------

void MainFrm::setRunButtonsEnabled(bool enabled)
{
    ResRefBut->setEnabled(enabled);
    StartBut->setEnabled(enabled);
}

void MainFrm::yield()
{
    ++m_yields;
    if (onYield)
        onYield(m_yields);
    PumpEvents();
    watchYield();
}

void MainFrm::watchYield()
{
    // The pass reads the state after each yield: a stop it sees there ends it.
    if (m_reopen && SearchState == StateCancelling)
        m_reopen->stopSeen = true;
}

void MainFrm::cannotRead(const QByteArray &path, int error)
{
    // A search passes over such files silently; a reopened list names them.
    if (m_reopen)
        m_reopen->unreadable.insert(path, error);
}

void MainFrm::yieldWhilePaused()
{
    ++m_yields;
    if (onYield)
        onYield(m_yields);
    // While paused the logo timer ticks, so waiting for the next event never waits long.
    if (SearchState == StatePaused && m_logo->isRunning())
        PumpEventsWaiting();
    else
        PumpEventsNow();
    watchYield();
}

void MainFrm::setProgressText(const QString &text)
{
    // A pause stays visible whatever a phase writes while it holds: Continue and Stop take the
    // prefix off again.
    if (SearchState == StatePaused && !text.startsWith(PausedPrefix))
        m_progressText = PausedPrefix + text;
    else
        m_progressText = text;
    // A running phase writes its progress for every file: the label takes the latest text at
    // most every ProgressLabelMs, and once more when that time is up.
    constexpr int ProgressLabelMs = 8;
    if (SearchState == StateRunning && m_progressShown.isValid() && m_progressShown.elapsed() < ProgressLabelMs) {
        if (!m_progressTimer.isActive())
            m_progressTimer.start(ProgressLabelMs);
        return;
    }
    showProgressText();
}

void MainFrm::showProgressText()
{
    m_progressTimer.stop();
    ProgressLbl->setText(m_progressText);
    m_progressShown.start();
}

QString MainFrm::progressText() const
{
    return m_progressText;
}

void MainFrm::clearProgress()
{
    ProgressBar->clearBar();
}

void MainFrm::showProgress(qint64 done, qint64 total)
{
    ProgressBar->fillDone(done, total);
}

void MainFrm::showProgressComplete()
{
    ProgressBar->fillWhole();
}

bool MainFrm::isMinimised() const
{
    return isMinimized();
}

void MainFrm::setCaption(const QString &caption)
{
    setWindowTitle(caption);
}

TargetList MainFrm::targets() const
{
    return m_targets->targets();
}

RunOptions MainFrm::options() const
{
    return m_targets->options();
}

void MainFrm::setPointer(Pointer p)
{
    m_pointer = p;
    switch (p) {
    case Pointer::Default: unsetCursor(); break;
    case Pointer::Hourglass: setCursor(Qt::WaitCursor); break;
    case Pointer::ArrowHourglass: setCursor(Qt::BusyCursor); break;
    }
}

void MainFrm::resetProgress()
{
    clearProgress();
    setProgressText(QStringLiteral("Not Started"));
    ProgressBar->setEnabled(false);
    ProgressLbl->setEnabled(false);
}

void MainFrm::runButtonsForRun()
{
    StartBut->setText(QStringLiteral("&Stop"));
    ResRefBut->setText(QStringLiteral("&Pause"));
    setDefaultButton(ResRefBut);
    ResRefBut->setFocus();
}

void MainFrm::lockTargets()
{
    for (QWidget *w : std::initializer_list<QWidget *>{SelAllBut, DesAllBut, ModifyBut,
                                                       DriveSelList, ZeroLenChk, DupFileChk,
                                                       SameNameChk})
        w->setEnabled(false);
    ProgressBar->setEnabled(true);
    ProgressLbl->setEnabled(true);
}

void MainFrm::restoreWindow()
{
    if (isMinimized())
        showNormal();
}

void MainFrm::runEnded(bool giveListFocus)
{
    showProgressText(); // the run's last text, at once
    for (QWidget *w : std::initializer_list<QWidget *>{DriveSelList, ZeroLenChk, DupFileChk,
                                                       SameNameChk})
        w->setEnabled(true);
    ResRefBut->setText(QStringLiteral("&Reset/Refresh"));
    StartBut->setText(QStringLiteral("&Start Search"));
    setDefaultButton(StartBut);
    if (giveListFocus)
        DriveSelList->setFocus();
    m_targets->selectionRule();
}

void MainFrm::endProgramNow()
{
    m_programEnded = true;
    if (endProgramHook) {
        endProgramHook();
        return;
    }
    // Leaves the event loop; the windows' close handlers do not run.
    QCoreApplication::exit(0);
}

void MainFrm::runIdle()
{
    m_logo->start();
    setPointer(Pointer::Default);
}

qint64 MainFrm::findZeroLengthFiles(FileTable &table) { return zerolen::RunZeroLengthOnlyWalk(*this, table); }
bool MainFrm::findDuplicates(FileTable &table)
{
    // The fingerprint cache is used silently; a fault with it is shown once in the progress
    // label, and the pass goes on without it.
    // The cache of the pass before is closed first (its last rows are written on a thread of
    // their own while the analyses after that pass go on).
    m_cacheCloser.await();
    std::unique_ptr<FingerprintCache> cache;
    if (FingerprintCache::enabled())
        cache = std::make_unique<FingerprintCache>(
            FingerprintCache::defaultPath(),
            m_cacheCloser.hook([this](const QString &text) { setProgressText(text); }),
            DuplicatePassCacheOptions());
    SetDuplicateCache(cache.get());
    dups::RunDuplicatePass(*this, table);
    SetDuplicateCache(nullptr);
    m_cacheCloser.closeAside(std::move(cache));
    return true; // the pass shows its window from its start
}
void MainFrm::focusDupWindow() { dups::FocusWindow(); }
void MainFrm::buildZeroList(const FileTable &table, const RunHandover &handover)
{
    zerolen::BuildZeroListWindow(*this, table, handover);
}
qint64 MainFrm::findSameNames(const FileTable &table, const RunHandover &handover)
{
    return samename::RunSameNamePass(*this, table, handover);
}

} // namespace tf
