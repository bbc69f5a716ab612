#include "untChanges.h"

#include "panelMirror.h"
#include "untError.h"
#include "untLink.h"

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

ShownChanges::ShownChanges(SharedData &data, DeviceLink &link, Prompts &prompts, QObject *parent)
    : QObject(parent), data(data), link(link), prompts(prompts)
{
    connect(&link, &DeviceLink::mirrorChanged, this, &ShownChanges::mirrorChanged);
    // After the main window has shown what was read.
    connect(&link, &DeviceLink::readCompleted, this, &ShownChanges::settingsRead);
    mirrorChanged();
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
                                u"сохраненного файла");
}

QString ShownChanges::unwrittenMarkedHint()
{
    return QStringLiteral(u"Отмеченные значения отличаются от прибора. Программа их не "
                          u"записывает: их меняют на самом приборе");
}

void ShownChanges::mirrorChanged()
{
    const PanelMirror &mirror = link.mirror();
    if (mirror.hasBytes()) {
        lastPanel = mirror.bytes();
        lastPanelSettings = DecodedSettings(mirror.bytes());
        panelSettings = lastPanelSettings;
    } else {
        panelSettings.reset();
    }
    refreshMarks();
}

void ShownChanges::settingsRead()
{
    keptDescription = data.provenance.description;
    fileSettings.reset();
    refreshMarks();
}

void ShownChanges::settingsFiled()
{
    std::array<QStringList, PageCount> texts;
    for (const PageEntry &entry : PageCatalog())
        texts[size_t(entry.id)] = pageTexts(data, entry.id);
    filedTexts = texts;
    filedDescription = data.provenance.description;
    keptDescription = data.provenance.description;
    // After a load the image is the file's; after a save it was encoded from the pages.
    fileSettings = DecodedSettings(data.SettingsImage);
    refreshMarks();
}

bool ShownChanges::differsFromFile() const
{
    if (!filedTexts)
        return true;
    for (const PageEntry &entry : PageCatalog())
        if ((*filedTexts)[size_t(entry.id)] != pageTexts(data, entry.id))
            return true;
    return data.provenance.description != filedDescription;
}

void ShownChanges::refreshMarks()
{
    const QList<PageId> compared = ComparedPages();
    const Reference reference = panelSettings ? Reference::Panel : Reference::File;
    for (const PageEntry &entry : PageCatalog()) {
        QList<CellAt> cells;
        QString hint = markedHint(reference);
        if (data.dataPresent && compared.contains(entry.id)) {
            if (panelSettings)
                cells = PageWriteChanges(data, link.mirror().bytes(), *panelSettings, entry.id);
            else if (fileSettings)
                cells = DifferingCells(data, *fileSettings, entry.id);
        } else if (data.dataPresent && panelSettings) {
            // A page no write sends (the users) shows what the panel holds otherwise: a
            // password that differs is marked as such, masked or not, and never shown by it.
            cells = DifferingCells(data, *panelSettings, entry.id, {.passwordsShown = true});
            hint = unwrittenMarkedHint();
        }
        emit pageMarked(entry.id, cells, hint);
    }
    emit marksRefreshed();
}

QStringList ShownChanges::editsAtRisk() const
{
    if (!data.dataPresent)
        return {};
    QStringList pages;
    for (const PageId id : ComparedPages()) {
        const bool inPanel =
            lastPanel && PageWriteChanges(data, *lastPanel, *lastPanelSettings, id).isEmpty();
        const bool inFile = filedTexts && (*filedTexts)[size_t(id)] == pageTexts(data, id);
        if (!inPanel && !inFile)
            pages << CatalogEntry(id).caption;
    }
    if (data.provenance.description != keptDescription)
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
        const bool description = page.startsWith(u"описание");
        writable = writable || !description;
        quoted << (description ? page : u'«' + page + u'»');
    }
    const bool description = quoted.last().startsWith(u"описание");
    // The description lives in files only: no write sends it, so none is offered for it.
    QStringList advice{QStringLiteral(u"Сохранить их в файл?")};
    if (writable)
        advice << QStringLiteral(u"Чтобы записать страницы в прибор, нажмите «Отмена», затем "
                                 u"«Записать» на странице или «Записать все».");
    if (description)
        advice << QStringLiteral(u"Описание хранит только файл: в прибор его не записывает ни "
                                 u"одна команда.");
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
    return editsAtRisk().isEmpty();
}

} // namespace kliro
