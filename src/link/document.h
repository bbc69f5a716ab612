// The settings the technician works on, as one document: the shown settings (the image and the
// pages' working copies) with their provenance. What a read brings becomes the shown settings
// here, and what a write sends is encoded from them here; the link itself trades bytes.
#pragma once

#include "pageCatalog.h"
#include "untData.h"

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

private:
    SharedData &data;
};

} // namespace kliro
