#include "untChanges.h"

#include "pageWidget.h"
#include "panelMirror.h"
#include "untError.h"
#include "untLink.h"
#include "untMain.h"

#include <QTabWidget>

namespace kliro {

namespace {

// A page's items in words, one line each: what the technician sees there.
QStringList pageTexts(const SharedData &data, PageId page)
{
    QStringList lines;
    const PageEntry &entry = CatalogEntry(page);
    // A page without an item function yields no lines, so its text is equal at every comparison
    // and never counts as an edit.
    if (!entry.shownItems)
        return lines;
    // The tab keeps neighbouring cells apart: "1" and "23" give a different line from "12" and
    // "3".
    for (const ShownItem &item : entry.shownItems(data))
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

ShownChanges::ShownChanges(TfrmMain &window) : QObject(&window), window(window)
{
    DeviceLink *link = window.link;
    connect(link, &DeviceLink::mirrorChanged, this, &ShownChanges::mirrorChanged);
    // After the main window has shown what was read.
    connect(link, &DeviceLink::readCompleted, this, &ShownChanges::settingsRead);
    for (const PageEntry &entry : PageCatalog())
        if (auto *page = window.tab(entry.id)->findChild<PageWidget *>())
            connect(page, &PageWidget::modified, this, &ShownChanges::refreshMarks);
    mirrorChanged();
}

ShownChanges::~ShownChanges() = default;

QString ShownChanges::markedCaption(const QString &caption)
{
    return caption + QStringLiteral(" *");
}

void ShownChanges::mirrorChanged()
{
    const PanelMirror &mirror = window.link->mirror();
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
    keptDescription = window.data.provenance.description;
    refreshMarks();
}

void ShownChanges::settingsFiled()
{
    std::array<QStringList, PageCount> texts;
    for (const PageEntry &entry : PageCatalog())
        texts[size_t(entry.id)] = pageTexts(window.data, entry.id);
    filedTexts = texts;
    keptDescription = window.data.provenance.description;
    refreshMarks();
}

void ShownChanges::refreshMarks()
{
    const SharedData &data = window.data;
    const QList<PageId> compared = ComparedPages();
    for (const PageEntry &entry : PageCatalog()) {
        auto *page = window.tab(entry.id)->findChild<PageWidget *>();
        QList<CellAt> cells;
        if (panelSettings && data.dataPresent && compared.contains(entry.id))
            cells = PageWriteChanges(data, window.link->mirror().bytes(), *panelSettings, entry.id);
        if (page)
            page->markCells(cells);
        const int index = window.PageControl->indexOf(window.tab(entry.id));
        window.PageControl->setTabText(index, cells.isEmpty() ? entry.caption
                                                              : markedCaption(entry.caption));
        window.PageControl->setTabToolTip(
            index, cells.isEmpty() ? QString()
                                   : QStringLiteral(u"Отмеченные значения отличаются от "
                                                    u"записанных в приборе"));
    }
}

QStringList ShownChanges::editsAtRisk() const
{
    const SharedData &data = window.data;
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
            .arg(quoted.join(QStringLiteral(", ")), lossText(loss));
    switch (AskAboutEdits(text)) {
    case EditsAnswer::Discard:
        return true;
    case EditsAnswer::GoBack:
        return false;
    case EditsAnswer::Save:
        break;
    }
    // The command goes on only once the file holds the edits: a save cancelled or failed
    // leaves the technician where they were.
    window.dlgSave->exec();
    return editsAtRisk().isEmpty();
}

} // namespace kliro
