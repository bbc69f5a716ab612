// Fuzz target: whatever the line delivers, in chunks whose sizes come from the input, while a
// read, a write, a whole write or no transfer is in progress. The link must never store a
// reply for another block, never send the next request without a matching reply, never change
// the settings before a read completes, and never act while no transfer is running. Writes
// go to a panel the link already knows, as after a read; each reads it whole again (answered
// here as that panel, before the input), backs it up before its first block, sends what the
// mirror plans and reads the whole memory back; the mirror then holds what the line replied.
#include "panelMirror.h"
#include "untFunc.h"
#include "untLink.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QList>
#include <array>
#include <cstdint>
#include <cstdlib>

using namespace kliro;

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

bool isMark(char c)
{
    return c == ReadReplyMark || c == WriteEchoMark;
}

// The characters the receiver can take: hex digits in either case and the two reply markers.
// A table made once, since every character of every input is looked up in it.
bool isAccepted(char c)
{
    static const std::array<bool, 256> accepted = [] {
        std::array<bool, 256> made{};
        for (const char taken : QByteArrayView("0123456789ABCDEFabcdef"))
            made[quint8(taken)] = true;
        made[quint8(ReadReplyMark)] = made[quint8(WriteEchoMark)] = true;
        return made;
    }();
    return accepted[quint8(c)];
}

// Every whole reply the line holds, found in one pass over the characters the receiver can
// take (the line without its noise): where a reply can start (at a marker, or at the very
// start, since the receive buffer starts empty and only a marker empties it), the 21
// characters from there, with no marker after the first. The checks below look replies up
// here instead of scanning the line again for each request sent.
class LineReplies
{
public:
    explicit LineReplies(const QByteArray &accepted) : accepted(accepted)
    {
        const QByteArrayView line(this->accepted);
        for (qsizetype i = 0; i + ReplyLength <= line.size(); ++i) {
            if (!isMark(line[i]) && i != 0)
                continue;
            const QByteArrayView frame = line.sliced(i, ReplyLength);
            const QByteArrayView tail = frame.sliced(1);
            if (tail.contains(ReadReplyMark) || tail.contains(WriteEchoMark))
                continue;
            bool ok = false;
            const int address = frame.sliced(1, 4).toInt(&ok, 16);
            if (ok)
                frames.append({address, frame});
        }
    }

    // Does the line hold a reply whose address is `address`, hex digits in either case, and,
    // when given, whose data equal `bytes`?
    bool holdsReply(int address, const quint8 *bytes) const
    {
        for (const Frame &found : frames) {
            if (found.address != address)
                continue;
            bool same = true;
            for (int j = 0; j < BlockSize && same && bytes; ++j) {
                bool ok = false;
                same = found.text.sliced(5 + 2 * j, 2).toUInt(&ok, 16) == bytes[j] && ok;
            }
            if (same)
                return true;
        }
        return false;
    }

    // Does the line hold a write echo that repeats `request` exactly after its marker?
    bool holdsEcho(const QByteArray &request) const
    {
        const QByteArrayView tail = QByteArrayView(request).sliced(1);
        for (const Frame &found : frames)
            if (found.text.sliced(1) == tail)
                return true;
        return false;
    }

private:
    struct Frame
    {
        int address;
        QByteArrayView text; // into `accepted`
    };
    const QByteArray accepted;
    QList<Frame> frames;
};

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

// What a write's blocks must be: every request is the planned block at its address, the
// blocks in the plan's order; after the last echo the whole memory is read back, from 0. Each
// request after the first follows an echo (or, read back, a reply) of the one before it.
void checkWriteRequests(const QList<QByteArray> &sent, const QList<int> &blocks,
                        const ImageBytes &planned, const LineReplies &replies)
{
    qsizetype writes = 0;
    while (writes < sent.size() && sent[writes][0] == WriteRequestMark)
        ++writes;
    const qsizetype readBacks = sent.size() - writes;
    require(writes <= blocks.size() && readBacks <= PanelMemorySize / BlockSize);
    require(readBacks == 0 || writes == blocks.size()); // read back only once all went out
    for (qsizetype i = 0; i < writes; ++i) {
        require(sent[i] == WriteRequest(planned, blocks[i]));
        require(i == 0 || replies.holdsEcho(sent[i - 1]));
    }
    for (qsizetype i = 0; i < readBacks; ++i) {
        require(sent[writes + i] == ReadRequest(int(i) * BlockSize));
        require(i == 0 ? replies.holdsEcho(sent[writes - 1])
                       : replies.holdsReply(int(i - 1) * BlockSize, nullptr));
    }
}

