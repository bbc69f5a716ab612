// The emulated КЛИРО panel: 336 bytes of settings memory behind a serial line (a
// pseudo-terminal of its own, or a device it is given), answering read and write requests as
// the panel does, with the faults a technician meets on real lines switched on at will.
//
// The panel runs on a thread of its own, so its pauses never hold up the program or the test
// that talks to it; every public member may be called from any thread.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace kliro::sim {

using PanelMemory = std::array<quint8, 336>;

struct PanelFaults
{
    // The faults of a single reply hit the requests numbered faultFrom, faultFrom + 1, ...
    // (counted from 0 since the panel started), faultCount of them; -1: all the rest.
    int faultFrom = 0;
    int faultCount = -1;
    bool noReply = false;       // the request goes unanswered
    int wrongAddressOffset = 0; // the reply names the requested address plus this
    bool corruptEcho = false;   // the write echo's last data digit differs
    bool lowerCase = false;     // hex digits of the reply in lower case

    // The line as a whole.
    int pieces = 1;           // every reply is written in this many pieces...
    int piecePauseMs = 0;     // ...with this pause between them
    QByteArray noise;         // written before every reply, in the same write: CR, LF,
                              // spaces, other bytes, or a whole stray frame
    QByteArray noiseInside;   // written between every two characters of a reply
    int replyDelayMs = 0;     // before every reply
    bool pace57600 = false;   // characters take their time on the line, both ways
    int hangUpAtRequest = -1; // the line goes dead when this request arrives
    int holdReplyAt = -1;     // the reply to this request waits for releaseReply()
    // A write that carries this address is echoed as it came, but the panel keeps another
    // byte there (the lowest bit turned over), as a failing memory cell would; -1: none.
    int storeWrongAddress = -1;
    // As this request arrives (counted as faultFrom is), the byte at flipAddress turns over its
    // lowest bit, byte 334 left as it was: a failing cell, or a setting changed under a write
    // that did not send it; -1: never.
    int flipAtRequest = -1;
    int flipAddress = 0;
};

// One character at 57600 baud, 8N1: ten bits.
inline constexpr double CharTimeMs = 10.0 * 1000.0 / 57600.0;

class PanelSim
{
public:
    PanelSim();
    ~PanelSim();
    PanelSim(const PanelSim &) = delete;
    PanelSim &operator=(const PanelSim &) = delete;

    // A new pseudo-terminal; with a link path, a symbolic link there names it, and keeps
    // naming the panel's line after reconnect(). Starts answering at once.
    bool openPseudoTerminal(const QString &linkPath = {}, QString *error = nullptr);
    // A serial device the panel sits behind (the panel's end of a real cable).
    bool openDevice(const QString &path, QString *error = nullptr);

    // What the configurator opens: the link path when there is one, else the line itself.
    QString portPath() const;

    // The line goes dead (as a pulled cable) and, for reconnect(), comes back as a new
    // pseudo-terminal under the same link path.
    void hangUp();
    bool reconnect(QString *error = nullptr);
    bool hungUp() const;

    void setMemory(const PanelMemory &memory);
    PanelMemory memory() const;
    void setFaults(const PanelFaults &faults);
    // Lets the reply held by PanelFaults::holdReplyAt go (at once if it is not held yet).
    void releaseReply();

    // Every complete request received, in order, as it came off the line.
    QList<QByteArray> requests() const;
    int requestCount() const;
    int repliesSent() const;

    // The built-in sample configuration (resources/samples/sample.kls).
    static PanelMemory sampleMemory();
    // A settings file's bytes 0..334 (byte 335 zero); nothing when the file is rejected, the
    // messages going to `errors`.
    static std::optional<PanelMemory> memoryFromFile(const QString &path, QString *errors);

private:
    bool start(int fd, int keepOpenFd, const QString &linePath, QString *error);
    void stopThread();
    void run(int fd, int wakeFd);
    void take(char c, int fd);
    void answer(const QByteArray &request, int fd);
    // Writes bytes whose line time starts at `due`; returns when the line is free again.
    std::chrono::steady_clock::time_point send(int fd, const QByteArray &bytes,
                                               const PanelFaults &faults,
                                               std::chrono::steady_clock::time_point due);
    void closeLine();

    mutable std::mutex mutex;
    std::condition_variable replyReleased;
    bool heldReplyReleased = false;
    PanelMemory cells{};
    PanelFaults faults;
    QList<QByteArray> received;
    int replies = 0;
    QString linkPath;
    QString linePath;
    int lineFd = -1;
    int slaveFd = -1; // held open so the line stays up while nobody else has it open
    int wakePipe[2] = {-1, -1};
    std::atomic<bool> dead{false};
    std::thread thread;

    // Owned by the panel's thread.
    QByteArray frame;
    std::chrono::steady_clock::time_point frameStart;
};

} // namespace kliro::sim
