#include "document.h"

#include "protocol.h"
#include "shownChanges.h"
#include "transferText.h"
#include "untFunc.h"

#include <algorithm>

namespace kliro {

namespace {

// A page's items in words, one line each: what the technician sees there, passwords in the
// open whether the users page shows them or not (showing them changes no setting).
QStringList pageTexts(const SharedData &data, PageId page)
{
    QStringList lines;
    const PageEntry &entry = CatalogEntry(page);
    if (!entry.shownItems)
        return lines;
    for (const ShownItem &item : entry.shownItems(data, {.passwordsShown = true}))
        lines << item.title + u'\t' + item.cells.join(u'\t');
    return lines;
}

} // namespace

void Document::takePanelRead(const ImageBytes &panel)
{
    std::copy(panel.begin(), panel.begin() + PanelMemorySize, data.SettingsImage.begin());
    DecodeAll(data);
    markReadFromPanel();
}

void Document::markReadFromPanel()
{
    data.dataPresent = true;
    data.provenance.fileName = ProvenancePage::unknownText();
    data.provenance.changed = FormatNow();
    data.provenance.description = ReadDescription();
}

const ImageBytes &Document::encodedForWrite(std::optional<PageId> page)
{
    if (page) {
        EncodePage(data, *page);
    } else {
        EncodeAll(data);
        data.SettingsImage[ChecksumAddress] =
            ImageChecksum(data.SettingsImage, 0, LastSettingsAddress);
    }
    return data.SettingsImage;
}

void Document::followPanel(const std::optional<ImageBytes> &panel)
{
    panelBytes = panel;
    if (panel && panel != lastPanelBytes) {
        lastPanelBytes = panel;
        lastPanelDecoded.reset();
    }
}

std::shared_ptr<const SharedData> Document::lastPanelSettings() const
{
    if (!lastPanelBytes)
        return nullptr;
    if (!lastPanelDecoded)
        lastPanelDecoded = DecodedSettings(*lastPanelBytes);
    return lastPanelDecoded;
}

std::shared_ptr<const SharedData> Document::panelSettings() const
{
    // The panel known now is always the one last known.
    return panelBytes ? lastPanelSettings() : nullptr;
}

void Document::settingsFiled()
{
    std::array<QStringList, PageCount> texts;
    for (const PageEntry &entry : PageCatalog())
        texts[size_t(entry.id)] = pageTexts(data, entry.id);
    filedTexts = texts;
    filedDescription = data.provenance.description;
    keptDescription = data.provenance.description;
    // After a load the image is the file's; after a save it was encoded from the pages.
    filed = DecodedSettings(data.SettingsImage);
}

void Document::settingsRead()
{
    keptDescription = data.provenance.description;
    filed.reset();
}

bool Document::pageAsFiled(PageId page) const
{
    return filedTexts && (*filedTexts)[size_t(page)] == pageTexts(data, page);
}

bool Document::descriptionAsFiled() const
{
    return filedTexts && data.provenance.description == filedDescription;
}

} // namespace kliro
