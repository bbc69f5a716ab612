#include "pageCatalog.h"

#include <array>

namespace kliro {

namespace {

const PageCodec codecs[] = {
    // In the panel software's order: loops, relays, outputs, switches, communicator,
    // access levels, users, phones.
    {PageId::Loops, DecodeLoops, EncodeLoops},
    {PageId::Relays, DecodeRelays, EncodeRelays},
    {PageId::Outputs, DecodeOutputs, EncodeOutputs},
    {PageId::Switches, DecodeSwitches, EncodeSwitches},
    {PageId::Communicator, DecodeCommunicator, EncodeCommunicator},
    {PageId::Users, DecodeAccessLevels, nullptr},
    {PageId::Users, DecodeUsers, nullptr},
    {PageId::Communicator, DecodePhones, EncodePhones},
};

} // namespace

std::span<const PageCodec> PageCodecs()
{
    return codecs;
}

const QList<PageEntry> &PageCatalog()
{
    static const QList<PageEntry> pages = {
        {PageId::Provenance, QStringLiteral(u"Прошивка"), {}, nullptr, QString()},
        {PageId::Outputs,
         OutputsTabCaption(),
         {OutputsWriteRange},
         OutputsShownItems,
         OutputsColumnCaptions().value(0)},
        {PageId::Loops,
         LoopsTabCaption(),
         {LoopsWriteRange},
         LoopsShownItems,
         LoopsColumnCaptions().value(0)},
        {PageId::Relays,
         RelayTabCaption(),
         {RelayLoopBitsRange, RelaySettingsRange},
         RelaysShownItems,
         RelayColumnCaptions().value(0)},
        {PageId::Switches,
         SwitchesTabCaption(),
         {SwitchSettingsRange, SwitchBindingsRange},
         SwitchesShownItems,
         SwitchesColumnCaptions().value(0)},
        // The communicator's rows and phone fields stand without a caption over them.
        {PageId::Communicator,
         CommunicatorTabCaption(),
         {CommunicatorWriteRange},
         CommunicatorShownItems,
         QString()},
        {PageId::Users, UsersTabCaption(), {}, UsersShownItems, UsersColumnCaptions().value(0)},
    };
    return pages;
}

const PageEntry &CatalogEntry(PageId id)
{
    return PageCatalog()[int(id)];
}

void EncodePage(SharedData &data, PageId id)
{
    for (const PageCodec &codec : PageCodecs())
        if (codec.page == id && codec.encode)
            codec.encode(data);
}

const QList<AddressRange> &WriteAllRanges()
{
    // From the loop modes to the last phone byte, then from LoopOrSwitch to the last
    // settings byte, whose block carries the checksum.
    static const QList<AddressRange> ranges = {{LoopModesAddress, CommunicatorWriteRange.last},
                                               {LoopOrSwitchAddress, LastSettingsAddress}};
    return ranges;
}

QList<PageId> ShownPages()
{
    QList<PageId> pages;
    for (const PageCodec &codec : PageCodecs())
        if (!pages.contains(codec.page) && CatalogEntry(codec.page).shownItems)
            pages.append(codec.page);
    return pages;
}

} // namespace kliro
