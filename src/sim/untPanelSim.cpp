#include "untPanelSim.h"

#include "untFunc.h"
#include "untSettingsFile.h"

#include <QFile>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

// The sample lives in a static library, whose resources are registered by hand; the macro
// names a function of the global namespace.
static void initSamples()
{
    Q_INIT_RESOURCE(samples);
}

namespace kliro::sim {

namespace {

using Clock = std::chrono::steady_clock;

// The panel's side of the line keeps its own protocol constants instead of the link's, so a
// wrong constant in the link shows up as a failing test rather than agreeing with itself.
constexpr char ReadRequestMark = 0x0B;
constexpr char WriteRequestMark = 0x0F;
constexpr char ReadReplyMark = 0x0C;
constexpr char WriteEchoMark = 0x10;
constexpr int BlockSize = 8;

Clock::duration charTime()
{
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double, std::milli>(CharTimeMs));
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

QString systemError(const QString &what)
{
    return QStringLiteral(u"%1: %2").arg(what, QString::fromLocal8Bit(strerror(errno)));
}

// The panel's end of the line: raw bytes at 57600 baud.
void makeRaw(int fd)
{
    termios settings{};
    if (tcgetattr(fd, &settings) != 0)
        return;
    cfmakeraw(&settings);
    cfsetispeed(&settings, B57600);
    cfsetospeed(&settings, B57600);
    tcsetattr(fd, TCSANOW, &settings);
}

void writeAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // the line is gone; the configurator finds out by itself
        data += n;
        size -= n;
    }
}

void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

PanelSim::PanelSim() : cells(sampleMemory()) {}

PanelSim::~PanelSim()
{
    stopThread();
    closeLine();
}

bool PanelSim::openPseudoTerminal(const QString &link, QString *error)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128] = {};
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 ||
        ptsname_r(master, name, sizeof name) != 0) {
        if (error)
            *error = systemError(QStringLiteral(u"не удалось создать псевдотерминал"));
        if (master >= 0)
            ::close(master);
        return false;
    }
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        if (error)
            *error = systemError(QString::fromLocal8Bit(name));
        ::close(master);
        return false;
    }
    makeRaw(slave);

    if (!link.isEmpty()) {
        // Replaced in one step, so the name never points nowhere while the line comes back.
        const QByteArray target = QFile::encodeName(link);
        const QByteArray temporary = target + ".new";
        ::unlink(temporary.constData());
        if (::symlink(name, temporary.constData()) != 0 ||
            ::rename(temporary.constData(), target.constData()) != 0) {
            if (error)
                *error = systemError(link);
            ::close(slave);
            ::close(master);
            return false;
        }
    }
    {
        std::lock_guard lock(mutex);
        linkPath = link;
    }
    return start(master, slave, QString::fromLocal8Bit(name), error);
}

bool PanelSim::openDevice(const QString &path, QString *error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = systemError(path);
        return false;
    }
    makeRaw(fd);
    return start(fd, -1, path, error);
}

bool PanelSim::start(int fd, int keepOpenFd, const QString &path, QString *error)
{
    stopThread();
    {
        // A line opened before this one is let go, not leaked.
        std::lock_guard lock(mutex);
        closeFd(lineFd);
        closeFd(slaveFd);
    }
    // Without its wake-up pipe the panel's thread could never be stopped.
    if (::pipe2(wakePipe, O_CLOEXEC) != 0) {
        if (error)
            *error = systemError(path);
        ::close(fd);
        if (keepOpenFd >= 0)
            ::close(keepOpenFd);
        dead = true;
        return false;
    }
    {
        std::lock_guard lock(mutex);
        lineFd = fd;
        slaveFd = keepOpenFd;
        linePath = path;
    }
    dead = false;
    thread = std::thread(&PanelSim::run, this, fd, wakePipe[0]);
    return true;
}

