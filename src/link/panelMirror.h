// The panel mirror: what the panel is known to hold, and the writes planned against it. A
// write sends only what it means to change; every other byte a block carries goes back as the
// panel already holds it, and a page write keeps the panel's checksum byte true.
#pragma once

#include "pageCatalog.h"
#include "shownChanges.h"
#include "untData.h"

#include <QList>
#include <optional>

namespace kliro {

// The lasting warning about a panel that does not add up, wherever it is shown: the main window,
// the comparison with the panel, kliro-tool diff, the report.
QString PartlyWrittenText(); // "Прибор записан не полностью: контрольная сумма неверна"

// Bytes 0..333 of `bytes` sum to its byte 334.
bool ChecksumHolds(const ImageBytes &bytes);

// The block that carries bytes 328..335: the last settings, the checksum (334) and byte 335.
inline constexpr int ChecksumBlockAddress = 328;

class PanelMirror
{
public:
    enum class State
    {
        Unknown,     // never read, or the port was closed, lost or changed since
        Known,       // every byte as the panel holds it
        Unconfirmed, // a write stopped with a block whose fate is unknown: the bytes are the
                     // best guess (that block as before), a write reads the panel first
    };

    State state() const { return current; }
    // The panel does not add up: as last known, its bytes 0..333 do not sum to its byte 334
    // (a write that stopped half-way, or a read that found the sum wrong), or a write stopped
    // with a block in doubt that leaves it so, landed or not. Kept when the panel is forgotten
    // (a line lost in the middle of a write leaves the panel as it was left): only a complete
    // read or write says anew.
    bool partlyWritten() const { return inconsistent; }
    bool isKnown() const { return current == State::Known; }
    bool hasBytes() const { return current != State::Unknown; }
    // Bytes 0..335 as the panel holds them; meaningless while the state is Unknown.
    const ImageBytes &bytes() const { return memory; }
    // While Unconfirmed: the address of the block whose fate is unknown (its bytes are a guess).
    int blockInDoubt() const { return current == State::Unconfirmed ? doubt : -1; }

    // A complete read: bytes 0..335 of `read`.
    void setRead(const ImageBytes &read);
    // The panel's echo confirmed the block at `address` as `sent` holds it.
    void confirmBlock(const ImageBytes &sent, int address);
    // A write ended before its last echo: the block at `address` of `sent` may or may not have
    // landed; where its echo differed (`contentUnknown`), what the panel holds there is anyone's
    // guess.
    void unconfirm(const ImageBytes &sent, int address, bool contentUnknown);
    void forget();

private:
    ImageBytes memory{};
    State current = State::Unknown;
    int doubt = -1;
    bool inconsistent = false;
};

// The addresses of the blocks that move the ranges, in order: the 8-byte blocks a range
// touches, from `first` in steps of 8 for as long as the block starts at or before `last`, so
// a one-byte range moves its block and the last byte of a range is always carried.
QList<int> BlockAddresses(const QList<AddressRange> &ranges);

// What "Записать" on a page sends: the page's ranges, then the checksum's block unless one of
// them already moves it.
QList<AddressRange> PageWriteRanges(const QList<AddressRange> &pageRanges);

// The panel as a write of `ranges` (a page's, for "Записать") leaves it: `panel` with the
// ranges taken from `image`, and byte 334 the checksum of the result's bytes 0..333. Every
// block is sent from this, so the bytes a block carries beyond the ranges go back as the panel
// holds them, and the next read finds the sum true.
ImageBytes PlannedWrite(const ImageBytes &panel, const ImageBytes &image,
                        const QList<AddressRange> &ranges);

// Bytes that more than one page's write carries, or that no page owns, bit by bit: a page's
// write takes `bits` of these bytes from the shown settings when `page` is the page written,
// and every other bit of them as the panel holds it. So "Записать" on "Реле" changes the
// relays' bits of the loop bytes and never the loops' modes, and the reverse; byte 151, which
// travels with "БСПК" and belongs to nobody, goes back as the panel holds it.
struct SharedByteBits
{
    AddressRange bytes;
    PageId page;
    quint8 bits = 0;
};
const QList<SharedByteBits> &SharedBytesByPage();

// The panel as "Записать" on `page` leaves it: PlannedWrite of the page's ranges, with the
// shared bytes taken bit by bit as SharedBytesByPage says.
ImageBytes PlannedPageWrite(const ImageBytes &panel, const ImageBytes &image, PageId page);

// The panel as "Записать все" leaves it: `panel` with its ranges taken from `image`, byte 334
// the checksum of the result's bytes 0..333 (the bytes no write sends, the norm currents and
// the users, are the panel's, whatever a loaded file says), and byte 335, which no page and no
// file knows, as the panel holds it.
ImageBytes PlannedWriteAll(const ImageBytes &panel, const ImageBytes &image);

// The cells of `page` that "Записать" there would change on a panel holding `panel`, whose
// settings as the pages show them are `panelSettings`: the shown settings encoded and planned
// as that write plans them (PlannedPageWrite), shown again and compared with the panel's. Cells no
// write sends (the loops' norm currents) never count, however they differ.
// The addresses of 0..335 that a write leaves as the panel holds them, and whose difference
// between the panel last read and the panel found on the line before the write means that the
// write was planned for another panel (or one changed at its keypad since): for "Записать" on
// `page`, every byte outside the blocks it sends; for "Записать все" (no page; also a backup
// written back), the bytes outside its ranges, the bytes inside them that no page writes, and
// byte 335. Byte 334, the checksum, is never compared: a write sets it anew.
QList<int> BytesKeptByWrite(std::optional<PageId> page);

// Where `found` (the panel on the line) differs from `known` (the panel as last read) in
// `kept`, skipping the block at `doubtfulBlock` (a write that stopped there may or may not have
// changed it; -1: none).
QList<int> ChangedKeptBytes(const ImageBytes &known, const ImageBytes &found,
                            const QList<int> &kept, int doubtfulBlock);

// The message of a write stopped by ChangedKeptBytes: "Прибор на линии не совпадает с
// считанным: …", the differing settings in the pages' words (passwords masked, and bytes the
// pages do not show by their addresses), both fingerprints.
QString PanelChangedText(const ImageBytes &known, const ImageBytes &found,
                         const QList<int> &changed);

QList<CellAt> PageWriteChanges(const SharedData &shown, const ImageBytes &panel,
                               const SharedData &panelSettings, PageId page);

} // namespace kliro
