// The device link: the three transfers ("Считать", "Записать", "Записать все") as the panel
// and the technician know them. It composes the transfer engine (the protocol over a line),
// the mirror (what the panel is known to hold), the write guard (the panel read again, the
// backup and the journal's entry before a write's first block) and, at a read's end, the
// shown settings decoded from the panel. Works over any line; a serial port is reopened by the
// next command after a loss. No widgets: the program's windows and kliro-tool both drive it
// and follow its signals.
#pragma once

#include "document.h"
#include "pageCatalog.h"
#include "panelMirror.h"
#include "protocol.h"
#include "transferEngine.h"
#include "transferLine.h"
#include "transferRecord.h"
#include "transferText.h"
#include "untData.h"
#include "writeGuard.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QObject>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class QIODevice;
class QSerialPort;

namespace kliro {

// How a transfer ended before its end: why, and how far a write had come.
struct TransferStop
{
    std::optional<ErrorKind> kind; // none: cancelled
    QString text;                  // the link's message; empty when cancelled
    bool writing = false;  // blocks were going out (not a read, nor the read before a write)
    int blocksWritten = 0; // of a write: the blocks the panel confirmed...
    int blocksPlanned = 0; // ...of all it was to get
    // Every block went out and was confirmed, but reading them back found other bytes or
    // stopped (with `kind`, or "Отмена").
    bool verification = false;
    // With ErrorKind::PanelChanged: the panel read before the write held other bytes where the
    // write does not reach than the panel last read (`changed`, addresses); nothing was sent.
    // The mirror holds the panel as found.
    ImageBytes panelKnown{};
    ImageBytes panelFound{};
    QList<int> changed;
    // ...and the mirror as it stood before that read, for keepPanelKnown().
    PanelMirror mirrorKnown;
};

class DeviceLink : public QObject
{
    Q_OBJECT

public:
    // Over the shown settings of `document` (not owned), or of a document of its own over
    // `data`.
    explicit DeviceLink(Document &document, QObject *parent = nullptr);
    explicit DeviceLink(SharedData &data, QObject *parent = nullptr);
    ~DeviceLink() override;

    // The line the link talks over: a device (not owned), as a serial line when it is a
    // QSerialPort; or a line of the caller's own (not owned).
    void setDevice(QIODevice *device);
    void setLine(TransferLine *line);
    TransferLine *line() const { return transferLine; }
    // What the line is known by ("COM3", "tcp://10.0.0.5:4001"): the boxes, the journal and
    // the backups name it so. Empty without a line, or with a serial port not chosen.
    QString portName() const;

    // The three transfers. Each returns false, after telling why, when the line is not there
    // (or, for a page, when "Записать" sends nothing there, or when the backup before a write
    // could not be saved).
    //
    // Every write reads the whole panel first, as a part of itself: where the panel was read
    // before, a panel found holding other bytes where the write does not reach stops it there
    // (ErrorKind::PanelChanged, nothing sent). What the read found is backed up, the write is
    // recorded and planned against it, and only then does the first block go out. After the
    // last echo the whole memory is read back: the blocks written must hold what was sent and
    // the panel's checksum must hold; only then is the write complete.
    bool read();
    bool writePage(PageId page);
    bool writeAll();
    // "Записать все" of `panel` (a backup made before a write) instead of the shown settings:
    // the panel as it was, byte for byte where a write reaches. The pages stay as they are.
    bool writeBackup(const ImageBytes &panel);
    // Reads the panel into the mirror only, for a comparison: the pages and the image stay as
    // they are; panelReadToCompare() reports the end.
    bool readToCompare();

    // What the panel is known to hold.
    const PanelMirror &mirror() const { return panelMirror; }
    // The mirror takes `panel` as after a read for a comparison, with nothing sent or recorded:
    // for a caller that knows the panel without asking it again, as the receiver's fuzz target
    // does for every input. Refused (false) while a transfer runs.
    bool setPanelKnown(const ImageBytes &panel);
    // After a write stopped by another panel on the line, when the technician keeps the pages
    // as they are: the mirror goes back to the panel they were read from, so the next write
    // compares against it again and stops again rather than writing over the panel found.
    // Refused (false) while a transfer runs.
    bool keepPanelKnown(const PanelMirror &known);

    // Where the backups before writes go (DefaultBackupFolder() unless set) and how many are
    // kept (the program's setting unless set above 0).
    void setBackupFolder(const QString &folder) { guard.setBackupFolder(folder); }
    QString backupFolder() const { return guard.backupFolder(); }
    void setBackupsKept(int kept) { guard.setBackupsKept(kept); }
    // Who saves the backup before a write instead of the link's own SavePanelBackup() into
    // backupFolder(): the path it went to, or nothing and why not (the write then sends
    // nothing). For a caller with no use for files, as the receiver's fuzz target, which would
    // otherwise write and prune one for every input. None by default.
    using BackupSaver = WriteGuard::BackupSaver;
    void setBackupSaver(BackupSaver saver) { guard.setBackupSaver(std::move(saver)); }

