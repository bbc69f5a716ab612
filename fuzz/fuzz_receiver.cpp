// Fuzz target: whatever the line delivers, in chunks whose sizes come from the input, while a
// read, a write, a whole write or no transfer is in progress. The link must never store a
// reply for another block, never send the next request without a matching reply, never change
// the settings before a read completes, and never act while no transfer is running. Writes
// go to a panel the link already knows, as after a read, and send what the mirror plans.
#include "panelMirror.h"
#include "untFunc.h"
#include "untLink.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

using namespace kliro;

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

// The characters the receiver can take, in order: the line without its noise.
QByteArray acceptedOnly(QByteArrayView line)
{
    QByteArray kept;
    for (const char c : line)
        if (IsAcceptedChar(c))
            kept += c;
    return kept;
}

bool isMark(char c)
{
    return c == ReadReplyMark || c == WriteEchoMark;
}

// Every whole reply the line holds, found in one pass: where a reply can start (at a marker,
// or at the very start, since the receive buffer starts empty and only a marker empties it),
// the 21 characters from there, with no marker after the first. The checks below look
// replies up here instead of scanning the line again for each request sent.
class LineReplies
{
public:
    explicit LineReplies(const QByteArray &accepted)
    {
        for (qsizetype i = 0; i + ReplyLength <= accepted.size(); ++i) {
            if (!isMark(accepted[i]) && i != 0)
                continue;
            const QByteArray frame = accepted.mid(i, ReplyLength);
            if (frame.mid(1).contains(ReadReplyMark) || frame.mid(1).contains(WriteEchoMark))
                continue;
            bool ok = false;
            const int address = frame.mid(1, 4).toInt(&ok, 16);
            if (ok)
                byAddress[address].append(frame);
            tails.insert(frame.mid(1));
        }
    }

    // Does the line hold a reply whose address is `address`, hex digits in either case, and,
    // when given, whose data equal `bytes`?
    bool holdsReply(int address, const quint8 *bytes) const
    {
        const auto found = byAddress.constFind(address);
        if (found == byAddress.cend())
            return false;
        if (!bytes)
            return true;
        for (const QByteArray &frame : *found) {
            bool same = true;
            bool ok = false;
            for (int j = 0; j < BlockSize && same; ++j)
                same = frame.mid(5 + 2 * j, 2).toUInt(&ok, 16) == bytes[j] && ok;
            if (same)
                return true;
        }
        return false;
    }

    // Does the line hold a write echo that repeats `request` exactly after its marker?
    bool holdsEcho(const QByteArray &request) const { return tails.contains(request.mid(1)); }

private:
    QHash<int, QList<QByteArray>> byAddress;
    QSet<QByteArray> tails;
};

// The panel's replies to a whole read of `memory`, made once: the link then knows the panel.
QList<QByteArray> readReplies(const ImageBytes &memory)
{
    QList<QByteArray> replies;
    for (int address = 0; address < PanelMemorySize; address += BlockSize) {
        QByteArray reply = QByteArray(1, ReadReplyMark) + HexText(unsigned(address), 4);
        for (int j = 0; j < BlockSize; ++j)
            reply += HexText(memory[address + j]);
        replies << reply;
    }
    return replies;
}

// The settings every input starts from, made once and copied (the copies share their texts):
// a panel's image, shown on the pages as after "Считать". Decoding it for each input cost
// more than everything else the input does.
const SharedData &startingData()
{
    static const SharedData data = [] {
        SharedData made;
        for (int address = 0; address < ImageSize; ++address)
            made.SettingsImage[address] = quint8(address * 7 + 1);
        DecodeAll(made);
        return made;
    }();
    return data;
}

// The link learns what the panel holds from a read for a comparison, which leaves the pages as
// they are: they show that panel already.
void knowPanel(DeviceLink &link, const ImageBytes &memory)
{
    static const QList<QByteArray> replies = readReplies(memory);
    require(link.readToCompare());
    for (const QByteArray &reply : replies)
        link.receiveChars(reply);
    require(link.mirror().isKnown() && !link.busy());
}

