#include "untMain.h"

#include "cellEditors.h"
#include "cellSpeech.h"
#include "compareCommands.h"
#include "editHistory.h"
#include "fileCommands.h"
#include "fingerprint.h"
#include "journalSession.h"
#include "mainWindowLayout.h"
#include "pageLabels.h"
#include "pageWidget.h"
#include "panelMirror.h"
#include "panelRecognition.h"
#include "secondaryWindow.h"
#include "shapes.h"
#include "style.h"
#include "transferCommands.h"
#include "untAbout.h"
#include "untChanges.h"
#include "untCompare.h"
#include "untConnect.h"
#include "untError.h"
#include "untFunc.h"
#include "untHelp.h"
#include "untJournal.h"
#include "untLink.h"
#include "untProgress.h"
#include "untSites.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QSerialPort>
#include <QStyle>
#include <QTabBar>
#include <QTime>
#include <QToolButton>
#include <QUndoStack>
#include <QWindow>
#include <algorithm>

namespace kliro {

using namespace Qt::StringLiterals;
using namespace mainWindow;

TfrmMain::TfrmMain(SharedData &data, Prompts &prompts, const SystemAccess &system, QWidget *parent)
    : QWidget(parent), data(data), prompts(prompts), system(system), document(data)
{
    setWindowTitle(ApplicationTitle());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setMinimumSize(SmallestSize);
    setMaximumSize(DesignSize);
    resize(DesignSize);
    setFont(StandardFont());
    SetMainFrame(this);
    createControls();

    vcComPort = new QSerialPort(this);
    vcComPort->setObjectName(u"vcComPort"_s);
    serialLine = new SerialLine(*vcComPort, this);
    link = new DeviceLink(document, this);
    link->setLine(serialLine);
    journal = new JournalSession(*link, prompts, this);
    connectLink();
    connect(PageControl, &QTabWidget::currentChanged, this, &TfrmMain::PageControlChange);
    connect(commands, &CommandBar::triggered, this, &TfrmMain::run);

    // Created disabled: nothing reacts until a port is open.
    setEnabled(false);
    FormCreate();
    createWindows();
    changes = new ShownChanges(document, *link, prompts, this);
    connect(changes, &ShownChanges::pageMarked, PageControl, &PageTabs::markPage);
    files = new FileCommands(this, data, view, link->mirror(), *changes, *frmCompare, prompts);
    // The save the question before losing edits offers runs before the question returns.
    connect(changes, &ShownChanges::saveRequested, files, &FileCommands::saveAndWait);
    connect(compare, &CompareCommands::withFileChosen, files, &FileCommands::compareWithFile);
    transfers = new TransferCommands(*this, data, *link, *changes, journal, prompts);
    connect(transfers, &TransferCommands::portLost, frmConnect.get(), &TfrmConnect::chooseAgain);
    recognition = new PanelRecognition(*this, *journal, *link, prompts);
    connect(recognition, &PanelRecognition::recognised, this, &TfrmMain::showStatusLine);
    auto *compareLast = new QAction(this);
    compareLast->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D));
    connect(compareLast, &QAction::triggered, this, &TfrmMain::compareWithLastRecord);
    addAction(compareLast);
    auto *addPanel = new QAction(this);
    addPanel->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    connect(addPanel, &QAction::triggered, recognition, &PanelRecognition::addReadPanel);
    addAction(addPanel);
    connect(transfers, &TransferCommands::done, this, &TfrmMain::showStatus);
    connect(link, &DeviceLink::mirrorChanged, this, &TfrmMain::showPanelLine);
    connect(recognition, &PanelRecognition::panelChanged, this, &TfrmMain::showPanelLine);
    // After the recognition has given the write to its panel (queued before this).
    connect(link, &DeviceLink::writeCompleted, this, &TfrmMain::showPanelLine,
            Qt::QueuedConnection);
    connect(transfers, &TransferCommands::panelStateChanged, this, &TfrmMain::placeCommandRow);
    connect(files, &FileCommands::settingsLoaded, this, &TfrmMain::showDecodedSettings);
    connect(files, &FileCommands::loadEnded, this, [this] {
        PageControl->refreshPages();
        compare->refresh();
    });
    connect(files, &FileCommands::done, this, &TfrmMain::showStatus);
    connectHistory();
    labels = new PageLabels(*this, *journal, *recognition, *history->stack, prompts);
    connect(labels, &PageLabels::noteChanged, this, &TfrmMain::showCellNote);
    auto *editLabel = new QAction(this);
    editLabel->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    connect(editLabel, &QAction::triggered, labels,
            [this] { labels->editFocusedLabel(settingsShown ? page(currentPage()) : nullptr); });
    addAction(editLabel);
    frmCompare->itemTitle = [this](const QString &title) {
        return LabelledTitle(title, labels->labels());
    };
    connect(labels, &PageLabels::labelsChanged, compare, &CompareCommands::refresh);
    connectTitle();
    addPageKeys();
    // No page is made yet: the port dialog needs none, and each is made when first shown.
    connect(PageControl, &PageTabs::pageMade, this, &TfrmMain::pageMade);
    fitToScreen();
    CentreOnScreen(this);
}

