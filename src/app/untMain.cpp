#include "untMain.h"

#include "cellEditors.h"
#include "configReport.h"
#include "pageWidget.h"
#include "pageWidgets.h"
#include "shapes.h"
#include "style.h"
#include "untAbout.h"
#include "untChanges.h"
#include "untCompare.h"
#include "untConnect.h"
#include "untError.h"
#include "untHelp.h"
#include "untLink.h"
#include "untProgress.h"
#include "untSettingsFile.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QCompleter>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSerialPort>
#include <QTabBar>
#include <QTabWidget>
#include <QTime>
#include <QToolButton>
#include <QTranslator>
#include <QVBoxLayout>

namespace kliro {

using namespace Qt::StringLiterals;

namespace {

QLabel *messageLabel(const QString &text, int top, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setGeometry(0, top, 792, 32);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(PixelFont(24, true));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Colors::blue);
    label->setPalette(palette);
    return label;
}

QPushButton *commandButton(const QString &caption, const QString &hint, int left, QWidget *parent)
{
    auto *button = new QPushButton(caption, parent);
    button->setGeometry(left, 535, 75, 22);
    button->setToolTip(hint);
    button->setEnabled(false);
    // Enter presses the button that has the focus, as Space does.
    button->setAutoDefault(true);
    return button;
}

// True when nothing is at `path`, or the technician agreed to replace the file there.
bool mayReplace(const QString &path)
{
    return !QFileInfo::exists(path) ||
           AskYesNo(QStringLiteral(u"Файл \"%1\" уже существует.\nЗаменить его?")
                        .arg(QDir::toNativeSeparators(path)));
}

} // namespace

void InitApplication()
{
    // Qt's own dialogs and standard buttons speak Russian: the translations Qt ships, from
    // Qt's place or from beside the program where an installation keeps them.
    static QTranslator qtTranslator;
    for (const QString &folder : {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                                  QCoreApplication::applicationDirPath() + u"/translations"_s}) {
        if (qtTranslator.load(QLocale(QLocale::Russian, QLocale::Russia), u"qtbase"_s, u"_"_s,
                              folder)) {
            QCoreApplication::installTranslator(&qtTranslator);
            break;
        }
    }
    QApplication::setApplicationName(QStringLiteral("kliro-configurator"));
    // No display name: Qt would append it to every caption, and the error box's is "Error".
    QApplication::setFont(StandardFont());
    // A window's icon is small: the 64-pixel picture decodes in a fraction of the start-up time
    // the 256-pixel one takes. The desktop entry's icon is the installed 256-pixel one.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/kliro/images/icon-64.png")));
}

SettingsFileDialog::SettingsFileDialog(QWidget *parent, AcceptMode mode) : QFileDialog(parent)
{
    setAcceptMode(mode);
    // Any typed name is taken, also one that does not exist yet.
    setFileMode(QFileDialog::AnyFile);
    setNameFilter(QStringLiteral("KLIRO Tune Settings (*.kls)"));
    // The save asks itself, about the name ".kls" is appended to, not the name as typed.
    setOption(QFileDialog::DontConfirmOverwrite);
    // Qt's own dialog on every platform: a native one has already closed when done() runs, so
    // it could not stay open after "Нет" to "Заменить?".
    setOption(QFileDialog::DontUseNativeDialog);
}

void SettingsFileDialog::done(int result)
{
    if (result == QDialog::Accepted && canClose && !canClose(selectedFiles().value(0)))
        return;
    // The name's completion list may still be up when Enter confirms a typed name; left
    // alone it would stay over the main window and swallow the next click.
    for (const QLineEdit *edit : findChildren<QLineEdit *>())
        if (const QCompleter *completer = edit->completer())
            completer->popup()->hide();
    QFileDialog::done(result);
}

