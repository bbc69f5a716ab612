// The main window: the pages' tabs, the three states it passes through (not connected,
// connected without data, data present) and the link's signals. The commands' buttons come
// from the command bar's table, the file commands from FileCommands; the pages come from the
// table of page widgets and are known here only as PageWidgets. The controls carry their
// names (btnRead, PageControl, tshShS, lblStatus, ...) for tests and accessibility tools.
#pragma once

#include "commandBar.h"
#include "document.h"
#include "pageCatalog.h"
#include "pageTabs.h"
#include "systemAccess.h"
#include "untData.h"

#include <QList>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

class QLabel;
class QScrollArea;
class QSerialPort;
class QUrl;

namespace kliro {

// The answers of the question before closing on a half-written panel, left to right:
// "Повторить запись", "Восстановить копию", "Закрыть программу" (and "Отмена" for Esc).
QStringList CloseOnUnfinishedWriteAnswers();

class Bevel;
class CellEditors;
class CompareCommands;
class DeviceLink;
class EditHistory;
class FileCommands;
class JournalSession;
class PageWidget;
class PageLabels;
class PanelRecognition;
class Prompts;
class ShownChanges;
class TfrmAbout;
class TfrmCompare;
class TfrmConnect;
class NetworkLine;
class SerialLine;
struct NetworkAddress;
class TfrmHelp;
class TfrmJournal;
class TfrmSites;
class TfrmProgress;
class TransferCommands;

class TfrmMain : public QWidget
{
    Q_OBJECT

public:
    // Every error and question of the window and its collaborators goes to `prompts`; the
    // ports and the help's viewer are `system`'s.
    TfrmMain(SharedData &data, Prompts &prompts, const SystemAccess &system = HostSystem(),
             QWidget *parent = nullptr);
    ~TfrmMain() override;

    SharedData &data;

private:
    ShownOptions view;

public:
    Prompts &prompts;
    // The serial port, and the line the link talks over while a serial port is chosen.
    QSerialPort *vcComPort;
    SerialLine *serialLine;
    // The line to a panel over the network, when one is chosen instead of the serial port.
    NetworkLine *netLine = nullptr;
    // The protocol and the transfers over the chosen line, with tmrTimeOut; its portName() is
    // what the window, the boxes and the journal call that line by.
    DeviceLink *link;
    // The journal every transfer of the link is entered in.
    JournalSession *journal;

    // The tab of page `id` (tshInsertion, tshOuts, ...: the system's names), in tab order.
    QWidget *tab(PageId id) const { return PageControl->tab(id); }
    PageId currentPage() const { return PageControl->currentPage(); }
    void showPage(PageId page) { PageControl->showPage(page); }

    // The widget of page `id`, from the table of page widgets; made when first asked for.
    PageWidget *page(PageId id) { return PageControl->page(id); }
    template <typename Page> Page *pageAs(PageId id) { return qobject_cast<Page *>(page(id)); }
    // The page widgets made so far, in tab order.
    QList<PageWidget *> pages() const { return PageControl->pages(); }

    // The view's choices: "Показать" / "Скрыть" on the users page. They survive decodes, page
    // changes, undo and redo; only the button changes them.
    const ShownOptions &shownOptions() const { return view; }

    // The windows created once at start-up after the main window, in their creation order.
    std::unique_ptr<TfrmConnect> frmConnect;
    // The pickers and editors the pages' cells open.
    std::unique_ptr<CellEditors> editors;
    std::unique_ptr<TfrmProgress> frmProgress;
    std::unique_ptr<TfrmAbout> frmAbout;
    std::unique_ptr<TfrmCompare> frmCompare;
    // "Журнал…": made when first opened.
    std::unique_ptr<TfrmJournal> frmJournal;
    // "Объекты…": made when first opened.
    std::unique_ptr<TfrmSites> frmSites;
    // "Загрузить", "Сохранить", the report and the comparison with a file.
    FileCommands *files = nullptr;
    // Undo and redo of the edits, and the values taken back.
    EditHistory *history = nullptr;
    // The panel on the line as the register of sites knows it, found after every read.
    PanelRecognition *recognition = nullptr;
    // The labels of that panel's items on the pages.
    PageLabels *labels = nullptr;
    // The help in a window of the program, where the system has no viewer; made when needed.
    TfrmHelp *frmHelp = nullptr;