// Undo and redo of the edits: a read or a load starts a new history; the pages' tabs and the
// comparison window take values back through it.
void TfrmMain::connectHistory()
{
    history = new EditHistory(data, link->mirror(), prompts, this);
    connect(history, &EditHistory::applied, this, &TfrmMain::historyApplied);
    connect(history, &EditHistory::done, this, &TfrmMain::showStatus);
    connect(history->stack, &QUndoStack::indexChanged, this, &TfrmMain::PageControlChange);
    connect(files, &FileCommands::settingsLoaded, history, &EditHistory::restart);
    connect(link, &DeviceLink::readCompleted, history, &EditHistory::restart);
    connect(transfers, &TransferCommands::panelTakeRequested, this, &TfrmMain::showPanelFound);
    connect(PageControl, &PageTabs::pageTakeBackRequested, history,
            &EditHistory::takePageFromPanel);
    history->addKeysTo(frmCompare.get());
    connect(frmCompare.get(), &TfrmCompare::takeRequested, this,
            [this](const QList<ShownDifference> &differences) {
                history->takeDifferences(differences, *frmCompare->otherSettings(),
                                         frmCompare->otherWords());
            });
}

void TfrmMain::addPageKeys()
{
    // Ctrl+Tab and Ctrl+Shift+Tab wherever the focus is in the window, not only on the tabs.
    for (const auto &[keys, step] :
         {std::pair{QKeySequence(Qt::CTRL | Qt::Key_Tab), 1},
          std::pair{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), -1}}) {
        auto *action = new QAction(this);
        action->setShortcut(keys);
        connect(action, &QAction::triggered, this, [this, step = step] { showNextPage(step); });
        addAction(action);
    }
}

void TfrmMain::connectLink()
{
    connect(link, &DeviceLink::readCompleted, this, &TfrmMain::showDecodedSettings);
}

TfrmMain::~TfrmMain()
{
    // The port closes as it goes, after the pages: no one may hear of it any more.
    vcComPort->blockSignals(true);
    // The focus moves between cells as they go, and the link tells of the panel forgotten: the
    // status line and the comparison hear nothing more of labels and panels.
    labels->disconnect();
    recognition->disconnect();
    link->disconnect(recognition);
    // The windows go first, while the main window they enable on hiding still exists whole.
    frmJournal.reset();
    frmSites.reset();
    frmCompare.reset();
    frmAbout.reset();
    frmProgress.reset();
    editors.reset();
    frmConnect.reset();
}

void TfrmMain::pageMade(PageWidget *page)
{
    editors->attach(page);
    history->attach(page, PageId(PageControl->indexOf(page->parentWidget())));
    labels->pageMade(page);
    page->setShownOptions(view);
    // An open comparison follows the pages: every edit.
    connect(page, &PageWidget::modified, compare, &CompareCommands::refresh);
    connect(page, &PageWidget::modified, changes, &ShownChanges::refreshMarks);
    chainButtonsAfterPages();
    // A page made once settings are shown renders them at once.
    if (settingsShown)
        page->refresh();
}

