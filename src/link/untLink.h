// The device link: the reply receiver, the reply time-out and the three transfers ("Считать",
// "Записать", "Записать все"). Works over any QIODevice; a QSerialPort additionally gets its
// errors watched and is reopened by the next command after a loss. No widgets: the program's
// windows and kliro-tool both drive it and follow its signals.
#pragma once

#include "pageCatalog.h"
#include "panelMirror.h"
#include "protocol.h"
#include "transferRecord.h"
#include "transferText.h"
#include "untData.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <functional>
#include <optional>

class QIODevice;
class QSerialPort;

namespace kliro {

struct LinkState
{
    QString receiveBuffer;  // characters of the reply being assembled
    QString lastWriteFrame; // the whole write request sent last
    bool replyReceived = false;
    bool reading = false;
    bool writing = false;   // never set together with reading
    bool verifying = false; // with reading: the blocks just written, read back
};

// Up to 15 address ranges, transferred 8 addresses a block; indices 1..15 as the panel's
// software counts them (index 0 is unused).
struct TransferPlan
{
    static constexpr int MaxRanges = 15;
    std::array<qint32, MaxRanges + 1> start{};
    std::array<qint32, MaxRanges + 1> end{};
    quint8 current = 1;
    quint8 count = 0;
};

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
};

// Opens a serial port for the panel: 57600 8N1, no flow control, DTR and RTS off. A line that
// refuses the modem-control lines (a pseudo-terminal) is still a good line.
bool OpenPanelPort(QSerialPort &port);

class DeviceLink : public QObject
{
    Q_OBJECT

public:
    explicit DeviceLink(SharedData &data, QObject *parent = nullptr);

    // The line the link talks over; not owned. Reads come through readyRead.
    void setDevice(QIODevice *device);
    QIODevice *device() const { return vcComPort; }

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

    // Where the backups before writes go (DefaultBackupFolder() unless set) and how many are
    // kept (the program's setting unless set above 0).
    void setBackupFolder(const QString &folder) { backupFolderPath = folder; }
    QString backupFolder() const;
    void setBackupsKept(int kept) { backupsKept = kept; }
    // Who saves the backup before a write instead of the link's own SavePanelBackup() into
    // backupFolder(): the path it went to, or nothing and why not (the write then sends
    // nothing). For a caller with no use for files, as the receiver's fuzz target, which would
    // otherwise write and prune one for every input. None by default.
    using BackupSaver = std::function<std::optional<QString>(const ImageBytes &, QString *)>;
    void setBackupSaver(BackupSaver saver) { backupSaver = std::move(saver); }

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

    bool busy() const { return linkState.reading || linkState.writing; }
    const LinkState &state() const { return linkState; }
    const TransferPlan &plan() const { return transferPlan; }
    bool replyTimeoutRunning() const { return tmrTimeOut.isActive(); }

    // How long the panel is given for each reply: ReplyTimeoutMs unless set. The program and
    // the tool keep it; a test that only needs a silent panel's time-out to run out sets a
    // shorter one. Set between transfers.
    void setReplyTimeout(int ms) { tmrTimeOut.setInterval(ms); }
    int replyTimeout() const { return tmrTimeOut.interval(); }

    // Characters as they came off the line, in order; each is taken as the receiver says.
    void receiveChars(QByteArrayView chars);

    // The receive handler: everything the device has ready goes to receiveChars.
    void vcComPortRxChar();

    // Run when tmrTimeOut expires.
    void tmrTimeOutTimer();

signals:
    // The progress window: shown with its caption and gauge range, moved, hidden.
    void transferStarted(const QString &caption, int minimum, int maximum);
    void progressPosition(int position);
    void transferEnded();

    void readCompleted();      // image decoded, provenance set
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

    void SendFrame(const QByteArray &frame);
    void startRead(TransferKind kind);
    bool beginWrite(PendingWrite write);
    bool startPendingWrite();
    void startWrite(const QList<AddressRange> &ranges);
    void planRanges(const QList<AddressRange> &ranges);
    void startVerify();
    void completeVerify();
    bool panelChangedBeforeWrite(const PendingWrite &write);
    void startRecord(TransferOperation operation, std::optional<PageId> page = std::nullopt);
    bool recordStart(QString *reason);
    void finishRecord(TransferResult result, const QString &text = {});
    TransferResult resultOf(const TransferStop &stop) const;
    void sendWriteBlock();
    void evaluateBuffer();
    void readAdvance();
    void writeAdvance();
    void completeRead();
    void endTransfer();
    void failTransfer(ErrorKind kind, const QString &text);
    bool lineReady();
    void onPortError();
    void closeLostPort();
    void showTransfer(TransferKind kind);
    void clearTransfer(bool echoDiffered = false);
    TransferStop stopOf(std::optional<ErrorKind> kind, const QString &text) const;
    void forgetPanel();
    QString portName() const;

    SharedData &data;
    LinkState linkState;
    TransferPlan transferPlan;
    QTimer tmrTimeOut;
    QIODevice *vcComPort = nullptr;
    ImageBytes readBlocks{}; // a read lands here and reaches the image only when complete
    PanelMirror panelMirror;
    ImageBytes writeImage{}; // the panel as the running write leaves it; blocks go from here
    std::optional<PendingWrite> pendingWrite;
    QList<AddressRange> writtenRanges; // the running write's, read back after its last echo
    TransferRecorder *transferRecorder = nullptr;
    std::optional<TransferRecord> record; // the transfer under way, as recorded
    bool readingToCompare = false;
    QString backupFolderPath;
    int backupsKept = 0;
    BackupSaver backupSaver;
    bool sending = false;
    bool closePending = false;
    bool stopsReported = true;
    int blocksPlanned = 0;
    int blocksConfirmed = 0;
};

} // namespace kliro

Q_DECLARE_METATYPE(kliro::TransferStop)