TfrmMain::TfrmMain(SharedData &data, QWidget *parent) : QWidget(parent), data(data)
{
    setWindowTitle(ApplicationTitle());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(791, 562);
    setFont(StandardFont());
    CentreOnScreen(this);

    lblConnectMsg = messageLabel(QStringLiteral(u"НЕОБХОДИМО ПОДКЛЮЧИТЬСЯ К COM-ПОРТУ"), 80, this);
    lblFirstMessage1 =
        messageLabel(QStringLiteral(u"НЕОБХОДИМО СЧИТАТЬ НАСТРОЙКИ С ПРИБОРА"), 40, this);
    lblFirstMessage1->hide();
    lblFirstMessage2 =
        messageLabel(QStringLiteral(u"ИЛИ ЗАГРУЗИТЬ ИХ ИЗ ВНЕШНЕГО ФАЙЛА"), 80, this);
    lblFirstMessage2->hide();

    imgLogo = new QLabel(this);
    imgLogo->setGeometry(0, 120, 792, 401);
    imgLogo->setAlignment(Qt::AlignCenter);
    imgLogo->hide(); // its picture is decoded when the port opens: see portOpened

    bvlBottomLine = new Bevel(Bevel::Shape::BottomLine, QRect(5, 512, 781, 17), this);

    PageControl = new QTabWidget(this);
    PageControl->setGeometry(5, 2, 782, 530);
    PageControl->tabBar()->setUsesScrollButtons(false);
    PageControl->tabBar()->setElideMode(Qt::ElideNone);
    PageControl->tabBar()->setAttribute(Qt::WA_Hover);
    for (const PageEntry &page : PageCatalog()) {
        auto *tab = new QWidget;
        PageControl->addTab(tab, page.caption);
        tsh[size_t(page.id)] = tab;
    }
    PageControl->hide();

    btnHelp = commandButton(QStringLiteral(u"Справка"), QStringLiteral(u"Вызов справки"), 5, this);
    btnAbout = commandButton(QStringLiteral(u"О программе"),
                             QStringLiteral(u"Информация о программе"), 85, this);
    btnShowHide = commandButton(QStringLiteral(u"Показать"),
                                QStringLiteral(u"Показать/скрыть пароли"), 305, this);
    btnShowHide->setEnabled(true);
    btnShowHide->hide();
    bvl2 = new Bevel(Bevel::Shape::LeftLine, QRect(385, 535, 9, 22), this);
    bvl2->hide();
    btnRead = commandButton(QStringLiteral(u"Считать"),
                            QStringLiteral(u"Считать настройки из устройства"), 392, this);
    btnLoad = commandButton(QStringLiteral(u"Загрузить"),
                            QStringLiteral(u"Загрузить настройки из файла"), 472, this);
    btnSave = commandButton(QStringLiteral(u"Сохранить"),
                            QStringLiteral(u"Сохранить настройки в файл"), 552, this);
    btnWrite = commandButton(QStringLiteral(u"Записать"),
                             QStringLiteral(u"Записать настройки текущей страницы в устройство"),
                             632, this);
    btnWriteAll = commandButton(QStringLiteral(u"Записать все"),
                                QStringLiteral(u"Записать все настройки в устройство"), 712, this);

    lblStatus = new QLabel(this);
    lblStatus->setTextFormat(Qt::PlainText);
    lblStatus->setGeometry(165, 538, 135, 16);
    SetTextColour(lblStatus, Colors::navy);

    dlgOpen = new SettingsFileDialog(this, QFileDialog::AcceptOpen);
    dlgOpen->canClose = [this](const QString &name) { return dlgOpenCanClose(name); };
    dlgSave = new SettingsFileDialog(this, QFileDialog::AcceptSave);
    dlgSave->canClose = [this](const QString &name) { return dlgSaveCanClose(name); };
    createToolRow();

    vcComPort = new QSerialPort(this);
    link = new DeviceLink(data, this);
    link->setDevice(vcComPort);
    connect(link, &DeviceLink::readCompleted, this, &TfrmMain::showDecodedSettings);
    connect(link, &DeviceLink::panelReadToCompare, this, &TfrmMain::showPanelComparison);
    connect(link, &DeviceLink::beep, this, &QApplication::beep);
    connect(link, &DeviceLink::readCompleted, this, [this] {
        showStatus(QStringLiteral(u"Считано"),
                   QStringLiteral(u"Настройки считаны из прибора (%1)").arg(vcComPort->portName()));
    });
    // The backup made before a write is named in the confirmation's hint.
    connect(link, &DeviceLink::backupSaved, this, [this](const QString &path) {
        writing += QStringLiteral(u"; прежние настройки прибора сохранены в %1")
                       .arg(QDir::toNativeSeparators(path));
    });
    connect(link, &DeviceLink::writeCompleted, this,
            [this] { showStatus(QStringLiteral(u"Записано"), writing); });
    // The port is gone and will not open under its old name: the technician picks it again.
    connect(
        link, &DeviceLink::portUnavailable, this, [this] { frmConnect->chooseAgain(); },
        Qt::QueuedConnection);

    connect(PageControl, &QTabWidget::currentChanged, this, &TfrmMain::PageControlChange);
    connect(btnHelp, &QPushButton::clicked, this, &TfrmMain::btnHelpClick);
    connect(btnAbout, &QPushButton::clicked, this, &TfrmMain::btnAboutClick);
    connect(btnShowHide, &QPushButton::clicked, this, &TfrmMain::btnShowHideClick);
    connect(btnRead, &QPushButton::clicked, this, &TfrmMain::btnReadClick);
    connect(btnLoad, &QPushButton::clicked, this, &TfrmMain::btnLoadClick);
    connect(btnSave, &QPushButton::clicked, this, &TfrmMain::btnSaveClick);
    connect(btnWrite, &QPushButton::clicked, this, &TfrmMain::btnWriteClick);
    connect(btnWriteAll, &QPushButton::clicked, this, &TfrmMain::btnWriteAllClick);

    // Created disabled: nothing reacts until a port is open.
    setEnabled(false);
    FormCreate();
    createWindows();
    changes = new ShownChanges(*this);
}

