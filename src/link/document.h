// The settings the technician works on, as one document: the shown settings (the image and the
// pages' working copies) with their provenance, and what they are compared with: the panel as
// last known, and the file last loaded or saved. What a read brings becomes the shown settings
// here, and what a write sends is encoded from them here; the link itself trades bytes, and
// tells the document the panel's bytes whenever what it knows of the panel changes.
#pragma once

#include "pageCatalog.h"
#include "untData.h"

#include <QStringList>
#include <array>
#include <memory>
#include <optional>

namespace kliro {

class Document
{
public:
    // The shown settings live in `data` (not owned): the program's windows and kliro-tool's
    // commands read and edit them there.
    explicit Document(SharedData &data) : data(data) {}

    SharedData &settings() const { return data; }

    // "Считать" ended with the panel's bytes 0..335: they become the shown settings, decoded
    // onto the pages, read from the panel just now.
    void takePanelRead(const ImageBytes &panel);
    // The shown settings are the panel's, read just now: their provenance says so.
    void markReadFromPanel();

    // What "Записать" on `page` (none: "Записать все") sends the shown settings as: the pages
    // encoded into the shown image, and for everything the checksum made anew. The image is
    // made only here, for a write, and by a save; an edit changes the working copies only.
    const ImageBytes &encodedForWrite(std::optional<PageId> page);

    // The provenance page's description: what the journal enters a transfer under.
    QString description() const { return data.provenance.description; }

    // Where the core's errors go: the settings' sink.
    void reportError(ErrorKind kind, const QString &text) const { data.reportError(kind, text); }

    // What the shown settings are compared with.
    //
    // The panel as the link knows it now (bytes 0..335, a best guess where a write left a block
    // in doubt), or none while it is unknown; the panel last known is kept when it is
    // forgotten (the port closed, lost or changed), so that edits written there are not lost.
    void followPanel(const std::optional<ImageBytes> &panel);
    const std::optional<ImageBytes> &panel() const { return panelBytes; }
    const std::optional<ImageBytes> &lastPanel() const { return lastPanelBytes; }
    // Their settings as the pages would show them; none while there are no bytes.
    std::shared_ptr<const SharedData> panelSettings() const;
    std::shared_ptr<const SharedData> lastPanelSettings() const;

    // The shown settings have just been loaded from a file or saved to one: they are what the
    // file holds, and what is compared with while the panel is not known.
    void settingsFiled();
    // The shown settings are the panel's, just read: no file is compared with any more.
    void settingsRead();
    // The file last loaded or saved as the pages would show it; none before any, and after a
    // read.
    const std::shared_ptr<const SharedData> &fileSettings() const { return filed; }
    // Page `page` (or the description) shows what the file last loaded or saved holds; false
    // before any file.
    bool pageAsFiled(PageId page) const;
    bool descriptionAsFiled() const;
    // The description as last read, loaded or saved.
    bool descriptionAsKept() const { return data.provenance.description == keptDescription; }

private:
    SharedData &data;
    std::optional<ImageBytes> panelBytes;
    std::optional<ImageBytes> lastPanelBytes;
    // Decoded when first asked for, once for each panel the link tells.
    mutable std::shared_ptr<const SharedData> lastPanelDecoded;
    // The pages' texts and the description as last loaded or saved; the description also as
    // last read.
    std::optional<std::array<QStringList, PageCount>> filedTexts;
    QString filedDescription;
    QString keptDescription;
    std::shared_ptr<const SharedData> filed;
};

} // namespace kliro
