/*
 * Compares the shown settings with the panel or the file, marks the cells that differ, and asks
 * before edits kept nowhere else are lost. refreshMarks() runs whenever the basis of comparison
 * changes and reports page by page through signals. mayLoseEdits() relies on editsAtRisk() twice:
 * to word the question, and after a save to see whether anything is still at risk. The marks use
 * the panel as known now, while the question uses the panel as last known.
 */
#include "untChanges.h"

#include "document.h"
#include "panelMirror.h"
#include "untError.h"
#include "untLink.h"

namespace kliro {

namespace {

// Each sentence follows the list of edits in the question, which is what «их» refers to.
QString lossText(ShownChanges::Loss loss)
{
    switch (loss) {
    case ShownChanges::Loss::Read:
        return QStringLiteral(u"Считанные с прибора настройки заменят их.");
    case ShownChanges::Loss::Load:
        return QStringLiteral(u"Настройки из файла заменят их.");
    case ShownChanges::Loss::Close:
        return QStringLiteral(u"После закрытия программы они пропадут.");
    }
    return {};
}

} // namespace

// `data` is a reference to the document's own settings, so later edits are seen without being
// passed in; the document must outlive this object.
ShownChanges::ShownChanges(Document &document, DeviceLink &link, Prompts &prompts, QObject *parent)
    : QObject(parent), document(document), data(document.settings()), prompts(prompts)
{
    connect(&link, &DeviceLink::mirrorChanged, this, &ShownChanges::refreshMarks);
    // After the main window has shown what was read.
    connect(&link, &DeviceLink::readCompleted, this, &ShownChanges::settingsRead);
    refreshMarks();
}

ShownChanges::~ShownChanges() = default;

QString ShownChanges::markedCaption(const QString &caption)
{
    return caption + QStringLiteral(" *");
}

QString ShownChanges::markedHint(Reference reference)
{
    return reference == Reference::Panel
               ? QStringLiteral(u"Отмеченные значения отличаются от записанных в приборе")
               : QStringLiteral(u"Отмеченные значения отличаются от загруженного или "
                                u"сохранённого файла");
}

QString ShownChanges::unwrittenMarkedHint()
{
    return QStringLiteral(u"Отмеченные значения отличаются от прибора. Программа их не "
                          u"записывает: их меняют на самом приборе");
}

void ShownChanges::settingsRead()
{
    // The document has to change its basis first, or the marks would be made against the old one.
    document.settingsRead();
    refreshMarks();
}

void ShownChanges::settingsFiled()
{
    document.settingsFiled();
    refreshMarks();
}

bool ShownChanges::differsFromFile() const
{
    // Goes over the whole catalogue rather than ComparedPages(), so a page that no write sends
    // counts here too.
    for (const PageEntry &entry : PageCatalog())
        if (!document.pageAsFiled(entry.id))
            return true;
    return !document.descriptionAsFiled();
}

void ShownChanges::refreshMarks()
{
    const QList<PageId> compared = ComparedPages();
    // Holding the shared pointer keeps these settings alive through the loop, even if a slot of
    // pageMarked makes the document drop them.
    const std::shared_ptr<const SharedData> panel = document.panelSettings();
    const Reference reference = panel ? Reference::Panel : Reference::File;
    for (const PageEntry &entry : PageCatalog()) {
        // Starts empty for each page and stays so when there is no data or nothing to compare
        // with.
        QList<CellAt> cells;
        QString hint = markedHint(reference);
        if (data.dataPresent && compared.contains(entry.id)) {
            if (panel)
                cells = PageWriteChanges(data, *document.panel(), *panel, entry.id);
            else if (const auto &file = document.fileSettings())
                cells = DifferingCells(data, *file, entry.id);
        } else if (data.dataPresent && panel) {
            // A page no write sends (the users) shows what the panel holds otherwise: a
            // password that differs is marked as such, masked or not, and never shown by it.
            cells = DifferingCells(data, *panel, entry.id, {.passwordsShown = true});
            hint = unwrittenMarkedHint();
        }
        // Sent for pages without differences as well, since an empty list is what removes their
        // earlier marks.
        emit pageMarked(entry.id, cells, hint);
    }
    emit marksRefreshed();
}

QStringList ShownChanges::editsAtRisk() const
{
    if (!data.dataPresent)
        return {};
    // The last known panel is used even when the current one is not known, so edits already
    // written do not count as lost merely because the link has forgotten the panel.
    const std::shared_ptr<const SharedData> lastPanel = document.lastPanelSettings();
    QStringList pages;
    for (const PageId id : ComparedPages()) {
        const bool inPanel =
            lastPanel && PageWriteChanges(data, *document.lastPanel(), *lastPanel, id).isEmpty();
        // Being in one of the two places is enough: a page written to the panel but never saved to
        // a file is not listed.
        if (!inPanel && !document.pageAsFiled(id))
            pages << CatalogEntry(id).caption;
    }
    // Must stay last and begin with «описание»: mayLoseEdits() recognises the entry by that word
    // and looks for it at the end.
    if (!document.descriptionAsKept())
        pages << QStringLiteral(u"описание на странице «%1»")
                     .arg(CatalogEntry(PageId::Provenance).caption);
    return pages;
}

bool ShownChanges::mayLoseEdits(Loss loss)
{
    return mayLoseEdits(lossText(loss));
}

bool ShownChanges::mayLoseEdits(const QString &replacement)
{
    const QStringList pages = editsAtRisk();
    if (pages.isEmpty())
        return true;
    QStringList quoted;
    bool writable = false;
    for (const QString &page : pages) {
        // The description is told from page captions by its first word. It already contains a
        // quoted caption, so it gets no quotation marks of its own.
        const bool description = page.startsWith(u"описание");
        writable = writable || !description;
        quoted << (description ? page : u'«' + page + u'»');
    }
    // The list cannot be empty here, as the method has returned by then if nothing is at risk.
    const bool description = quoted.last().startsWith(u"описание");
    // The description lives in files only: no write sends it, so none is offered for it.
    QStringList advice{QStringLiteral(u"Сохранить их в файл?")};
    if (writable)
        advice << QStringLiteral(u"Чтобы записать страницы в прибор, нажмите «Отмена», затем "
                                 u"«Записать» на странице или «Записать все».");
    if (description)
        advice << QStringLiteral(u"Описание хранит только файл: в прибор его не записывает ни "
                                 u"одна команда.");
    // With only the description at risk, `writable` is false and the text speaks of the file
    // alone, not of the panel.
    const QString text =
        QStringLiteral(u"%1: %2.\n%3\n\n%4")
            .arg(writable ? QStringLiteral(u"Изменения не записаны в прибор и не сохранены в файл")
                          : QStringLiteral(u"Изменения не сохранены в файл"),
                 quoted.join(QStringLiteral(", ")), replacement, advice.join(u' '));
    switch (prompts.askAboutEdits(text)) {
    case EditsAnswer::Discard:
        return true;
    case EditsAnswer::GoBack:
        return false;
    case EditsAnswer::Save:
        break;
    }
    // The command goes on only once the file holds the edits: a save cancelled or failed
    // leaves the technician where they were.
    emit saveRequested();
    // Asked anew instead of trusting the save, which reports nothing back; this works only if the
    // slot has finished when the signal returns.
    return editsAtRisk().isEmpty();
}

} // namespace kliro
