// The panel's protocol over a line: a plan of address ranges moved 8 addresses a block, one
// request at a time under the reply time-out, each write's echo held to its request, and after
// a write's last echo the whole memory read back and held to what was written. Bytes only: a
// read ends with the panel's bytes, a write takes a planned image and its ranges; what the
// bytes mean, and what is kept of them, is the caller's.
#pragma once

#include "coreErrors.h"
#include "protocol.h"
#include "transferText.h"
#include "untTables.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <array>

namespace kliro {

class TransferLine;

// The reply being assembled and the request it answers.
struct LinkState
{
    QString receiveBuffer;  // characters of the reply being assembled
    QString lastWriteFrame; // the whole write request sent last
    bool replyReceived = false;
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

class TransferEngine : public QObject
{
    Q_OBJECT

public:
    enum class State
    {
        Idle,
        Reading,   // the whole memory, block by block
        Writing,   // the planned blocks, each echoed
        Verifying, // every echo confirmed: the whole memory read back
    };

    explicit TransferEngine(QObject *parent = nullptr);

    // The line the requests go out on and the replies come in from; not owned.
    void setLine(TransferLine *line);
    TransferLine *line() const { return transferLine; }

    // Where the transfer is. Every end (readDone, verified, failed) leaves the state as it
    // was for the one who started it to look at; stop() ends it.
    State state() const { return current; }
    bool busy() const { return current != State::Idle; }

    // Reads bytes 0..335 over `start` (what lies beyond stays as it is there), shown as
    // `kind`; readDone() at the end.
    void read(TransferKind kind, const ImageBytes &start);
    // Sends the blocks of `ranges` from `image`; after the last echo, blocksDone() and the
    // whole memory read back; verified() at the end.
    void write(const ImageBytes &image, const QList<AddressRange> &ranges);
    // No further request is sent and no reply is waited for; a late one changes nothing.
    void stop();

    const ImageBytes &bytesRead() const { return readBlocks; }
    const ImageBytes &writtenImage() const { return writeImage; }
    const QList<AddressRange> &writtenRanges() const { return ranges; }
    // The block whose reply is awaited (or was, when the transfer stopped).
    int currentBlock() const { return transferPlan.start[transferPlan.current]; }
    int blocksPlanned() const { return planned; }
    int blocksConfirmed() const { return confirmed; }

    const LinkState &linkState() const { return link; }
    const TransferPlan &plan() const { return transferPlan; }

    void setReplyTimeout(int ms) { tmrTimeOut.setInterval(ms); }
    int replyTimeout() const { return tmrTimeOut.interval(); }
    bool replyTimeoutRunning() const { return tmrTimeOut.isActive(); }
    void stopReplyTimeout() { tmrTimeOut.stop(); }

    // Characters as they came off the line, in order; each is taken as the receiver says.
    void receiveChars(QByteArrayView chars);
    // The receive handler: everything the line has ready goes to receiveChars.
    void takeArrived();
    // Run when the reply time-out expires.
    void replyTimedOut();

signals:
    void started(const QString &caption, int minimum, int maximum);
    void progress(int position);
    void frameSent(const QByteArray &frame);
    // A write's echo repeated its request: the panel heard the block at `address`.
    void blockConfirmed(int address);
    // Reading: bytesRead() holds bytes 0..335 of the panel.
    void readDone();
    // Writing: every block confirmed; the read-back starts.
    void blocksDone();
    // Verifying: the whole memory read back into bytesRead(); `mismatch` names what differs
    // from what was written, or a checksum that does not hold; empty when all is as written.
    void verified(const QString &mismatch);
    // No reply in time, or an echo that differed from its request.
    void failed(kliro::ErrorKind kind, const QString &text);

private:
    void planRanges(const QList<AddressRange> &planned);
    void show(TransferKind kind);
    void sendFrame(const QByteArray &frame);
    void sendWriteBlock();
    void evaluateBuffer();
    void readAdvance();
    void writeAdvance();
    void startVerify();

    State current = State::Idle;
    TransferLine *transferLine = nullptr;
    LinkState link;
    TransferPlan transferPlan;
    QTimer tmrTimeOut;
    ImageBytes readBlocks{}; // a read lands here
    ImageBytes writeImage{}; // the running write's blocks go from here
    QList<AddressRange> ranges;
    int planned = 0;
    int confirmed = 0;
};

} // namespace kliro
