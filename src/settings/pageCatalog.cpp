#include "pageCatalog.h"

#include "untFunc.h"

namespace kliro {

namespace {

// The adapters from the whole state to the page modules, which know only their parts: a codec
// gets the image and its page's working copy, and the binding tables where the page keeps
// bindings; the items in words get the page's working copy, and the view's choices where the
// page's words depend on them.
template <auto Copy, auto Codec> void withPage(SharedData &data)
{
    Codec(data.SettingsImage, data.copies.*Copy);
}
template <auto Copy, auto Codec> void withPageAndBindings(SharedData &data)
{
    Codec(data.SettingsImage, data.copies.*Copy, data.bindings);
}
template <auto Copy, auto Items>
QList<ShownItem> itemsOf(const SharedData &data, const ShownOptions &options)
{
    if constexpr (requires { Items(data.copies.*Copy, options); })
        return Items(data.copies.*Copy, options);
    else
        return Items(data.copies.*Copy);
}
// The check lines get the page's working copies before and after, and the binding tables (and
// the image) after the change where the page's words name what an item is bound to.
template <auto Copy, auto Checks>
QStringList checksOf(const SharedData &before, const SharedData &after)
{
    return Checks(before.copies.*Copy, after.copies.*Copy);
}
template <auto Copy, auto Checks>
QStringList checksWithBindingsOf(const SharedData &before, const SharedData &after)
{
    return Checks(before.copies.*Copy, after.copies.*Copy, after.bindings);
}
template <auto Copy, auto Checks>
QStringList checksWithImageOf(const SharedData &before, const SharedData &after)
{
    return Checks(before.copies.*Copy, after.copies.*Copy, after.SettingsImage, after.bindings);
}

// Taking back gets the page's working copies, and the image and the binding tables of both
// sides where the page's pickers keep their rows there.
template <auto Copy, auto Take>
bool takeFrom(SharedData &shown, const SharedData &source, int item, const QList<int> &cells)
{
    return Take(shown.copies.*Copy, source.copies.*Copy, item, cells);
}
template <auto Copy, auto Take>
bool takeWithBindingsFrom(SharedData &shown, const SharedData &source, int item,
                          const QList<int> &cells)
{
    return Take(shown.copies.*Copy, shown.SettingsImage, shown.bindings, source.copies.*Copy,
                source.SettingsImage, source.bindings, item, cells);
}

using C = WorkingCopies;

const PageCodec codecs[] = {
    // In the panel software's order: loops, relays, outputs, switches, communicator,
    // access levels, users, phones.
    {PageId::Loops, withPage<&C::loops, DecodeLoops>, withPage<&C::loops, EncodeLoops>},
    {PageId::Relays, withPageAndBindings<&C::relays, DecodeRelays>,
     withPageAndBindings<&C::relays, EncodeRelays>},
    {PageId::Outputs, withPage<&C::outputs, DecodeOutputs>, withPage<&C::outputs, EncodeOutputs>},
    {PageId::Switches, withPageAndBindings<&C::switches, DecodeSwitches>,
     withPageAndBindings<&C::switches, EncodeSwitches>},
    {PageId::Communicator, withPage<&C::communicator, DecodeCommunicator>,
     withPage<&C::communicator, EncodeCommunicator>},
    {PageId::Users, withPage<&C::users, DecodeAccessLevels>, nullptr},
    {PageId::Users, withPage<&C::users, DecodeUsers>, nullptr},
    {PageId::Communicator, withPage<&C::communicator, DecodePhones>,
     withPage<&C::communicator, EncodePhones>},
};

} // namespace

std::span<const PageCodec> PageCodecs()
{
    return codecs;
}

const QList<PageEntry> &PageCatalog()
{
    static const QList<PageEntry> pages = {
        {PageId::Provenance, QStringLiteral(u"Прошивка"), {}, nullptr, QString(), nullptr},
        {PageId::Outputs,
         OutputsTabCaption(),
         {OutputsWriteRange},
         itemsOf<&C::outputs, OutputsShownItems>,
         OutputsColumnCaptions().value(0),
         checksOf<&C::outputs, OutputsChangeChecks>,
         takeFrom<&C::outputs, OutputsTakeCells>},
        {PageId::Loops,
         LoopsTabCaption(),
         {LoopsWriteRange},
         itemsOf<&C::loops, LoopsShownItems>,
         LoopsColumnCaptions().value(0),
         checksOf<&C::loops, LoopsChangeChecks>,
         takeFrom<&C::loops, LoopsTakeCells>,
         LoopsTakableCell},
        {PageId::Relays,
         RelayTabCaption(),
         {RelayLoopBitsRange, RelaySettingsRange},
         itemsOf<&C::relays, RelaysShownItems>,
         RelayColumnCaptions().value(0),
         checksWithBindingsOf<&C::relays, RelaysChangeChecks>,
         takeWithBindingsFrom<&C::relays, RelaysTakeCells>},
        {PageId::Switches,
         SwitchesTabCaption(),
         {SwitchSettingsRange, SwitchBindingsRange},
         itemsOf<&C::switches, SwitchesShownItems>,
         SwitchesColumnCaptions().value(0),
         checksWithImageOf<&C::switches, SwitchesChangeChecks>,
         takeWithBindingsFrom<&C::switches, SwitchesTakeCells>},
        // The communicator's rows and phone fields stand without a caption over them.
        {PageId::Communicator,
         CommunicatorTabCaption(),
         {CommunicatorWriteRange},
         itemsOf<&C::communicator, CommunicatorShownItems>,
         QString(),
         checksOf<&C::communicator, CommunicatorChangeChecks>,
         takeFrom<&C::communicator, CommunicatorTakeCells>},
        {PageId::Users,
         UsersTabCaption(),
         {},
         itemsOf<&C::users, UsersShownItems>,
         UsersColumnCaptions().value(0),
         checksOf<&C::users, UsersChangeChecks>},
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

void EncodeAll(SharedData &data)
{
    for (const PageCodec &codec : PageCodecs())
        if (codec.encode)
            codec.encode(data);
}

void DecodeAll(SharedData &data)
{
    for (const PageCodec &codec : PageCodecs())
        if (codec.decode)
            codec.decode(data);
    const ImageBytes &image = data.SettingsImage;
    if (ImageChecksum(image, 0, LastSettingsAddress) != image[ChecksumAddress])
        data.reportError(ErrorKind::ChecksumMismatch, ChecksumMismatchText());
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