    // Who records every transfer (the journal); not owned, none by default. A write whose
    // start it cannot record sends nothing.
    void setRecorder(TransferRecorder *recorder) { transferRecorder = recorder; }
    TransferRecorder *recorder() const { return transferRecorder; }

    // "Отмена" (and any other way the progress window goes away): both flags cleared and the
    // reply time-out stopped, so no further request is sent and nothing more is reported.
    void cancel();

    // The program is closing: no transfer step runs again and no late reply is heard.
    void shutdown();

    // A transfer that stops early always says so with transferStopped; it also reports its
    // message to the settings' sink unless the one who started it shows the stop itself.
    void setStopsReported(bool reported) { stopsReported = reported; }

    // A transfer runs, or waits for its line to open.
    bool busy() const { return engine.busy() || afterOpening != nullptr; }
    TransferEngine::State transferState() const { return engine.state(); }
    const LinkState &state() const { return engine.linkState(); }
    const TransferPlan &plan() const { return engine.plan(); }
    bool replyTimeoutRunning() const { return engine.replyTimeoutRunning(); }

    // How long the panel is given for each reply: ReplyTimeoutMs unless set. The program and
    // the tool keep it; a test that only needs a silent panel's time-out to run out sets a
    // shorter one. Set between transfers.
    void setReplyTimeout(int ms) { engine.setReplyTimeout(ms); }
    int replyTimeout() const { return engine.replyTimeout(); }

    // Characters as they came off the line, in order; each is taken as the receiver says.
    void receiveChars(QByteArrayView chars) { engine.receiveChars(chars); }

    // The receive handler: everything the line has ready goes to receiveChars.
    void vcComPortRxChar() { engine.takeArrived(); }

    // Run when the reply time-out expires.
    void tmrTimeOutTimer() { engine.replyTimedOut(); }

signals:
    // The progress window: shown with its caption and gauge range, moved, hidden.
    void transferStarted(const QString &caption, int minimum, int maximum);
    void progressPosition(int position);
    void transferEnded();

    void readCompleted();      // the document shows the panel's settings
    void panelReadToCompare(); // the mirror holds the whole panel; nothing else changed
    void writeCompleted();     // every block confirmed, and read back as it was sent
    // A transfer ended before its end: a failure, or "Отмена". After transferEnded.
    void transferStopped(const kliro::TransferStop &stop);
    void beep();

    void frameSent(const QByteArray &frame);

    // The mirror was set, changed by a write or forgotten.
    void mirrorChanged();
    // What the panel held before a write was saved here.
    void backupSaved(const QString &path);

    // A command found the port closed and could not open it again under its name (an
    // adapter plugged back in may have a new one): the technician must choose the port.
    void portUnavailable();

private:
    // A write waiting for the read that comes first: everything, or one page.
    struct PendingWrite
    {
        bool all = true;
        PageId page = PageId::Provenance;
        std::optional<ImageBytes> backup; // written instead of the shown settings
    };

    DeviceLink(std::unique_ptr<Document> own, Document *shared, QObject *parent);
    void startRead(TransferKind kind);
    bool beginWrite(PendingWrite write);
    void startPendingWrite();
    bool panelChangedBeforeWrite(const PendingWrite &write);
    void readDone();
    void completeRead();
    // What the journal notes of a whole read: the panel's sum that does not hold, or nothing.
    QString readNote() const;
    void verified(const QString &mismatch);
    void startRecord(TransferOperation operation, std::optional<PageId> page = std::nullopt);
    bool recordStart(QString *reason);
    void finishRecord(TransferResult result, const QString &text = {});
    TransferResult resultOf(const TransferStop &stop) const;
    void endTransfer();
    void failTransfer(ErrorKind kind, const QString &text);
    bool lineReady(std::function<void()> command);
    void awaitLine(std::function<void()> command);
    void lineOpened();
    void lineOpenFailed(const QString &cause);
    void lineLost();
    void clearTransfer(bool echoDiffered = false);
    TransferStop stopOf(std::optional<ErrorKind> kind, const QString &text) const;
    void forgetPanel();

    std::unique_ptr<Document> ownDocument;
    Document &document;
    TransferEngine engine;
    TransferLine *transferLine = nullptr;
    std::unique_ptr<TransferLine> ownLine; // made for a device given by setDevice
    PanelMirror panelMirror;
    WriteGuard guard;
    std::optional<PendingWrite> pendingWrite;
    TransferRecorder *transferRecorder = nullptr;
    std::optional<TransferRecord> record; // the transfer under way, as recorded
    bool readingToCompare = false;
    bool stopsReported = true;
    // The command that waits for its line to open.
    std::function<void()> afterOpening;
};

} // namespace kliro

Q_DECLARE_METATYPE(kliro::TransferStop)
