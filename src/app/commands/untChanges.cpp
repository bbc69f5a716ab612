#include "untChanges.h"

#include "document.h"
#include "panelMirror.h"
#include "untError.h"
#include "untLink.h"

namespace kliro {

namespace {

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

void ShownChanges::settingsRead()
{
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
    for (const PageEntry &entry : PageCatalog())
        if (!document.pageAsFiled(entry.id))
            return true;
    return !document.descriptionAsFiled();
}

void ShownChanges::refreshMarks()
{
    const QList<PageId> compared = ComparedPages();
    const std::shared_ptr<const SharedData> panel = document.panelSettings();
    const Reference reference = panel ? Reference::Panel : Reference::File;
    for (const PageEntry &entry : PageCatalog()) {
        QList<CellAt> cells;
        if (data.dataPresent && compared.contains(entry.id)) {
            if (panel)
                cells = PageWriteChanges(data, *document.panel(), *panel, entry.id);
            else if (const auto &file = document.fileSettings())
                cells = DifferingCells(data, *file, entry.id);
        }
        emit pageMarked(entry.id, cells, markedHint(reference));
    }
    emit marksRefreshed();
}

QStringList ShownChanges::editsAtRisk() const
{
    if (!data.dataPresent)
        return {};
    const std::shared_ptr<const SharedData> lastPanel = document.lastPanelSettings();
    QStringList pages;
    for (const PageId id : ComparedPages()) {
        const bool inPanel =
            lastPanel && PageWriteChanges(data, *document.lastPanel(), *lastPanel, id).isEmpty();
        if (!inPanel && !document.pageAsFiled(id))
            pages << CatalogEntry(id).caption;
    }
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
    for (const QString &page : pages)
        quoted << (page.startsWith(u"описание") ? page : u'«' + page + u'»');
    const QString text =
        QStringLiteral(u"Изменения не записаны в прибор и не сохранены в файл: %1.\n%2\n\n"
                       u"Сохранить их в файл? Чтобы записать их в прибор, нажмите «Отмена», "
                       u"затем «Записать» на странице или «Записать все».")
            .arg(quoted.join(QStringLiteral(", ")), replacement);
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
