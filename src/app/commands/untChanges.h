// What the shown settings hold that the panel does not (or, while the panel is not known, the
// file last loaded or saved): the marks on changed cells, the tabs that say so, and the
// question asked before edits that are neither written to the panel nor saved to a file would
// be lost. Generic over the page catalogue: a page takes part through
// its items in words and its PageWidget::shownCell. The window hears of the marks and of the
// wish to save through signals.
#pragma once

#include "pageCatalog.h"
#include "shownChanges.h"

#include <QObject>
#include <QStringList>

namespace kliro {

class DeviceLink;
class Document;
class Prompts;

class ShownChanges : public QObject
{
    Q_OBJECT

public:
    // The shown settings and what they are compared with are `document`'s; `link` says when
    // what is known of the panel changes.
    ShownChanges(Document &document, DeviceLink &link, Prompts &prompts, QObject *parent);
    ~ShownChanges() override;

    // What would lose the shown settings.
    enum class Loss
    {
        Read,  // "Считать"
        Load,  // "Загрузить"
        Close, // closing the window
    };

    // Before a command that replaces or drops the shown settings: true when it may go on
    // (nothing would be lost, the edits were saved, or the technician chose to drop them).
    bool mayLoseEdits(Loss loss);
    // The same, for settings from elsewhere: `replacement` says what replaces the edits ("…
    // заменят их.") and anything the technician should know before they do.
    bool mayLoseEdits(const QString &replacement);

    // The tab captions of the pages (and "описание" of the provenance page) holding edits that
    // are neither in the panel, as last known, nor in the file last loaded or saved.
    QStringList editsAtRisk() const;

    // The shown settings have just been loaded from a file or saved to one: the document
    // compares with the file, and the marks follow.
    void settingsFiled();

    // The shown settings differ from those of the file last loaded or saved (or none was).
    bool differsFromFile() const;

    // What the marks compare with.
    enum class Reference
    {
        Panel, // what the panel is known to hold
        File,  // the panel is not known: the file last loaded or saved
    };

    // The tab caption of a page with cells that differ, and its hint.
    static QString markedCaption(const QString &caption);
    static QString markedHint(Reference reference = Reference::Panel);
    // The hint of a page that no write sends, with values that differ from the panel's.
    static QString unwrittenMarkedHint();

signals:
    // The cells of `page` that differ from the panel (or the file), all of them; none: the
    // page has no marks. `hint` says what they differ from.
    void pageMarked(kliro::PageId page, const QList<kliro::CellAt> &cells, const QString &hint);
    // The marks were made anew: the shown settings or what they are compared with changed.
    void marksRefreshed();
    // The technician chose to save the edits: the save dialog is to run, and to have ended
    // when the signal returns.
    void saveRequested();

public slots:
    // Marks and tab captions anew, from the shown settings and what the document compares them
    // with.
    void refreshMarks();
    // The pages show the panel's settings: they are compared with the panel again.
    void settingsRead();

private:
    Document &document;
    const SharedData &data;
    Prompts &prompts;
};

} // namespace kliro