void PanelSim::stopThread()
{
    if (thread.joinable()) {
        releaseReply();
        if (wakePipe[1] >= 0)
            (void)!::write(wakePipe[1], "x", 1);
        thread.join();
    }
    closeFd(wakePipe[0]);
    closeFd(wakePipe[1]);
}

void PanelSim::closeLine()
{
    std::lock_guard lock(mutex);
    closeFd(lineFd);
    closeFd(slaveFd);
    // A pulled adapter takes its device name with it; and the pseudo-terminal's number may
    // soon belong to someone else.
    if (!linkPath.isEmpty())
        ::unlink(QFile::encodeName(linkPath).constData());
    dead = true;
}

QString PanelSim::portPath() const
{
    std::lock_guard lock(mutex);
    return linkPath.isEmpty() ? linePath : linkPath;
}

void PanelSim::hangUp()
{
    stopThread();
    closeLine();
}

bool PanelSim::reconnect(QString *error)
{
    hangUp();
    return openPseudoTerminal(linkPath, error);
}

bool PanelSim::hungUp() const
{
    return dead;
}

void PanelSim::setMemory(const PanelMemory &memory)
{
    std::lock_guard lock(mutex);
    cells = memory;
}

PanelMemory PanelSim::memory() const
{
    std::lock_guard lock(mutex);
    return cells;
}

void PanelSim::setFaults(const PanelFaults &newFaults)
{
    std::lock_guard lock(mutex);
    faults = newFaults;
    heldReplyReleased = false;
}

void PanelSim::releaseReply()
{
    {
        std::lock_guard lock(mutex);
        heldReplyReleased = true;
    }
    replyReleased.notify_all();
}

QList<QByteArray> PanelSim::requests() const
{
    std::lock_guard lock(mutex);
    return received;
}

int PanelSim::requestCount() const
{
    std::lock_guard lock(mutex);
    return int(received.size());
}

int PanelSim::repliesSent() const
{
    std::lock_guard lock(mutex);
    return replies;
}

PanelMemory PanelSim::sampleMemory()
{
    initSamples();
    QFile file(QStringLiteral(":/samples/sample.kls"));
    file.open(QIODevice::ReadOnly);
    const auto contents = ParseSettingsFile(file.readAll(), [](ErrorKind, const QString &) {});
    PanelMemory memory{};
    if (contents)
        std::copy(contents->image.begin(), contents->image.begin() + 335, memory.begin());
    return memory;
}

std::optional<PanelMemory> PanelSim::memoryFromFile(const QString &path, QString *errors)
{
    const auto contents = ReadSettingsFile(path, [errors](ErrorKind, const QString &text) {
        if (errors)
            *errors += text + u'\n';
    });
    if (!contents)
        return std::nullopt;
    PanelMemory memory{};
    std::copy(contents->image.begin(), contents->image.begin() + 335, memory.begin());
    return memory;
}

void PanelSim::run(int fd, int wakeFd)
{
    // Character times are a fraction of a millisecond: sleep no longer than asked.
    prctl(PR_SET_TIMERSLACK, 1UL);
    frame.clear();
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    while (!dead) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents)
            return;
        if (!(fds[0].revents & POLLIN)) {
            // Nobody holds the other end (a device given to us); wait for someone to.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        char chunk[256];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0) {
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        frameStart = Clock::now();
        for (ssize_t i = 0; i < n && !dead; ++i)
            take(chunk[i], fd);
    }
}

void PanelSim::take(char c, int fd)
{
    if (c == ReadRequestMark || c == WriteRequestMark) {
        frame = QByteArray(1, c);
        return;
    }
    if (frame.isEmpty())
        return;
    if (!isHexDigit(c)) {
        frame.clear();
        return;
    }
    frame += c;
    const qsizetype length = frame[0] == ReadRequestMark ? 5 : 21;
    if (frame.size() == length) {
        const QByteArray request = frame;
        frame.clear();
        answer(request, fd);
    }
}