// Every write saves a backup first: into a folder of the run's own, kept to one file. In memory
// where the system offers it (/dev/shm), so that no input waits for a disk.
QString backupFolder()
{
    static const QTemporaryDir folder =
        QDir(QStringLiteral("/dev/shm")).exists()
            ? QTemporaryDir(QStringLiteral("/dev/shm/kliro-fuzz-XXXXXX"))
            : QTemporaryDir();
    return folder.path();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv); // the reply timer needs an application
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size)
{
    if (size < 2)
        return 0;
    const int mode = input[0] % 4; // 0: no transfer, 1: read, 2: "Записать", 3: "Записать все"
    const int page = 1 + input[1] % 5;

    SharedData data = startingData();
    QStringList errors;
    data.errorSink = [&errors](ErrorKind, const QString &text) { errors << text; };

    QBuffer line;
    line.open(QIODevice::ReadWrite);
    DeviceLink link(data);
    link.setDevice(&line);
    link.setBackupFolder(backupFolder());
    link.setBackupsKept(1);
    if (mode >= 2) {
        knowPanel(link, data.SettingsImage);
        errors.clear();
    }
    const ImageBytes panelBefore = link.mirror().bytes();
    QList<QByteArray> sent;
    QObject::connect(&link, &DeviceLink::frameSent,
                     [&sent](const QByteArray &frame) { sent << frame; });
    bool readDone = false;
    QObject::connect(&link, &DeviceLink::readCompleted, [&readDone] { readDone = true; });

    switch (mode) {
    case 1:
        require(link.read());
        break;
    case 2:
        require(link.writePage(PageId(page)));
        break;
    case 3:
        require(link.writeAll());
        break;
    default:
        break;
    }
    const ImageBytes atStart = data.SettingsImage;
    const qsizetype requestsAtStart = sent.size();
    const ImageBytes planned = mode == 2
                                   ? PlannedWrite(link.mirror().bytes(), data.SettingsImage,
                                                  CatalogEntry(PageId(page)).writeRanges)
                                   : PlannedWriteAll(link.mirror().bytes(), data.SettingsImage);

    // The rest of the input is the line: a length byte, then that many characters, and so on.
    QByteArray whole;
    for (size_t at = 2; at < size;) {
        const size_t length = std::min<size_t>(1 + input[at] % 32, size - at - 1);
        const QByteArrayView chunk(reinterpret_cast<const char *>(input) + at + 1,
                                   qsizetype(length));
        whole += chunk.toByteArray();
        link.receiveChars(chunk);
        at += 1 + length;
    }
    const LineReplies replies(acceptedOnly(whole));

    if (mode == 0) {
        require(sent.isEmpty());
        require(data.SettingsImage == atStart);
        require(errors.isEmpty());
        return 0;
    }

    // Each request after the first follows a reply that matched the one before it.
    for (qsizetype i = 1; i < sent.size(); ++i) {
        const QByteArray &previous = sent[i - 1];
        const int previousAddress = previous.mid(1, 4).toInt(nullptr, 16);
        if (mode == 1) {
            require(sent[i] == ReadRequest(previousAddress + BlockSize));
            require(replies.holdsReply(previousAddress, nullptr));
        } else {
            require(sent[i].size() == WriteRequestLength && sent[i][0] == WriteRequestMark);
            require(replies.holdsEcho(previous));
        }
    }

    if (mode == 1) {
        require(requestsAtStart == 1 && sent.first() == ReadRequest(0));
        if (!readDone) {
            require(data.SettingsImage == atStart); // a read reaches the image only whole
        } else {
            require(sent.size() == 42);
            require(data.SettingsImage[336] == atStart[336]);
            for (int address = 0; address < PanelMemorySize; address += BlockSize)
                require(replies.holdsReply(address, &data.SettingsImage[address]));
        }
    } else {
        require(data.SettingsImage == atStart); // a write only sends
        for (const QByteArray &frame : sent) {
            const int address = frame.mid(1, 4).toInt(nullptr, 16);
            require(frame == WriteRequest(planned, address));
        }
        // The mirror holds what the echoes confirmed, and nothing the line did not confirm.
        for (int address = 0; address < PanelMemorySize; address += BlockSize) {
            const bool confirmed =
                std::equal(planned.begin() + address, planned.begin() + address + BlockSize,
                           link.mirror().bytes().begin() + address);
            const bool unchanged =
                std::equal(panelBefore.begin() + address, panelBefore.begin() + address + BlockSize,
                           link.mirror().bytes().begin() + address);
            require(confirmed || unchanged);
        }
    }
    return 0;
}
