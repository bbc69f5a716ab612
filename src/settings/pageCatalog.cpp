#include "pageCatalog.h"

#include "untFunc.h"

namespace kliro {

namespace {

// The adapters from the whole state to the page modules, which know only their parts: a codec
// gets the image and its page's working copy, and the binding tables where the page keeps
// bindings; the items in words get the page's working copy, and the view's choices where the
// page's words depend on them.
template <auto Copy, auto Decode> void decoder(const ImageBytes &image, Settings &settings)
{
    if constexpr (requires { Decode(image, settings.*Copy, settings.bindings); })
        Decode(image, settings.*Copy, settings.bindings);
    else
        Decode(image, settings.*Copy);
}
template <auto Copy, auto Encode> void encoder(ImageBytes &image, const Settings &settings)
{
    if constexpr (requires { Encode(image, settings.*Copy, settings.bindings); })
        Encode(image, settings.*Copy, settings.bindings);
    else
        Encode(image, settings.*Copy);
}
template <auto Copy, auto Items>
QList<ShownItem> itemsOf(const SharedData &data, const ShownOptions &options)
{
    if constexpr (requires { Items(data.copies.*Copy, options); })
        return Items(data.copies.*Copy, options);
    else
        return Items(data.copies.*Copy);
}
// The check lines get the page's working copies before and after, and the binding tables after
// the change where the page's words name what an item is bound to.
template <auto Copy, auto Checks>
QStringList checksOf(const SharedData &before, const SharedData &after)
{
    return Checks(before.copies.*Copy, after.copies.*Copy);
}
template <auto Copy, auto Checks>
QStringList checksWithBindingsOf(const SharedData &before, const SharedData &after)
{
    return Checks(before.copies.*Copy, after.copies.*Copy, after.copies.bindings);
}

// Taking back gets the page's working copies, and the binding tables of both sides where the
// page's pickers keep their rows there.
template <auto Copy, auto Take>
bool takeFrom(SharedData &shown, const SharedData &source, int item, const QList<int> &cells)
{
    return Take(shown.copies.*Copy, source.copies.*Copy, item, cells);
}
template <auto Copy, auto Take>
bool takeWithBindingsFrom(SharedData &shown, const SharedData &source, int item,
                          const QList<int> &cells)
{
    return Take(shown.copies.*Copy, shown.copies.bindings, source.copies.*Copy,
                source.copies.bindings, item, cells);
}

using C = Settings;

const PageCodec codecs[] = {
    // In the panel software's order: loops, relays, outputs, switches, communicator,
    // access levels, users, phones.
    {PageId::Loops, decoder<&C::loops, DecodeLoops>, encoder<&C::loops, EncodeLoops>},
    {PageId::Relays, decoder<&C::relays, DecodeRelays>, encoder<&C::relays, EncodeRelays>},
    {PageId::Outputs, decoder<&C::outputs, DecodeOutputs>, encoder<&C::outputs, EncodeOutputs>},
    {PageId::Switches, decoder<&C::switches, DecodeSwitches>,
     encoder<&C::switches, EncodeSwitches>},
    {PageId::Communicator, decoder<&C::communicator, DecodeCommunicator>,
     encoder<&C::communicator, EncodeCommunicator>},
    {PageId::Users, decoder<&C::users, DecodeAccessLevels>, nullptr},
    {PageId::Users, decoder<&C::users, DecodeUsers>, nullptr},
    {PageId::Communicator, decoder<&C::communicator, DecodePhones>,
     encoder<&C::communicator, EncodePhones>},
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
         checksWithBindingsOf<&C::switches, SwitchesChangeChecks>,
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

void DecodeSettings(const ImageBytes &image, Settings &settings)
{
    for (const PageCodec &codec : PageCodecs())
        if (codec.decode)
            codec.decode(image, settings);
}

ImageBytes EncodeSettings(const Settings &settings, ImageBytes image, std::optional<PageId> page)
{
    for (const PageCodec &codec : PageCodecs())
        if (codec.encode && (!page || codec.page == *page))
            codec.encode(image, settings);
    return image;
}

ImageBytes EncodedPageImage(const SharedData &data, PageId id)
{
    return EncodeSettings(data.copies, data.SettingsImage, id);
}

ImageBytes EncodedImage(const SharedData &data)
{
    return EncodeSettings(data.copies, data.SettingsImage);
}

void EncodePage(SharedData &data, PageId id)
{
    data.SettingsImage = EncodedPageImage(data, id);
}

void EncodeAll(SharedData &data)
{
    data.SettingsImage = EncodedImage(data);
}

void DecodeAll(SharedData &data)
{
    DecodeSettings(data.SettingsImage, data.copies);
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
