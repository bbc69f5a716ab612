#include "transferCommands.h"

#include "untChanges.h"
#include "untConnect.h"
#include "untLink.h"
#include "untMain.h"

#include <QApplication>
#include <QDir>
#include <QSerialPort>

namespace kliro {

TransferCommands::TransferCommands(TfrmMain &window, DeviceLink &link, QSerialPort &port,
                                   ShownChanges &changes)
    : QObject(&window), window(window), link(link), port(port), changes(changes)
{
    connect(&link, &DeviceLink::beep, this, &QApplication::beep);
    connect(&link, &DeviceLink::readCompleted, this, [this] {
        emit done(QStringLiteral(u"Считано"),
                  QStringLiteral(u"Настройки считаны из прибора (%1)").arg(this->port.portName()));
    });
    // The backup made before a write is named in the confirmation's hint.
    connect(&link, &DeviceLink::backupSaved, this, [this](const QString &path) {
        writing += QStringLiteral(u"; прежние настройки прибора сохранены в %1")
                       .arg(QDir::toNativeSeparators(path));
    });
    connect(&link, &DeviceLink::writeCompleted, this,
            [this] { emit done(QStringLiteral(u"Записано"), writing); });
    // The port is gone and will not open under its old name: the technician picks it again.
    connect(
        &link, &DeviceLink::portUnavailable, this,
        [this] { this->window.frmConnect->chooseAgain(); }, Qt::QueuedConnection);
}

void TransferCommands::read()
{
    if (changes.mayLoseEdits(ShownChanges::Loss::Read))
        link.read();
}

void TransferCommands::writePage(PageId page)
{
    writing = QStringLiteral(u"Страница «%1» записана в прибор (%2)")
                  .arg(CatalogEntry(page).caption, port.portName());
    link.writePage(page);
}

void TransferCommands::writeAll()
{
    writing = QStringLiteral(u"Все настройки записаны в прибор (%1)").arg(port.portName());
    link.writeAll();
}

} // namespace kliro
