/*
 * Tracks the bytes a panel is known to hold and plans writes on top of them. A complete read fills
 * the mirror; during a write each echoed block is copied in, and a block without a good echo puts
 * the mirror in doubt until the next read. The planning functions start from the panel's bytes,
 * lay the chosen ranges of the shown image over them and compute the checksum last. Before a
 * write, the bytes it would leave alone can be compared with a fresh read, and a difference is put
 * into words for the user.
 */
#include "panelMirror.h"

#include "fingerprint.h"
#include "protocol.h"
#include "untFunc.h"

#include <QStringList>
#include <algorithm>
#include <array>

namespace kliro {

QString PartlyWrittenText()
{
    return QStringLiteral(u"Прибор записан не полностью: контрольная сумма неверна");
}

bool ChecksumHolds(const ImageBytes &bytes)
{
    return ImageChecksum(bytes, 0, LastSettingsAddress) == bytes[ChecksumAddress];
}

// This is the one way to Known. An old block in doubt needs no reset, because blockInDoubt()
// reports it only while the state is Unconfirmed.
void PanelMirror::setRead(const ImageBytes &read)
{
    std::copy(read.begin(), read.begin() + PanelMemorySize, memory.begin());
    current = State::Known;
    inconsistent = !ChecksumHolds(memory);
}

// The state is not raised here: after a write that stopped, confirmed blocks leave it Unconfirmed
// until a full read. The sum is checked after every block, so partlyWritten() can be true in the
// middle of a sound write, until the checksum's block is confirmed.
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
    // The mirror keeps the old bytes, and the block is laid only over a copy. The panel counts as
    // consistent only if the sum holds both ways. If just the checksum's block is in doubt, the
    // copy adds up but the mirror may not, so the warning stays.
    doubt = address;
    ImageBytes landed = memory;
    const int end = std::min(address + BlockSize, PanelMemorySize);
    std::copy(sent.begin() + address, sent.begin() + end, landed.begin() + address);
    inconsistent = contentUnknown || !ChecksumHolds(memory) || !ChecksumHolds(landed);
}

// Only the state changes. The bytes stay, because an unconfirm() that comes after this still works
// out the sum from them.
void PanelMirror::forget()
{
    current = State::Unknown;
}

// Blocks are counted from each range's own start, not from multiples of 8: 0..8 gives 0 and 8,
// 328..333 gives 328 alone. Ranges that overlap can give the same block twice.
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
    // The test looks at block addresses, not range starts: a range 320..333 already moves block
    // 328 as its second step.
    if (!BlockAddresses(ranges).contains(ChecksumBlockAddress))
        ranges.append({ChecksumBlockAddress, LastSettingsAddress});
    return ranges;
}

ImageBytes PlannedWrite(const ImageBytes &panel, const ImageBytes &image,
                        const QList<AddressRange> &ranges)
{
    ImageBytes planned = panel;
    // Ranges are cut to 0..333, so a checksum byte carried by `image` is never taken over. The sum
    // comes after the loop because it covers the bytes just replaced.
    for (const AddressRange &range : ranges)
        for (int address = std::max(range.first, 0);
             address <= range.last && address <= LastSettingsAddress; ++address)
            planned[address] = image[address];
    planned[ChecksumAddress] = ImageChecksum(planned, 0, LastSettingsAddress);
    return planned;
}

// For the loop bytes the two masks complete each other: 0xC3 and 0x3C share no bit and together
// make 0xFF, so each bit has one owner. A mask of 0x00 still marks its byte as shared, which is
// what keeps the byte from being taken whole.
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
            // With image 0xFF, panel 0x00 and the mask 0x3C the result is 0x3C: own bits from the
            // image, the others from the panel. With no own bits the panel's byte returns
            // unchanged.
            if (shared)
                planned[address] = quint8((image[address] & own) | (panel[address] & ~own));
        }
    // PlannedWrite summed the shared bytes as taken whole from the image, so the sum is computed
    // again.
    planned[ChecksumAddress] = ImageChecksum(planned, 0, LastSettingsAddress);
    return planned;
}

ImageBytes PlannedWriteAll(const ImageBytes &panel, const ImageBytes &image)
{
    return PlannedWrite(panel, image, WriteAllRanges());
}

