// The main window's port: chosen in the port dialog, or work without one, changed at any time,
// asked for before a transfer that needs it; the title that names it with the shown settings.
#include "commandBar.h"
#include "fileCommands.h"
#include "networkPlaces.h"
#include "untChanges.h"
#include "untConnect.h"
#include "untError.h"
#include "untLink.h"
#include "untMain.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QSerialPort>

namespace kliro {

void TfrmMain::useNetworkLine(const NetworkAddress &address)
{
    if (vcComPort->isOpen())
        vcComPort->close();
    auto *line = new NetworkLine(address, RememberedTlsFiles(address), this);
    link->setLine(line);
    if (netLine) {
        netLine->close();
        netLine->deleteLater();
    }
    netLine = line;
    // The port's name is what the window, the boxes and the journal call the line by: here the
    // address (a serial port never opened under it).
    vcComPort->setPortName(address.text());
}

void TfrmMain::useSerialLine()
{
    if (!netLine)
        return;
    link->setDevice(vcComPort);
    netLine->close();
    netLine->deleteLater();
    netLine = nullptr;
}

void TfrmMain::cbxComChosen(const QString &device)
{
    if (link->busy())
        return;
    // A panel over the network is connected to by the first command, in the background, with
    // the progress window and "Отмена": choosing it opens nothing yet.
    if (const auto address = ParseNetworkAddress(device)) {
        useNetworkLine(*address);
        frmConnect->hide();
        portOpened();
        showStatus(QStringLiteral(u"Выбран прибор в сети"),
                   QStringLiteral(u"%1 (%2); подключение — при первой команде; другой порт — "
                                  u"«Порт…» (Ctrl+Shift+P)")
                       .arg(address->text(), NetworkKindText(address->kind)));
        updateTitle();
        if (auto then = std::exchange(waitingForPort, {}))
            then();
        else
            commands->button(Command::Read)->setFocus(Qt::OtherFocusReason);
        return;
    }
    useSerialLine();
    const QString previous = vcComPort->portName();
    const bool wasOpen = vcComPort->isOpen();
    if (!OpenComPort(*vcComPort, device)) {
        // A port that does not open takes nothing away: the one in use before stays in use
        // (the panel behind it is read again before a write, as after any reopening).
        vcComPort->setPortName(previous);
        if (wasOpen)
            OpenPanelPort(*vcComPort);
        prompts.showError(PortOpenFailedText());
        return;
    }
    frmConnect->hide();
    portOpened();
    showStatus(QStringLiteral(u"Подключено"),
               QStringLiteral(u"Открыт порт %1; другой порт — «Порт…» (Ctrl+Shift+P)")
                   .arg(vcComPort->portName()));
    updateTitle();
    if (auto then = std::exchange(waitingForPort, {}))
        then();
    else
        commands->button(Command::Read)->setFocus(Qt::OtherFocusReason);
}

void TfrmMain::offlineChosen()
{
    waitingForPort = {};
    useSerialLine();
    // Closing forgets what the panel held: the marks show what differs from the file.
    if (vcComPort->isOpen())
        vcComPort->close();
    vcComPort->setPortName(QString());
    portOpened();
    showStatus(QStringLiteral(u"Без прибора"),
               QStringLiteral(u"Работа без прибора: порт закрыт; «Считать» и «Записать» "
                              u"сначала предложат выбрать порт"));
    updateTitle();
    commands->button(data.dataPresent ? Command::Save : Command::Load)
        ->setFocus(Qt::OtherFocusReason);
}

void TfrmMain::ensurePort(std::function<void()> then)
{
    if (link->busy())
        return;
    if (!vcComPort->portName().isEmpty()) {
        then();
        return;
    }
    waitingForPort = std::move(then);
    frmConnect->choose(TfrmConnect::Purpose::Transfer);
}

void TfrmMain::changePort()
{
    if (link->busy() || frmConnect->isVisible())
        return;
    waitingForPort = {};
    frmConnect->choose(TfrmConnect::Purpose::Change);
}

void TfrmMain::startWithFile(const QString &path)
{
    frmConnect->hide();
    offlineChosen();
    // The file was not chosen in a dialog here: the box names it, and says what to do next.
    const ErrorBatch messages(prompts);
    if (!files->loadFile(path))
        prompts.showError(
            QStringLiteral(u"Файл %1 не загружен. Загрузите другой файл («Загрузить») "
                           u"или считайте настройки из прибора («Считать»).")
                .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())));
}

// The title names what is shown (a file, or the panel's settings) and marks unsaved edits.
void TfrmMain::connectTitle()
{
    connect(files, &FileCommands::fileNamed, this, [this](const QString &path) {
        shownName = QFileInfo(path).fileName();
        shownFromFile = true;
        updateTitle();
    });
    connect(files, &FileCommands::settingsNamed, this, [this](const QString &title) {
        shownName = title;
        shownFromFile = true;
        updateTitle();
    });
    connect(link, &DeviceLink::readCompleted, this, &TfrmMain::titleFromPanel);
    connect(changes, &ShownChanges::marksRefreshed, this, &TfrmMain::updateTitle);
}

void TfrmMain::titleFromPanel()
{
    shownName = QStringLiteral(u"Настройки прибора");
    shownFromFile = false;
    updateTitle();
}

void TfrmMain::updateTitle()
{
    // Before the port dialog has been answered the window is not in use: the title alone.
    if (!lblConnectMsg->isHidden()) {
        setWindowTitle(ApplicationTitle());
        return;
    }
    const QString port =
        vcComPort->portName().isEmpty() ? QStringLiteral(u"без прибора") : vcComPort->portName();
    if (shownName.isEmpty() || !data.dataPresent) {
        setWindowModified(false);
        setWindowTitle(QStringLiteral(u"%1 (%2)").arg(ApplicationTitle(), port));
        return;
    }
    // "*": a file's settings with edits not saved in it; the panel's with edits neither
    // written nor saved.
    setWindowTitle(QStringLiteral(u"%1[*] — %2 (%3)").arg(shownName, ApplicationTitle(), port));
    setWindowModified(shownFromFile ? changes->differsFromFile()
                                    : !changes->editsAtRisk().isEmpty());
}

} // namespace kliro