TfrmMain::~TfrmMain()
{
    // The port closes as it goes, after the pages: no one may hear of it any more.
    vcComPort->blockSignals(true);
    // The windows go first, while the main window they enable on hiding still exists whole.
    frmCompare.reset();
    frmAbout.reset();
    frmProgress.reset();
    editors.reset();
    frmConnect.reset();
}

QList<PageWidget *> TfrmMain::pages() const
{
    QList<PageWidget *> made;
    for (PageWidget *page : pageWidgets)
        if (page)
            made.append(page);
    return made;
}

PageId TfrmMain::currentPage() const
{
    return PageId(PageControl->currentIndex());
}

void TfrmMain::showPage(PageId page)
{
    PageControl->setCurrentIndex(int(page));
}

void TfrmMain::cbxComChosen(const QString &device)
{
    if (!OpenComPort(*vcComPort, device)) {
        ShowError(PortOpenFailedText());
        return;
    }
    frmConnect->hide();
    portOpened();
}

void TfrmMain::FormCreate()
{
    showPage(PageId::Provenance);
    data.resetToStartup();
    buildPages();
    frmConnect = std::make_unique<TfrmConnect>(this);
    connect(frmConnect.get(), &TfrmConnect::portChosen, this, &TfrmMain::cbxComChosen);
    frmConnect->show();
}

void TfrmMain::createWindows()
{
    // One line per window, in the order the program creates them.
    editors = std::make_unique<CellEditors>(this, data);
    for (PageWidget *page : pages())
        editors->attach(page);
    frmProgress = std::make_unique<TfrmProgress>(this, *link);
    // While a transfer runs the main window leaves the stay-on-top layer, so that the
    // progress window (not on top itself) stays in front of it.
    connect(frmProgress.get(), &TfrmProgress::shown, this, [this] { setStayOnTop(false); });
    connect(frmProgress.get(), &TfrmProgress::hidden, this, [this] { setStayOnTop(true); });
    frmAbout = std::make_unique<TfrmAbout>(this);
    frmCompare = std::make_unique<TfrmCompare>(this, data);
    connect(frmCompare.get(), &TfrmCompare::pageRequested, this, [this](PageId page) {
        showPage(page);
        activateWindow();
    });
    // An open comparison follows the pages: every edit, every read or load shown.
    for (PageWidget *page : pages())
        connect(page, &PageWidget::modified, this, &TfrmMain::refreshComparison);
    connect(link, &DeviceLink::readCompleted, this, &TfrmMain::refreshComparison);
    // And a comparison with the panel follows what the panel holds: after a read or a write.
    connect(link, &DeviceLink::mirrorChanged, this, [this] {
        if (frmCompare->isVisible() && frmCompare->comparesWithPanel() && link->mirror().isKnown())
            frmCompare->replaceOther(DecodedSettings(link->mirror().bytes()));
    });
}

