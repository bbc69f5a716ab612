// The pages of the main window, one entry each: tab caption, codecs, what "Записать" sends
// and how the page's items read in words. The link's write plans, the main window's tabs and
// buttons, kliro-tool and the tests read this table instead of repeating page facts.
#pragma once

#include "untData.h"

#include <QList>
#include <optional>
#include <span>

namespace kliro {

// The pages in the order of the main window's tabs, named after their core modules.
enum class PageId
{
    Provenance,   // "Прошивка": where the settings came from
    Outputs,      // "Выходы"
    Loops,        // "Шлейфы"
    Relays,       // "Реле"
    Switches,     // "Ключи"
    Communicator, // "БСПК"
    Users,        // "Пользователи"
};
inline constexpr int PageCount = 7;

// A codec's entry in the table: it picks the page's working copy and the binding tables out of
// the settings and hands them on to the page module's codec, with the image read or written. A
// decoder changes only the settings, an encoder only the image it is given.
using PageDecoder = void (*)(const ImageBytes &, Settings &);
using PageEncoder = void (*)(ImageBytes &, const Settings &);

// A decoder (image into the page's working copy) and its encoder (back again); a page may
// have several, and a decoder may have no encoder.
struct PageCodec
{
    PageId page;
    PageDecoder decode = nullptr;
    PageEncoder encode = nullptr;
};

// Every codec in the order DecodeAll runs them; EncodeAll runs the encoders in the same
// order.
std::span<const PageCodec> PageCodecs();

struct PageEntry
{
    PageId id;
    QString caption; // the tab's
    // What "Записать" sends while the page is shown; none: "Записать" is disabled there.
    QList<AddressRange> writeRanges;
    // The page's items in words, top to bottom, from its working copy as the view's choices
    // show it; none for pages without items.
    QList<ShownItem> (*shownItems)(const SharedData &, const ShownOptions &) = nullptr;
    // The caption over the items' titles ("Шлейфы:"); empty where the page heads none.
    QString itemCaption;
    // What to check on the panel after its settings went from `before` to `after`: the page's
    // own rules, a line per changed item in the words of `after`; none for a page without them.
    QStringList (*changeChecks)(const SharedData &before, const SharedData &after) = nullptr;
    // Takes cells `cells` of item `item` from `source` into `shown` through the page's own
    // rules, as if the technician had chosen each value; returns whether `shown` changed. None
    // for a page that edits nothing.
    bool (*takeCells)(SharedData &shown, const SharedData &source, int item,
                      const QList<int> &cells) = nullptr;
    // Whether a cell of the page can be taken at all; none: every cell of a page with takeCells.
    bool (*takableCell)(int cell) = nullptr;
};

// Every page, in tab order.
const QList<PageEntry> &PageCatalog();
const PageEntry &CatalogEntry(PageId id);

// The settings `image` holds, as the pages show them: every decoder into `settings`, in the
// panel's fixed order; the image is only read.
void DecodeSettings(const ImageBytes &image, Settings &settings);
// The image `settings` make over `image` (the bytes no page owns, and the old bits a codec
// keeps): every encoder, or those of `page`. The checksum byte is left to the callers.
ImageBytes EncodeSettings(const Settings &settings, ImageBytes image,
                          std::optional<PageId> page = std::nullopt);

// The image the shown settings make: `data`'s image (the bytes as last decoded or loaded, and
// those no page owns) with the working copies and the binding tables encoded over it, in the
// panel's fixed order; `data` stays as it is. The checksum byte is left to the callers.
ImageBytes EncodedImage(const SharedData &data);
// The same with the encoders of one page only: what "Записать" there plans its write from.
ImageBytes EncodedPageImage(const SharedData &data, PageId id);

// The shown image made anew from the pages: EncodedPageImage, EncodedImage into data's image.
void EncodePage(SharedData &data, PageId id);
void EncodeAll(SharedData &data);

// Page decoders (image into working copies), then the checksum check, which only reports.
void DecodeAll(SharedData &data);

// What "Записать все" sends: every writable setting and the checksum's block.
const QList<AddressRange> &WriteAllRanges();

// The pages with items, in the order their codecs run: the order kliro-tool lists them.
QList<PageId> ShownPages();

} // namespace kliro