QList<int> BytesKeptByWrite(std::optional<PageId> page)
{
    std::array<bool, PanelMemorySize> sent{};
    const auto mark = [&sent](int first, int last) {
        for (int address = std::max(first, 0); address <= last && address < PanelMemorySize;
             ++address)
            sent[size_t(address)] = true;
    };
    // A page write always moves block 328, which marks 328..335 as sent, so byte 335 is compared
    // only for a write of everything.
    if (page) {
        // A block goes out whole: the bytes it carries beyond the page go back as the panel
        // holds them now, so they change nothing there whatever they are.
        for (const int block : BlockAddresses(PageWriteRanges(CatalogEntry(*page).writeRanges)))
            mark(block, block + BlockSize - 1);
    } else {
        // Inside its ranges, "Записать все" takes from the shown settings only what some page
        // writes: a byte no page owns (byte 151) is the panel's.
        for (const PageEntry &entry : PageCatalog())
            for (const AddressRange &range : entry.writeRanges)
                mark(range.first, range.last);
        // A shared byte stays marked if at least one page owns a bit of it; one whose masks are
        // all 0 goes back among the kept bytes.
        for (int address = 0; address < PanelMemorySize; ++address) {
            bool shared = false;
            quint8 owned = 0;
            for (const SharedByteBits &bits : SharedBytesByPage())
                if (bits.bytes.contains(address)) {
                    shared = true;
                    owned |= bits.bits;
                }
            if (shared && owned == 0)
                sent[size_t(address)] = false;
        }
    }
    sent[ChecksumAddress] = true;
    QList<int> kept;
    for (int address = 0; address < PanelMemorySize; ++address)
        if (!sent[size_t(address)])
            kept << address;
    return kept;
}

QList<int> ChangedKeptBytes(const ImageBytes &known, const ImageBytes &found,
                            const QList<int> &kept, int doubtfulBlock)
{
    QList<int> changed;
    for (const int address : kept) {
        // The check for 0 or above matters: without it, -1 would pass as a block and hide
        // addresses 0..6.
        const bool inDoubt =
            doubtfulBlock >= 0 && address >= doubtfulBlock && address < doubtfulBlock + BlockSize;
        if (!inDoubt && known[address] != found[address])
            changed << address;
    }
    return changed;
}

QString PanelChangedText(const ImageBytes &known, const ImageBytes &found,
                         const QList<int> &changed)
{
    // Only what the write would have kept is told: the panel found, with every other byte as
    // the panel read, shown in the pages' words against the panel read.
    ImageBytes differing = known;
    for (const int address : changed)
        differing[address] = found[address];
    const auto before = DecodedSettings(known);
    const auto after = DecodedSettings(differing);
    QStringList lines{QStringLiteral(u"Прибор на линии не совпадает с считанным: запись не начата, "
                                     u"в прибор ничего не записано.")};
    const QList<ShownDifference> words = ShownDifferences(*before, *after);
    // A long list is cut: 15 differences give 12 lines and a line for the remaining 3.
    constexpr int ShownLines = 12;
    for (qsizetype i = 0; i < words.size() && i < ShownLines; ++i) {
        const ShownDifference &word = words[i];
        const QString where = QStringList{word.itemTitle, word.caption}.join(u' ').trimmed();
        lines << QStringLiteral(u"• «%1» %2 считано %3, в приборе %4")
                     .arg(CatalogEntry(word.page).caption, where, word.first, word.second);
    }
    if (words.size() > ShownLines)
        lines << QStringLiteral(u"• и ещё %1").arg(words.size() - ShownLines);
    // The bytes differ but decode to the same shown settings, so their addresses are all there is
    // to tell.
    if (words.isEmpty()) {
        QStringList bytes;
        for (const int address : changed)
            bytes << QString::number(address);
        lines << QStringLiteral(u"• байты %1 (их нет на страницах)").arg(bytes.join(u", "));
    }
    // The prints are taken from the two full images, not from `differing`, so they also reflect
    // changes in bytes the write would replace.
    const QString knownPrint = ImageFingerprint(known);
    const QString foundPrint = ImageFingerprint(found);
    // The fingerprint covers what "Записать все" sends: the norm currents and the users are not
    // in it.
    lines << QStringLiteral(u"Отпечаток считанного прибора: %1; прибора на линии: %2%3.")
                 .arg(knownPrint, foundPrint,
                      knownPrint == foundPrint
                          ? QStringLiteral(u" (совпадают: отличаются настройки вне отпечатка)")
                          : QString())
          << QStringLiteral(
                 u"К порту подключён другой прибор, или настройки прибора изменены с его "
                 u"клавиатуры.");
    return lines.join(u'\n');
}

// The shown settings are encoded, planned and decoded again, so the comparison is between values
// as the panel would store them. The work is done on a copy, with its error sink cleared, so
// `shown` keeps its image and its sink.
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