void TfrmMain::createToolRow()
{
    // Two small buttons in the free end of the tab row: they move none of the panel's own
    // controls and show only with the pages, when there are settings to compare or print.
    toolRow = new QWidget(this);
    auto *layout = new QHBoxLayout(toolRow);
    layout->setContentsMargins(0, 0, 2, 2);
    layout->setSpacing(4);
    const auto toolButton = [this, layout](const QString &caption, const QString &hint,
                                           const QKeySequence &keys) {
        auto *button = new QToolButton(toolRow);
        button->setText(caption);
        button->setToolTip(
            QStringLiteral(u"%1 (%2)").arg(hint, keys.toString(QKeySequence::NativeText)));
        button->setFocusPolicy(Qt::StrongFocus);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        layout->addWidget(button);
        return button;
    };
    btnCompare = toolButton(QStringLiteral(u"Сравнить…"),
                            QStringLiteral(u"Сравнить показанные настройки с прибором или файлом"),
                            QKeySequence(Qt::CTRL | Qt::Key_D));
    mnuCompare = new QMenu(btnCompare);
    actCompareWithPanel =
        mnuCompare->addAction(QStringLiteral(u"С прибором"), this, &TfrmMain::compareWithPanel);
    actCompareWithPanel->setToolTip(
        QStringLiteral(u"С тем, что хранит прибор (прибор считывается, если еще не считан)"));
    actCompareWithFile =
        mnuCompare->addAction(QStringLiteral(u"С файлом…"), this, &TfrmMain::compareWithFile);
    // The menu drops from the button; not the button's own menu, whose arrow would cover the
    // caption in so small a button.
    connect(btnCompare, &QToolButton::clicked, this, &TfrmMain::btnCompareClick);
    btnReport =
        toolButton(QStringLiteral(u"Отчёт…"),
                   QStringLiteral(u"Сохранить отчёт о настройках для печати (PDF или HTML)"),
                   QKeySequence(Qt::CTRL | Qt::Key_P));
    connect(btnReport, &QToolButton::clicked, this, &TfrmMain::btnReportClick);
    // The keys work wherever the focus is in the main window.
    auto *compareKeys = new QAction(this);
    compareKeys->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    connect(compareKeys, &QAction::triggered, this, &TfrmMain::btnCompareClick);
    auto *reportKeys = new QAction(this);
    reportKeys->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    connect(reportKeys, &QAction::triggered, this, &TfrmMain::btnReportClick);
    addActions({compareKeys, reportKeys});
    PageControl->setCornerWidget(toolRow, Qt::TopRightCorner);
}

void TfrmMain::refreshComparison()
{
    if (frmCompare && frmCompare->isVisible())
        frmCompare->compareAgain();
}

void TfrmMain::btnCompareClick()
{
    if (!data.dataPresent || !btnCompare->isVisible())
        return;
    mnuCompare->popup(btnCompare->mapToGlobal(QPoint(0, btnCompare->height())));
    mnuCompare->setActiveAction(actCompareWithPanel);
}

void TfrmMain::compareWithPanel()
{
    if (!data.dataPresent)
        return;
    // A known panel is compared at once; one not read since the port opened is read first,
    // into the mirror only: the pages keep what they show.
    if (link->mirror().isKnown())
        showPanelComparison();
    else
        link->readToCompare();
}

void TfrmMain::showPanelComparison()
{
    frmCompare->setComparesWithPanel(true);
    frmCompare->compareWith(DecodedSettings(link->mirror().bytes()), QStringLiteral(u"В приборе"),
                            QStringLiteral(u"настроек прибора (%1)").arg(vcComPort->portName()));
    showStatus(QStringLiteral(u"Сравнено"),
               QStringLiteral(u"Показанные настройки сравнены с прибором (%1)")
                   .arg(vcComPort->portName()));
}

void TfrmMain::compareWithFile()
{
    if (!data.dataPresent)
        return;
    // Made on first use: a file dialog is costly to build, and most sessions never compare.
    if (!dlgCompare) {
        dlgCompare = new SettingsFileDialog(this, QFileDialog::AcceptOpen);
        dlgCompare->setWindowTitle(QStringLiteral(u"Сравнить с файлом"));
        dlgCompare->canClose = [this](const QString &name) { return dlgCompareCanClose(name); };
    }
    dlgCompare->open();
}

