// The main window's transfer commands: "Считать", "Записать" and "Записать все", and what the
// window does at the ends the link reports (the status line, the backup named in the
// confirmation, the port dialog brought back for a port that is gone).
#pragma once

#include "pageCatalog.h"

#include <QObject>
#include <QString>

class QSerialPort;

namespace kliro {

class DeviceLink;
class ShownChanges;
class TfrmMain;

class TransferCommands : public QObject
{
    Q_OBJECT

public:
    TransferCommands(TfrmMain &window, DeviceLink &link, QSerialPort &port, ShownChanges &changes);

    // "Считать": after the question before unsaved edits would be lost.
    void read();
    // "Записать" on the shown page.
    void writePage(PageId page);
    // "Записать все".
    void writeAll();

signals:
    // What was just done, for the window's status line.
    void done(const QString &what, const QString &detail);

private:
    TfrmMain &window;
    DeviceLink &link;
    QSerialPort &port;
    ShownChanges &changes;
    QString writing; // what the write under way sends, for its confirmation
};

} // namespace kliro
