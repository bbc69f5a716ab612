// The main window: the page container, the command buttons, and the three states it passes
// through (not connected, connected without data, data present).
#pragma once

#include "pageCatalog.h"
#include "untData.h"

#include <QFileDialog>
#include <QList>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

class QLabel;
class QMenu;
class QToolButton;
class QPushButton;
class QSerialPort;
class QTabWidget;

namespace kliro {

class Bevel;
class CellEditors;
class DeviceLink;
class PageWidget;
class ShownChanges;
class TfrmAbout;
class TfrmCompare;
class TfrmConnect;
class TfrmProgress;

// Sets what the whole program shares: its title, font and icon.
void InitApplication();

// A settings file dialog whose file work runs when the technician confirms a name, before
// the dialog closes; `canClose` returns false to keep the dialog open.
class SettingsFileDialog : public QFileDialog
{
    Q_OBJECT

public:
    SettingsFileDialog(QWidget *parent, AcceptMode mode);

    std::function<bool(const QString &)> canClose;

    void done(int result) override;
};

class TfrmMain : public QWidget
{
    Q_OBJECT

public:
    explicit TfrmMain(SharedData &data, QWidget *parent = nullptr);
    ~TfrmMain() override;

    SharedData &data;

    QLabel *lblConnectMsg;
    QLabel *lblFirstMessage1;
    QLabel *lblFirstMessage2;
    QLabel *imgLogo;
    Bevel *bvlBottomLine;
    QTabWidget *PageControl;
    // The tabs' pages (tshInsertion, tshOuts, ...), in the catalogue's order.
    std::array<QWidget *, PageCount> tsh{};
    QPushButton *btnHelp;
    QPushButton *btnAbout;
    QPushButton *btnShowHide;
    Bevel *bvl2;
    QPushButton *btnRead;
    QPushButton *btnLoad;
    QPushButton *btnSave;
    QPushButton *btnWrite;
    QPushButton *btnWriteAll;
    // The bottom row's note of the last thing done, with its time; the whole of it in the hint.
    QLabel *lblStatus;
    // The tools beyond the panel's own commands, in the free end of the tab row: the
    // comparison (with the panel or a file) and the printed report.
    QWidget *toolRow;
    QToolButton *btnCompare;
    QMenu *mnuCompare;
    QAction *actCompareWithPanel;
    QAction *actCompareWithFile;
    QToolButton *btnReport;
    // Made when first opened.
    SettingsFileDialog *dlgCompare = nullptr;
    SettingsFileDialog *dlgReport = nullptr;
    SettingsFileDialog *dlgOpen;
    SettingsFileDialog *dlgSave;
    QSerialPort *vcComPort;
    // The protocol and the transfers over vcComPort, with tmrTimeOut.
    DeviceLink *link;
    // The marks of what differs from the panel and the question before edits are lost.
    ShownChanges *changes = nullptr;

    QWidget *tab(PageId page) const { return tsh[size_t(page)]; }
    PageId currentPage() const;
    void showPage(PageId page);

    // The widget of page `id`, from the table of page widgets.
    PageWidget *page(PageId id) const { return pageWidgets[size_t(id)]; }
    template <typename Page> Page *pageAs(PageId id) const
    {
        return qobject_cast<Page *>(page(id));
    }
    // The page widgets there are, in tab order.
    QList<PageWidget *> pages() const;

    // The windows created once at start-up after the main window, in their creation order.
    std::unique_ptr<TfrmConnect> frmConnect;
    // The pickers and editors the pages' cells open.
    std::unique_ptr<CellEditors> editors;
    std::unique_ptr<TfrmProgress> frmProgress;
    std::unique_ptr<TfrmAbout> frmAbout;
    std::unique_ptr<TfrmCompare> frmCompare;

    // Builds the contents of the pages from the table of page widgets, in tab order.
    void buildPages();
    // Renders every page from its working copy.
    void refreshPages();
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
    void btnLoadClick();
    void btnSaveClick();
    void btnWriteClick();
    void btnWriteAllClick();
    void btnCompareClick();
    void compareWithPanel();
    void compareWithFile();
    void btnReportClick();
    bool dlgOpenCanClose(const QString &fileName);
    bool dlgCompareCanClose(const QString &fileName);
    bool dlgReportCanClose(const QString &fileName);
    bool dlgSaveCanClose(const QString &fileName);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void FormCreate();
    void FormClose();
    void createWindows();
    void addPage(PageId id, PageWidget *page);

    std::array<PageWidget *, PageCount> pageWidgets{};
    void createToolRow();
    // The panel's contents, as the mirror holds them, in the comparison window.
    void showPanelComparison();
    // An open comparison compared again with the pages as they are now.
    void refreshComparison();

    QString writing; // what the write under way sends, for its confirmation
};

} // namespace kliro