bool TfrmMain::dlgCompareCanClose(const QString &fileName)
{
    const ErrorBatch messages;
    auto other = std::make_unique<SharedData>();
    other->errorSink = data.errorSink;
    // Loaded with every check of "Загрузить", into settings of its own: the pages keep theirs.
    if (!LoadSettingsFile(*other, fileName))
        return true;
    const QString shownName = QDir::toNativeSeparators(fileName);
    frmCompare->setComparesWithPanel(false);
    frmCompare->compareWith(std::move(other), QStringLiteral(u"В файле"),
                            QStringLiteral(u"файла %1").arg(shownName));
    showStatus(QStringLiteral(u"Сравнено"),
               QStringLiteral(u"Показанные настройки сравнены с файлом %1").arg(shownName));
    return true;
}

void TfrmMain::addPage(PageId id, PageWidget *page)
{
    auto *layout = new QVBoxLayout(tab(id));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
    pageWidgets[size_t(id)] = page;
    // Not rendered yet: the pages stay hidden until showDecodedSettings renders them all.
}

void TfrmMain::buildPages()
{
    for (const PageEntry &entry : PageCatalog())
        addPage(entry.id, MakePageWidget(entry.id, data));

    // Tab goes from the tabs into the shown page's cells, and only then to the buttons: the
    // buttons follow the last of the pages' widgets in the focus chain.
    QWidget *lastOfPages = PageControl;
    for (QWidget *w = PageControl->nextInFocusChain(); w != PageControl; w = w->nextInFocusChain())
        if (PageControl->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus))
            lastOfPages = w;
    const QList<QWidget *> chain = {lastOfPages, btnHelp,    btnAbout, btnShowHide,
                                    btnRead,     btnLoad,    btnSave,  btnWrite,
                                    btnWriteAll, btnCompare, btnReport};
    for (qsizetype i = 0; i + 1 < chain.size(); ++i)
        setTabOrder(chain[i], chain[i + 1]);
}

void TfrmMain::refreshPages()
{
    for (PageWidget *page : pages())
        page->refresh();
}

void TfrmMain::showDecodedSettings()
{
    refreshPages();
    if (PageControl->isHidden()) {
        lblFirstMessage1->hide();
        lblFirstMessage2->hide();
        imgLogo->hide();
        bvlBottomLine->hide();
        PageControl->show();
    }
    PageControlChange();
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
    for (QPushButton *button : {btnHelp, btnAbout, btnRead, btnLoad})
        button->setEnabled(true);
    setStayOnTop(true);
    setEnabled(true);
}

void TfrmMain::setStayOnTop(bool onTop)
{
    if (bool(windowFlags() & Qt::WindowStaysOnTopHint) == onTop)
        return;
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    // Changing the flags takes the window off the screen; put it back as it was.
    if (shown)
        show();
}

void TfrmMain::PageControlChange()
{
    const PageId page = currentPage();
    const bool present = data.dataPresent;
    const bool users = page == PageId::Users;
    btnShowHide->setVisible(users);
    bvl2->setVisible(users);
    btnWrite->setEnabled(present && !CatalogEntry(page).writeRanges.isEmpty());
    btnWriteAll->setEnabled(present);
    btnSave->setEnabled(present);
}

void TfrmMain::btnHelpClick()
{
    if (OpenHelp())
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
    data.users.passwordsShown = !data.users.passwordsShown;
    btnShowHide->setText(data.users.passwordsShown ? QStringLiteral(u"Скрыть")
                                                   : QStringLiteral(u"Показать"));
    page(PageId::Users)->refresh();
    refreshComparison(); // passwords masked or shown there too
}

void TfrmMain::btnReadClick()
{
    if (changes->mayLoseEdits(ShownChanges::Loss::Read))
        link->read();
}

void TfrmMain::btnLoadClick()
{
    if (changes->mayLoseEdits(ShownChanges::Loss::Load))
        dlgOpen->open();
}

void TfrmMain::btnSaveClick()
{
    dlgSave->open();
}

void TfrmMain::btnWriteClick()
{
    writing = QStringLiteral(u"Страница «%1» записана в прибор (%2)")
                  .arg(CatalogEntry(currentPage()).caption, vcComPort->portName());
    link->writePage(currentPage());
}