    // After DecodeAll of a completed read or an accepted load: pages refreshed, the page
    // container shown the first time, the buttons set for the shown page.
    void showDecodedSettings();
    // "ОК" in the port dialog: opens the port, or says why not and leaves the dialog up (and
    // the port in use before, if any, in use). Opened, it goes on with what waited for a port.
    void cbxComChosen(const QString &device);
    // "Без прибора" in the port dialog: the window works with files; the port is closed.
    void offlineChosen();
    // The port has opened, or the technician chose to work without one: the window is in use,
    // no data yet.
    void portOpened();
    // Runs `then` (a transfer) on the port in use; without one, the port dialog comes first
    // and `then` runs once a port has opened ("Отмена" drops it). Nothing while a transfer
    // runs.
    void ensurePort(std::function<void()> then);
    // The link goes over the panel at `address`, or back over the serial port; the line used
    // before is closed.
    void useNetworkLine(const NetworkAddress &address);
    void useSerialLine();
    // "Порт…": the port dialog, ports listed afresh; nothing while a transfer runs.
    void changePort();
    // Started with a settings file named on the command line: no port dialog, the file loaded
    // as "Загрузить" loads it (a bad one is told and leaves the window empty).
    void startWithFile(const QString &path);
    // The window's title: the shown settings' file (with "*" while edits are not in it) and
    // the port, or "без прибора".
    void updateTitle();
    // Takes the main window into or out of the stay-on-top layer, in its place on the screen.
    void setStayOnTop(bool onTop);
    // After a transfer: the keyboard off the buttons that would start another.
    void focusAfterTransfer();
    // Tells the technician, without a box, what was just done and when.
    void showStatus(const QString &done, const QString &detail);
    // Ctrl+Shift+D: the shown settings against the team's last record of the panel read (what
    // the status line says it stands against); nothing without one.
    void compareWithLastRecord();

public slots:
    void PageControlChange();
    void btnHelpClick();
    void btnAboutClick();
    void btnShowHideClick();
    void btnReadClick();
    void btnWriteClick();
    void btnWriteAllClick();
    void btnJournalClick();
    void btnSitesClick();
    // Ctrl+Tab and Ctrl+Shift+Tab: the next or the previous page, round the end.
    void showNextPage(int step);

protected:
    void closeEvent(QCloseEvent *event) override;
    // The window fits the screen it is on: the page area scrolls, the command row stays.
    void showEvent(QShowEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // A line is chosen: the port dialog goes, the window is in use and says so, and what waited
    // for a port runs.
    void lineChosen(const QString &done, const QString &detail);
    void createControls();
    void connectHistory();
    void connectTitle();
    void addPageKeys();
    void connectLink();
    void FormCreate();
    void FormClose();
    // Before closing on a panel left half-written or after a failed check: the technician
    // repeats the write, restores the backup, or closes anyway; false keeps the program open.
    bool mayLeavePanel();
    void createWindows();
    void run(Command command);
    // A page's widget is made: wired to the editors, the comparison and the marks.
    void pageMade(PageWidget *page);
    // A step of the history was undone, redone or made by taking values: its page is shown and
    // every page, the marks and an open comparison follow the shown settings.
    void historyApplied(PageId page);
    // "Считать" in the box of a write that found another panel on the line: the panel as the
    // link found it goes onto the pages, as after a read, but as one step of the history.
    void showPanelFound();
    // The title names the panel's settings as shown.
    void titleFromPanel();
    // Tab goes from the tabs into the shown page's cells, and only then to the buttons.
    void chainButtonsAfterPages();
    // As large as the pages' layout, but no larger than the free area of the window's screen,
    // frame included; whole on that screen.
    void fitToScreen();
    // The page area takes what the command row leaves; the command row keeps to the bottom,
    // and on a narrow window its right-hand buttons to the right edge.
    void placeCommandRow();
    void showStatusText();
    // The status line's second row: the fingerprint of what the panel holds and, where the
    // recognised panel has jobs whose checks are not all given, how many.
    void showPanelLine();
    void showPanelLineText(); // as much of it as the row has room for
    // The status line says `line` as it is, without a time; the hint says `detail`.
    void showStatusLine(const QString &line, const QString &detail);
    // While a labelled cell has the focus or the mouse, the status line says its label; empty:
    // the status line as it was.
    void showCellNote(const QString &note);

    // The pages' layout at its full size, scrolled when the window is smaller.
    QScrollArea *pageArea;
    QLabel *lblConnectMsg;
    QLabel *lblFirstMessage1;
    QLabel *lblFirstMessage2;
    QLabel *imgLogo;
    Bevel *bvlBottomLine;
    PageTabs *PageControl;
    CommandBar *commands;
    // The bottom row's note of the last thing done, with its time; the whole of it in the hint.
    QLabel *lblStatus;
    // Under it, the fingerprint of what the panel is known to hold ("В приборе: 3F2A-91C0").
    QLabel *lblFingerprint;
    // "Сравнить…": the comparison with the panel, kept up to date.
    CompareCommands *compare = nullptr;
    // The marks of what differs from the panel and the question before edits are lost.
    ShownChanges *changes = nullptr;

    // "Считать", "Записать", "Записать все" and the ends of transfers.
    TransferCommands *transfers = nullptr;
    const SystemAccess &system;
    // The shown settings as a document: what a read brings, what a write sends.
    Document document;
    QString statusText;         // the status line whole; shortened only when the row is narrow
    QString shownStatus;        // what of it the line shows
    QStringList panelLines;     // the status line's second row, whole first, then shorter
    QMargins usedFrame;         // the window manager's frame the window was last fitted with
    bool settingsShown = false; // since the first read or load: pages are made as shown
    // What runs once the port dialog has opened a port.
    std::function<void()> waitingForPort;
    // What the shown settings are named by in the title: a file's name, or the panel's.
    QString shownName;
    bool shownFromFile = false;
};

} // namespace kliro