void TfrmMain::chainButtonsAfterPages()
{
    // The buttons follow the last of the pages' widgets in the focus chain.
    QWidget *lastOfPages = PageControl;
    const QWidget *tools = commands->toolRow(); // in the tab row, but a part of the buttons
    for (QWidget *w = PageControl->nextInFocusChain(); w != PageControl; w = w->nextInFocusChain())
        if (PageControl->isAncestorOf(w) && !tools->isAncestorOf(w) &&
            (w->focusPolicy() & Qt::TabFocus))
            lastOfPages = w;
    QWidget *previous = lastOfPages;
    for (int command = 0; command < CommandCount; ++command) {
        QWidget *button = commands->button(Command(command));
        setTabOrder(previous, button);
        previous = button;
    }
    // The tools' menu, where they are folded into it, comes where they would.
    setTabOrder(previous, commands->toolRow()->menuButton());
}

void TfrmMain::historyApplied(PageId shownPage)
{
    showPage(shownPage);
    PageControl->refreshPages();
    changes->refreshMarks();
    compare->refresh();
}

void TfrmMain::showPanelFound()
{
    if (!link->mirror().hasBytes())
        return;
    const std::unique_ptr<SharedData> panel = DecodedSettings(link->mirror().bytes());
    panel->provenance.description = ReadDescription();
    history->takeAll(*panel, currentPage(), QStringLiteral(u"настройки прибора на линии"));
    document.markReadFromPanel();
    changes->settingsRead();
    titleFromPanel();
    showDecodedSettings();
}

void TfrmMain::showDecodedSettings()
{
    settingsShown = true;
    PageControl->refreshPages();
    // The first settings shown make the shown page; the others follow as they are chosen.
    page(currentPage());
    if (PageControl->isHidden()) {
        lblFirstMessage1->hide();
        lblFirstMessage2->hide();
        imgLogo->hide();
        bvlBottomLine->hide();
        PageControl->show();
    }
    PageControlChange();
}

void TfrmMain::FormCreate()
{
    showPage(PageId::Provenance);
    data.resetToStartup();
    frmConnect = std::make_unique<TfrmConnect>(this, system);
    connect(frmConnect.get(), &TfrmConnect::portChosen, this, &TfrmMain::cbxComChosen);
    connect(frmConnect.get(), &TfrmConnect::offlineChosen, this, &TfrmMain::offlineChosen);
    connect(frmConnect.get(), &TfrmConnect::helpRequested, this, [this] {
        if (!frmHelp)
            frmHelp = new TfrmHelp(this);
        OpenHelp(*frmHelp, prompts, system, QStringLiteral("connect"));
    });
    connect(frmConnect.get(), &TfrmConnect::choiceCancelled, this, [this] { waitingForPort = {}; });
    frmConnect->show();
}

void TfrmMain::createWindows()
{
    // One line per window, in the order the program creates them.
    editors = std::make_unique<CellEditors>(this, data);
    frmProgress = std::make_unique<TfrmProgress>(this, *link, prompts);
    // While a transfer runs the main window leaves the stay-on-top layer, so that the
    // progress window (not on top itself) stays in front of it.
    connect(frmProgress.get(), &TfrmProgress::shown, this, [this] { setStayOnTop(false); });
    connect(frmProgress.get(), &TfrmProgress::hidden, this, [this] {
        setStayOnTop(true);
        // Once the link has finished its step: the pages of a first read are shown by then.
        QMetaObject::invokeMethod(this, &TfrmMain::focusAfterTransfer, Qt::QueuedConnection);
    });
    frmAbout = std::make_unique<TfrmAbout>(this);
    frmCompare = std::make_unique<TfrmCompare>(this, data, view);
    FitOnScreen(frmCompare.get(), screen());
    connect(frmCompare.get(), &TfrmCompare::pageRequested, this, [this](PageId page) {
        showPage(page);
        activateWindow();
    });
    compare = new CompareCommands(
        commands->button(Command::Compare), *commands->toolRow(), document, *link, *frmCompare,
        [this](std::function<void()> then) { ensurePort(std::move(then)); });
    connect(compare, &CompareCommands::done, this, &TfrmMain::showStatus);
}

