#include "panelMirror.h"

#include "protocol.h"
#include "untFunc.h"

#include <algorithm>

namespace kliro {

void PanelMirror::setRead(const ImageBytes &read)
{
    std::copy(read.begin(), read.begin() + PanelMemorySize, memory.begin());
    current = State::Known;
}

void PanelMirror::confirmBlock(const ImageBytes &sent, int address)
{
    if (current == State::Unknown || address < 0 || address >= PanelMemorySize)
        return;
    const int end = std::min(address + BlockSize, PanelMemorySize);
    std::copy(sent.begin() + address, sent.begin() + end, memory.begin() + address);
}

void PanelMirror::unconfirm()
{
    if (current == State::Known)
        current = State::Unconfirmed;
}

void PanelMirror::forget()
{
    current = State::Unknown;
}

QList<int> BlockAddresses(const QList<AddressRange> &ranges)
{
    QList<int> blocks;
    for (const AddressRange &range : ranges)
        for (int block = range.first; block < range.last; block += BlockSize)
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

ImageBytes PlannedWriteAll(const ImageBytes &panel, const ImageBytes &image)
{
    return PlannedWrite(panel, image, WriteAllRanges());
}

QList<CellAt> PageWriteChanges(const SharedData &shown, const ImageBytes &panel,
                               const SharedData &panelSettings, PageId page)
{
    const QList<AddressRange> &ranges = CatalogEntry(page).writeRanges;
    if (ranges.isEmpty())
        return {};
    SharedData written = shown;
    written.errorSink = {};
    EncodePage(written, page);
    const auto after = DecodedSettings(PlannedWrite(panel, written.SettingsImage, ranges));
    return DifferingCells(*after, panelSettings, page);
}

} // namespace kliro