void TfrmMain::btnWriteAllClick()
{
    writing = QStringLiteral(u"Все настройки записаны в прибор (%1)").arg(vcComPort->portName());
    link->writeAll();
}

void TfrmMain::showStatus(const QString &done, const QString &detail)
{
    const QString time = QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
    lblStatus->setText(QStringLiteral(u"%1 в %2").arg(done, time));
    lblStatus->setToolTip(QStringLiteral(u"%1 в %2").arg(detail, time));
}

bool TfrmMain::dlgOpenCanClose(const QString &fileName)
{
    const ErrorBatch messages;
    if (LoadSettingsFile(data, fileName)) {
        showDecodedSettings();
        changes->settingsFiled();
        showStatus(
            QStringLiteral(u"Загружено"),
            QStringLiteral(u"Настройки загружены из файла %1").arg(data.provenance.fileName));
    }
    // The communicator page applies its modem choice here, after every load.
    ApplyModemChoice(data.communicator);
    page(PageId::Communicator)->refresh();
    refreshComparison();
    return true;
}

bool TfrmMain::dlgSaveCanClose(const QString &fileName)
{
    const QString path = SettingsFileName(fileName);
    if (!mayReplace(path))
        return false;
    const ErrorBatch messages;
    if (const auto saved = SaveSettingsFile(data, fileName)) {
        changes->settingsFiled();
        showStatus(
            QStringLiteral(u"Сохранено"),
            QStringLiteral(u"Настройки сохранены в файл %1").arg(QDir::toNativeSeparators(*saved)));
    }
    return true;
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    if (!changes->mayLoseEdits(ShownChanges::Loss::Close)) {
        event->ignore();
        return;
    }
    FormClose();
    QWidget::closeEvent(event);
}

void TfrmMain::FormClose()
{
    // Nothing may go on once the window is closing: no transfer step acts on a late reply, and
    // the progress window's going does not put the main window back on top.
    link->shutdown();
    if (frmProgress)
        frmProgress->disconnect(this);
    // Whatever window is still up (a dialog, an editor, a picker, a message box) goes with the
    // main window, so nothing keeps the program running.
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window != this && window->isVisible())
            window->hide();
    // Errors from closing are of no interest any more: no handler hears of them.
    vcComPort->blockSignals(true);
    if (vcComPort->isOpen())
        vcComPort->close();
}

void TfrmMain::btnReportClick()
{
    if (!data.dataPresent)
        return;
    if (!dlgReport) {
        dlgReport = new SettingsFileDialog(this, QFileDialog::AcceptSave);
        dlgReport->setWindowTitle(QStringLiteral(u"Сохранить отчёт"));
        dlgReport->setNameFilters(
            {QStringLiteral(u"Отчёт PDF (*.pdf)"), QStringLiteral(u"Отчёт HTML (*.html)")});
        dlgReport->canClose = [this](const QString &name) { return dlgReportCanClose(name); };
    }
    // Offered beside the settings file, under its name.
    if (data.provenance.fileName != ProvenancePage::unknownText()) {
        const QFileInfo settings(data.provenance.fileName);
        dlgReport->setDirectory(settings.absolutePath());
        dlgReport->selectFile(settings.completeBaseName());
    }
    dlgReport->open();
}

bool TfrmMain::dlgReportCanClose(const QString &fileName)
{
    // A name typed without an extension takes the chosen kind's.
    QString path = fileName;
    if (!IsReportFileName(path))
        path += dlgReport->selectedNameFilter().contains(QStringLiteral("*.html"))
                    ? QStringLiteral(".html")
                    : QStringLiteral(".pdf");
    if (!mayReplace(path))
        return false;
    // Passwords as the users page shows them.
    const ReportHeader header = MakeReportHeader(data);
    const QString html = ReportHtml(data, header, data.users.passwordsShown);
    QString error;
    if (!WriteReport(html, header, path, &error)) {
        ShowError(error);
        return true;
    }
    showStatus(QStringLiteral(u"Отчёт сохранён"),
               QStringLiteral(u"Отчёт о настройках сохранён в файл %1")
                   .arg(QDir::toNativeSeparators(path)));
    return true;
}

} // namespace kliro
