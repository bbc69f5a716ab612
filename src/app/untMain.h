// The main window: the pages' tabs, the three states it passes through (not connected,
// connected without data, data present) and the link's signals. The commands' buttons come
// from the command bar's table, the file commands from FileCommands; the pages come from the
// table of page widgets and are known here only as PageWidgets. The controls carry their
// names (btnRead, PageControl, tshShS, lblStatus, ...) for tests and accessibility tools.
#pragma once

#include "commandBar.h"
#include "pageCatalog.h"
#include "pageTabs.h"
#include "untData.h"

#include <QList>
#include <QWidget>
#include <array>
#include <memory>

class QLabel;
class QScrollArea;
class QSerialPort;

namespace kliro {

class Bevel;
class CellEditors;
class CompareCommands;
class DeviceLink;
class FileCommands;
class PageWidget;
class ShownChanges;
class TfrmAbout;
class TfrmCompare;
class TfrmConnect;
class TfrmProgress;

class TfrmMain : public QWidget
{
    Q_OBJECT

public:
    explicit TfrmMain(SharedData &data, QWidget *parent = nullptr);
    ~TfrmMain() override;

    SharedData &data;
    QSerialPort *vcComPort;
    // The protocol and the transfers over vcComPort, with tmrTimeOut.
    DeviceLink *link;

    // The tab of page `id` (tshInsertion, tshOuts, ...: the system's names), in tab order.
    QWidget *tab(PageId id) const { return PageControl->tab(id); }
    PageId currentPage() const { return PageControl->currentPage(); }
    void showPage(PageId page) { PageControl->showPage(page); }

    // The widget of page `id`, from the table of page widgets; made when first asked for.
    PageWidget *page(PageId id) { return PageControl->page(id); }
    template <typename Page> Page *pageAs(PageId id) { return qobject_cast<Page *>(page(id)); }
    // The page widgets made so far, in tab order.
    QList<PageWidget *> pages() const { return PageControl->pages(); }

    // The windows created once at start-up after the main window, in their creation order.
    std::unique_ptr<TfrmConnect> frmConnect;
    // The pickers and editors the pages' cells open.
    std::unique_ptr<CellEditors> editors;
    std::unique_ptr<TfrmProgress> frmProgress;
    std::unique_ptr<TfrmAbout> frmAbout;
    std::unique_ptr<TfrmCompare> frmCompare;
    // "Загрузить", "Сохранить", the report and the comparison with a file.
    FileCommands *files = nullptr;

    // After DecodeAll of a completed read or an accepted load: pages refreshed, the page
    // container shown the first time, the buttons set for the shown page.
    void showDecodedSettings();
    // "ОК" in the port dialog: opens the port, or says why not and leaves the dialog up.
    void cbxComChosen(const QString &device);
    // The port has opened: connected, no data yet.
    void portOpened();
    // Takes the main window into or out of the stay-on-top layer.
    void setStayOnTop(bool onTop);
    // Tells the technician, without a box, what was just done and when.
    void showStatus(const QString &done, const QString &detail);

public slots:
    void PageControlChange();
    void btnHelpClick();
    void btnAboutClick();
    void btnShowHideClick();
    void btnReadClick();
    void btnWriteClick();
    void btnWriteAllClick();

protected:
    void closeEvent(QCloseEvent *event) override;
    // The window fits the screen it is on: the page area scrolls, the command row stays.
    void showEvent(QShowEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void createControls();
    void connectLink();
    void FormCreate();
    void FormClose();
    void createWindows();
    void run(Command command);
    // A page's widget is made: wired to the editors, the comparison and the marks.
    void pageMade(PageWidget *page);
    // Tab goes from the tabs into the shown page's cells, and only then to the buttons.
    void chainButtonsAfterPages();
    // As large as the pages' layout, but no larger than the free area of the window's screen,
    // frame included; whole on that screen.
    void fitToScreen();
    // The page area takes what the command row leaves; the command row keeps to the bottom,
    // and on a narrow window its right-hand buttons to the right edge.
    void placeCommandRow();
    void showStatusText();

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
    // "Сравнить…": the comparison with the panel, kept up to date.
    CompareCommands *compare = nullptr;
    // The marks of what differs from the panel and the question before edits are lost.
    ShownChanges *changes = nullptr;

    QString statusText;         // the status line whole; shortened only when the row is narrow
    QString shownStatus;        // what of it the line shows
    QMargins usedFrame;         // the window manager's frame the window was last fitted with
    QString writing;            // what the write under way sends, for its confirmation
    bool settingsShown = false; // since the first read or load: pages are made as shown
};

} // namespace kliro
