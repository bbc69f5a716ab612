#include "document.h"

#include "protocol.h"
#include "transferText.h"
#include "untFunc.h"

#include <algorithm>

namespace kliro {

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

} // namespace kliro