void TfrmMain::portOpened()
{
    // A port chosen again after a loss changes nothing on the window: it is connected already.
    if (lblConnectMsg->isHidden())
        return;
    lblConnectMsg->hide();
    lblFirstMessage1->show();
    lblFirstMessage2->show();
    // Not decoded at start-up, where the window waits behind the port dialog without it.
    if (imgLogo->pixmap().isNull())
        imgLogo->setPixmap(
            QPixmap(QStringLiteral(":/kliro/images/logo.png"))
                .scaled(imgLogo->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    imgLogo->show();
    PageControlChange();
    setStayOnTop(true);
    setEnabled(true);
}

void TfrmMain::setStayOnTop(bool onTop)
{
    if (bool(windowFlags() & Qt::WindowStaysOnTopHint) == onTop)
        return;
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, onTop);
    // A window on the screen changes its layer in place. Made anew (as setWindowFlags does), it
    // would be hidden, shown and placed again by the window manager, a little higher each time.
    // One not shown yet is simply made with its new flags.
    if (QWindow *onScreen = windowHandle(); onScreen && isVisible()) {
        overrideWindowFlags(flags);
        onScreen->setFlags(flags);
    } else {
        setWindowFlags(flags);
    }
}

void TfrmMain::focusAfterTransfer()
{
    // Enter, or Up and Enter, on the button that started the write would write again: the
    // keyboard goes where no key starts a write, the page tabs (or "Считать" before there are
    // pages). Anywhere else, the focus stays where the technician left it.
    QWidget *focused = focusWidget();
    const bool onTransferButton = focused == commands->button(Command::Write) ||
                                  focused == commands->button(Command::WriteAll) ||
                                  focused == commands->button(Command::Read);
    if (focused && !onTransferButton && focused->isVisible() && focused->isEnabled())
        return;
    if (PageControl->isVisible())
        PageControl->tabBar()->setFocus(Qt::OtherFocusReason);
    else
        commands->button(Command::Read)->setFocus(Qt::OtherFocusReason);
}

void TfrmMain::PageControlChange()
{
    if (settingsShown)
        page(currentPage());
    // Connected once the port has opened: the message asking for it is gone.
    commands->apply({.connected = lblConnectMsg->isHidden(),
                     .dataPresent = data.dataPresent,
                     .page = currentPage(),
                     .canUndo = history && history->stack->canUndo(),
                     .canRedo = history && history->stack->canRedo()});
    if (history) {
        commands->setHint(Command::Undo, history->undoHint());
        commands->setHint(Command::Redo, history->redoHint());
    }
    // "Показать" comes and goes: the status line takes the room it leaves.
    placeCommandRow();
}

void TfrmMain::run(Command command)
{
    switch (command) {
    case Command::Help:
        return btnHelpClick();
    case Command::About:
        return btnAboutClick();
    case Command::ShowHide:
        return btnShowHideClick();
    case Command::Read:
        return btnReadClick();
    case Command::Load:
        return files->load();
    case Command::Save:
        return files->save();
    case Command::Write:
        return btnWriteClick();
    case Command::WriteAll:
        return btnWriteAllClick();
    case Command::Undo:
        return history->undo();
    case Command::Redo:
        return history->redo();
    case Command::Compare:
        return compare->showMenu();
    case Command::Report:
        return files->report();
    case Command::Journal:
        return btnJournalClick();
    case Command::Sites:
        return btnSitesClick();
    case Command::ChangePort:
        return changePort();
    }
}

void TfrmMain::showNextPage(int step)
{
    if (!PageControl->isVisible() || !isEnabled())
        return;
    const int count = PageControl->count();
    PageControl->setCurrentIndex((PageControl->currentIndex() + step + count) % count);
}

void TfrmMain::btnHelpClick()
{
    if (!frmHelp)
        frmHelp = new TfrmHelp(this);
    // The system's viewer takes the screen; the program's own window stays beside the pages.
    if (OpenHelp(*frmHelp, prompts, system) == HelpShown::InViewer)
        showMinimized();
}

void TfrmMain::btnAboutClick()
{
    frmAbout->show();
    frmAbout->raise();
}

void TfrmMain::btnShowHideClick()
{
    // The users page shows or hides the passwords.
    view.passwordsShown = !view.passwordsShown;
    commands->button(Command::ShowHide)
        ->setText(view.passwordsShown ? QStringLiteral(u"Скрыть") : QStringLiteral(u"Показать"));
    for (PageWidget *made : pages())
        made->setShownOptions(view);
    page(PageId::Users)->refresh();
    compare->refresh(); // passwords masked or shown there too
}

void TfrmMain::btnReadClick()
{
    ensurePort([this] { transfers->read(); });
}

void TfrmMain::btnWriteClick()
{
    ensurePort([this, page = currentPage()] { transfers->writePage(page); });
}

void TfrmMain::btnWriteAllClick()
{
    ensurePort([this] { transfers->writeAll(); });
}

void TfrmMain::compareWithLastRecord()
{
    const std::optional<JournalImage> record = recognition->lastRecord();
    if (!record || !settingsShown || !isEnabled())
        return;
    compare->compareWithImage(*record);
}

void TfrmMain::btnSitesClick()
{
    if (!frmSites) {
        frmSites = std::make_unique<TfrmSites>(journal->journal(), prompts, this);
        connect(frmSites.get(), &TfrmSites::loadRequested, this,
                [this](const JournalImage &image) { files->loadImage(image); });
        connect(frmSites.get(), &TfrmSites::compareRequested, compare,
                &CompareCommands::compareWithImage);
        connect(frmSites.get(), &TfrmSites::labelsChanged, labels, &PageLabels::reload);
        // Labels changed there are a step of the pages' history too, and the table follows an
        // undo here.
        frmSites->storeLabels = [this](const RegisterPanel &panel, const PanelLabels &before,
                                       const PanelLabels &after) {
            return labels->setPanelLabels(panel, before, after);
        };
        connect(labels, &PageLabels::stored, frmSites.get(), &TfrmSites::labelsStored);
        // A read attached to a panel, or a panel added, shows in the list while it is open.
        const auto listAgain = [this] {
            if (frmSites->isVisible())
                frmSites->refresh();
        };
        connect(recognition, &PanelRecognition::recognised, frmSites.get(), listAgain);
        connect(recognition, &PanelRecognition::panelChanged, frmSites.get(), listAgain);
        // A write's job opened, its checks given: the panel's open checks follow.
        connect(link, &DeviceLink::writeCompleted, frmSites.get(), listAgain, Qt::QueuedConnection);
        connect(frmSites.get(), &TfrmSites::historyRequested, this,
                [this](const QString &site, const QString &name) {
                    btnJournalClick();
                    frmJournal->showPanelHistory(site, name);
                });
    }
    frmSites->showSites();
}

void TfrmMain::btnJournalClick()
{
    if (!frmJournal) {
        frmJournal = std::make_unique<TfrmJournal>(*journal, prompts, this);
        connect(frmJournal.get(), &TfrmJournal::done, this, &TfrmMain::showStatus);
        connect(
            frmJournal.get(), &TfrmJournal::loadRequested, this, [this](const JournalImage &image) {
                if (files->loadImage(image))
                    frmJournal->note(QStringLiteral(u"На страницы загружены %1").arg(image.words));
            });
        connect(frmJournal.get(), &TfrmJournal::compareRequested, compare,
                &CompareCommands::compareWithImage);
        connect(frmJournal.get(), &TfrmJournal::checksChanged, this, &TfrmMain::showPanelLine);
        connect(frmJournal.get(), &TfrmJournal::checksChanged, this, [this] {
            if (frmSites && frmSites->isVisible())
                frmSites->refresh();
        });
    }
    frmJournal->showJournal();
}

} // namespace kliro
