#include "panelMirror.h"

#include "protocol.h"
#include "untFunc.h"

#include <algorithm>

namespace kliro {

QString PartlyWrittenText()
{
    return QStringLiteral(u"Прибор записан не полностью: контрольная сумма неверна");
}

bool ChecksumHolds(const ImageBytes &bytes)
{
    return ImageChecksum(bytes, 0, LastSettingsAddress) == bytes[ChecksumAddress];
}

void PanelMirror::setRead(const ImageBytes &read)
{
    std::copy(read.begin(), read.begin() + PanelMemorySize, memory.begin());
    current = State::Known;
    inconsistent = !ChecksumHolds(memory);
}

void PanelMirror::confirmBlock(const ImageBytes &sent, int address)
{
    if (current == State::Unknown || address < 0 || address >= PanelMemorySize)
        return;
    const int end = std::min(address + BlockSize, PanelMemorySize);
    std::copy(sent.begin() + address, sent.begin() + end, memory.begin() + address);
    inconsistent = !ChecksumHolds(memory);
}

void PanelMirror::unconfirm(const ImageBytes &sent, int address, bool contentUnknown)
{
    // Forgotten in the middle of a write (the line lost), the bytes are still the panel as last
    // known, and what it was left holding is still worth saying.
    if (current == State::Known)
        current = State::Unconfirmed;
    if (address < 0 || address >= PanelMemorySize)
        return;
    ImageBytes landed = memory;
    const int end = std::min(address + BlockSize, PanelMemorySize);
    std::copy(sent.begin() + address, sent.begin() + end, landed.begin() + address);
    inconsistent = contentUnknown || !ChecksumHolds(memory) || !ChecksumHolds(landed);
}

void PanelMirror::forget()
{
    current = State::Unknown;
}

QList<int> BlockAddresses(const QList<AddressRange> &ranges)
{
    QList<int> blocks;
    for (const AddressRange &range : ranges)
        for (int block = range.first; block <= range.last; block += BlockSize)
            blocks << block;
    return blocks;
}

QList<AddressRange> PageWriteRanges(const QList<AddressRange> &pageRanges)
{
    QList<AddressRange> ranges = pageRanges;
    if (!BlockAddresses(ranges).contains(ChecksumBlockAddress))
        ranges.append({ChecksumBlockAddress, LastSettingsAddress});
    return ranges;
}

ImageBytes PlannedWrite(const ImageBytes &panel, const ImageBytes &image,
                        const QList<AddressRange> &ranges)
{
    ImageBytes planned = panel;
    for (const AddressRange &range : ranges)
        for (int address = std::max(range.first, 0);
             address <= range.last && address <= LastSettingsAddress; ++address)
            planned[address] = image[address];
    planned[ChecksumAddress] = ImageChecksum(planned, 0, LastSettingsAddress);
    return planned;
}

const QList<SharedByteBits> &SharedBytesByPage()
{
    static const QList<SharedByteBits> bytes = {
        // The loop bytes: switched on, bit 1 and the type for the loops; the four relay
        // bindings in bits 2..5.
        {RelayLoopBitsRange, PageId::Loops, 0xC3},
        {RelayLoopBitsRange, PageId::Relays, 0x3C},
        {{CommunicatorUnusedAddress, CommunicatorUnusedAddress}, PageId::Communicator, 0x00},
    };
    return bytes;
}

ImageBytes PlannedPageWrite(const ImageBytes &panel, const ImageBytes &image, PageId page)
{
    const QList<AddressRange> &ranges = CatalogEntry(page).writeRanges;
    ImageBytes planned = PlannedWrite(panel, image, ranges);
    for (const AddressRange &range : ranges)
        for (int address = std::max(range.first, 0);
             address <= range.last && address <= LastSettingsAddress; ++address) {
            bool shared = false;
            quint8 own = 0;
            for (const SharedByteBits &bits : SharedBytesByPage())
                if (bits.bytes.contains(address)) {
                    shared = true;
                    if (bits.page == page)
                        own |= bits.bits;
                }
            if (shared)
                planned[address] = quint8((image[address] & own) | (panel[address] & ~own));
        }
    planned[ChecksumAddress] = ImageChecksum(planned, 0, LastSettingsAddress);
    return planned;
}

ImageBytes PlannedWriteAll(const ImageBytes &panel, const ImageBytes &image)
{
    return PlannedWrite(panel, image, WriteAllRanges());
}

QList<CellAt> PageWriteChanges(const SharedData &shown, const ImageBytes &panel,
                               const SharedData &panelSettings, PageId page)
{
    if (CatalogEntry(page).writeRanges.isEmpty())
        return {};
    SharedData written = shown;
    written.errorSink = {};
    EncodePage(written, page);
    const auto after = DecodedSettings(PlannedPageWrite(panel, written.SettingsImage, page));
    return DifferingCells(*after, panelSettings, page);
}

} // namespace kliro