void PanelSim::answer(const QByteArray &request, int fd)
{
    PanelFaults f;
    int index = 0;
    {
        std::lock_guard lock(mutex);
        index = int(received.size());
        received << request;
        f = faults;
    }
    if (index == f.hangUpAtRequest) {
        closeLine();
        return;
    }
    if (index == f.flipAtRequest && f.flipAddress >= 0 && f.flipAddress < int(cells.size())) {
        std::lock_guard lock(mutex);
        cells[size_t(f.flipAddress)] ^= 0x01;
    }
    const bool hit =
        index >= f.faultFrom && (f.faultCount < 0 || index < f.faultFrom + f.faultCount);
    if (hit && f.noReply)
        return;

    const int address = request.mid(1, 4).toInt(nullptr, 16);
    if (address + BlockSize > int(PanelMemory().size()))
        return; // no such memory: the panel stays silent
    const int named = hit ? address + f.wrongAddressOffset : address;

    QByteArray reply;
    if (request[0] == ReadRequestMark) {
        reply = QByteArray(1, ReadReplyMark) + HexText(unsigned(named), 4);
        std::lock_guard lock(mutex);
        for (int j = 0; j < BlockSize; ++j)
            reply += HexText(cells[address + j]);
    } else {
        {
            std::lock_guard lock(mutex);
            for (int j = 0; j < BlockSize; ++j)
                cells[address + j] = quint8(request.mid(5 + 2 * j, 2).toUInt(nullptr, 16));
            const int wrong = f.storeWrongAddress;
            if (wrong >= address && wrong < address + BlockSize)
                cells[wrong] ^= 0x01;
        }
        reply = QByteArray(1, WriteEchoMark) + HexText(unsigned(named), 4) + request.mid(5);
        if (hit && f.corruptEcho)
            reply.back() = reply.back() == '0' ? '1' : '0';
    }
    if (hit && f.lowerCase)
        reply = reply.left(1) + reply.mid(1).toLower();

    if (index == f.holdReplyAt) {
        std::unique_lock lock(mutex);
        replyReleased.wait(lock, [this] { return heldReplyReleased; });
    }

    auto due = Clock::now();
    if (f.pace57600) // the request itself took its time on the line
        due = frameStart + request.size() * charTime();
    due += std::chrono::milliseconds(f.replyDelayMs);
    std::this_thread::sleep_until(due);

    // The reply's characters follow the request's on the line's own clock, not on when this
    // thread happens to wake up.
    if (!f.noiseInside.isEmpty()) {
        QByteArray spread;
        for (qsizetype i = 0; i < reply.size(); ++i)
            spread += (i > 0 ? f.noiseInside : QByteArray()) + reply[i];
        reply = spread;
    }
    // Noise and reply leave together, so a stray frame and the real one can arrive in one
    // chunk.
    const QByteArray line = f.noise + reply;
    const int pieces = std::max(1, f.pieces);
    const qsizetype pieceSize = (line.size() + pieces - 1) / pieces;
    for (qsizetype from = 0; from < line.size(); from += pieceSize) {
        if (from > 0) {
            due += std::chrono::milliseconds(f.piecePauseMs);
            std::this_thread::sleep_until(due);
        }
        due = send(fd, line.mid(from, pieceSize), f, due);
    }
    std::lock_guard lock(mutex);
    ++replies;
}

std::chrono::steady_clock::time_point PanelSim::send(int fd, const QByteArray &bytes,
                                                     const PanelFaults &f,
                                                     std::chrono::steady_clock::time_point due)
{
    if (!f.pace57600) {
        writeAll(fd, bytes.constData(), bytes.size());
        return std::max(due, Clock::now());
    }
    // Absolute deadlines: a late wake-up is made up by the next character, not carried on.
    for (const char c : bytes) {
        due += charTime();
        std::this_thread::sleep_until(due);
        writeAll(fd, &c, 1);
    }
    return due;
}

} // namespace kliro::sim