// What the mirror may hold after a write: once the read-back has ended, every block as the
// line replied for it; before, each block written as the echoes confirmed it or as it was, and
// every other byte as it was. The blocks of a page need not start at a multiple of 8.
void checkWriteMirror(const DeviceLink &link, const QList<int> &blocks, const ImageBytes &before,
                      const ImageBytes &planned, const LineReplies &replies, bool readBackEnded)
{
    const ImageBytes &mirror = link.mirror().bytes();
    if (readBackEnded) {
        for (int address = 0; address < PanelMemorySize; address += BlockSize)
            require(replies.holdsReply(address, &mirror[address]));
        return;
    }
    ImageBytes outside = mirror;
    for (const int block : blocks) {
        const int end = std::min(block + BlockSize, PanelMemorySize);
        const auto holds = [&](const ImageBytes &bytes) {
            return std::equal(bytes.begin() + block, bytes.begin() + end, mirror.begin() + block);
        };
        require(holds(planned) || holds(before));
        std::copy(before.begin() + block, before.begin() + end, outside.begin() + block);
    }
    require(std::equal(before.begin(), before.begin() + PanelMemorySize, outside.begin()));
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
    const PageId page = PageId(1 + input[1] % 5);

    SharedData data = startingData();
    QStringList errors;
    data.errorSink = [&errors](ErrorKind, const QString &text) { errors << text; };

    QBuffer line;
    line.open(QIODevice::ReadWrite);
    QList<QByteArray> sent;
    DeviceLink link(data);
    link.setDevice(&line);
    // Every write saves a backup first: here in memory, where it is checked, instead of a file
    // written and pruned for every input (the tests cover the files).
    QList<ImageBytes> backups;
    link.setBackupSaver([&backups, &sent](const ImageBytes &panel, QString *) {
        for (const QByteArray &frame : sent) // before the first block
            require(frame.front() == ReadRequestMark);
        backups << panel;
        return std::optional<QString>(QStringLiteral("backup"));
    });
    // Writes go to a panel the link knows, which the pages show already: as after a read,
    // without the 42 replies of one for every input.
    if (mode >= 2)
        require(link.setPanelKnown(data.SettingsImage));
    const ImageBytes panelBefore = link.mirror().bytes();
    QObject::connect(&link, &DeviceLink::frameSent,
                     [&sent](const QByteArray &frame) { sent << frame; });
    bool readDone = false;
    QObject::connect(&link, &DeviceLink::readCompleted, [&readDone] { readDone = true; });
    bool readBackEnded = false;
    QObject::connect(&link, &DeviceLink::writeCompleted,
                     [&readBackEnded] { readBackEnded = true; });
    QObject::connect(&link, &DeviceLink::transferStopped,
                     [&readBackEnded](const TransferStop &stop) {
                         readBackEnded = readBackEnded || stop.verification;
                     });

    switch (mode) {
    case 1:
        require(link.read());
        break;
    case 2:
        require(link.writePage(page));
        break;
    case 3:
        require(link.writeAll());
        break;
    default:
        break;
    }
    if (mode >= 2) {
        // The write's own read of the panel, answered as the panel known: nothing differs, so
        // the first block goes out. The input is the line from there on.
        for (int address = 0; address < PanelMemorySize; address += BlockSize) {
            QByteArray reply = QByteArray(1, ReadReplyMark) +
                               QByteArray::number(address, 16).rightJustified(4, '0').toUpper();
            for (int j = 0; j < BlockSize; ++j)
                reply += HexText(panelBefore[address + j]);
            link.receiveChars(reply);
        }
        require(sent.size() == PanelMemorySize / BlockSize + 1);
        for (qsizetype i = 0; i + 1 < sent.size(); ++i)
            require(sent[i] == ReadRequest(int(i) * BlockSize));
        sent.remove(0, sent.size() - 1);
    }
    const ImageBytes atStart = data.SettingsImage;
    const qsizetype requestsAtStart = sent.size();
    // What a write sends, planned before the line moves the mirror; a read has no use for it.
    ImageBytes planned{};
    if (mode == 2)
        planned =
            PlannedWrite(link.mirror().bytes(), data.SettingsImage, CatalogEntry(page).writeRanges);
    else if (mode == 3)
        planned = PlannedWriteAll(link.mirror().bytes(), data.SettingsImage);

    // The rest of the input is the line: a length byte, then that many characters, and so on.
    QByteArray accepted;
    accepted.reserve(qsizetype(size));
    for (size_t at = 2; at < size;) {
        const size_t length = std::min<size_t>(1 + input[at] % 32, size - at - 1);
        const QByteArrayView chunk(reinterpret_cast<const char *>(input) + at + 1,
                                   qsizetype(length));
        for (const char c : chunk)
            if (isAccepted(c))
                accepted += c;
        link.receiveChars(chunk);
        at += 1 + length;
    }
    const LineReplies replies(accepted);

    if (mode == 0) {
        require(sent.isEmpty());
        require(data.SettingsImage == atStart);
        require(errors.isEmpty());
        return 0;
    }

    if (mode == 1) {
        // Each request after the first follows a reply that matched the one before it.
        for (qsizetype i = 1; i < sent.size(); ++i) {
            const int previousAddress = sent[i - 1].mid(1, 4).toInt(nullptr, 16);
            require(sent[i] == ReadRequest(previousAddress + BlockSize));
            require(replies.holdsReply(previousAddress, nullptr));
        }
        require(requestsAtStart == 1 && sent.first() == ReadRequest(0));
        if (!readDone) {
            require(data.SettingsImage == atStart); // a read reaches the image only whole
        } else {
            require(sent.size() == 42);
            require(data.SettingsImage[336] == atStart[336]);
            for (int address = 0; address < PanelMemorySize; address += BlockSize)
                require(replies.holdsReply(address, &data.SettingsImage[address]));
        }
        return 0;
    }

    require(data.SettingsImage == atStart); // a write only sends
    require(backups.size() == 1 && backups.first() == panelBefore);
    const QList<int> blocks = BlockAddresses(
        mode == 2 ? PageWriteRanges(CatalogEntry(page).writeRanges) : WriteAllRanges());
    checkWriteRequests(sent, blocks, planned, replies);
    checkWriteMirror(link, blocks, panelBefore, planned, replies, readBackEnded);
    return 0;
}
