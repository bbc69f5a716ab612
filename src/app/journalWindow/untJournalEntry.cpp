/*
 * Shows one journal entry whole and hands its parts on: facts as labels, differences as a table,
 * either side's settings as a JournalImage, the change itself as an act file. showEntry is the way
 * in: it copies the entry into `shown`, from which the buttons' handlers later work, and then lets
 * sidesChanged decide which buttons are enabled. The view writes nothing to the journal; a reason,
 * a load or a comparison leaves it as a signal. Text typed as a reason outlives a refresh of the
 * same entry, and is asked about before another entry takes its place.
 */
#include "untJournalEntry.h"

#include "choiceBox.h"
#include "fileCommands.h"
#include "journalAct.h"
#include "untError.h"
#include "untFunc.h"

#include <QButtonGroup>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <array>

namespace kliro {

namespace {

// `none` must end in a zero character, since fromUtf16 gets no length and reads up to it; the u"…"
// literals used here do.
QString orNone(const QString &text, const char16_t *none)
{
    return text.isEmpty() ? QString::fromUtf16(none) : text;
}

// The end is written without its date, as section drops what stands before the first space:
// "02.02.2026 14:05:09 — 14:06:11". An invalid end means that none was recorded.
QString timesText(const JournalEntry &entry)
{
    const QString start = JournalTimeText(entry.startedUtc);
    if (!entry.endedUtc.isValid())
        return start + QStringLiteral(u" (окончание не записано)");
    return QStringLiteral(u"%1 — %2").arg(start, JournalTimeText(entry.endedUtc).section(u' ', 1));
}

QString resultText(const JournalEntry &entry)
{
    return ResultWithMessage(entry);
}

QString passwordsText(const JournalEntry &entry)
{
    return PasswordsIncluded(entry)
               ? QStringLiteral(u"включены (журнал этого компьютера)")
               : QStringLiteral(u"не включены: пароли пользователей прибора в общем журнале не "
                                u"хранятся");
}

// Asked for when the entry's differences are empty and no comparison is shown. The order of the
// tests matters: a read is answered first, whatever settings it holds; then, with both sides
// known, an empty list is a real finding, while with one missing nothing could be compared.
QString noDifferencesText(const JournalEntry &entry)
{
    if (entry.operation == TransferOperation::Read ||
        entry.operation == TransferOperation::ReadToCompare)
        return QStringLiteral(u"Считывание не меняет настроек прибора.");
    if (entry.before && entry.after)
        return QStringLiteral(u"Настройки прибора до и после передачи не различаются.");
    return QStringLiteral(u"Настройки прибора до или после передачи неизвестны: различия "
                          u"показать нельзя.");
}

// The facts of an entry, top to bottom: the value's name, its caption, its text.
struct Fact
{
    // Serves twice: as the label's object name and as the key by which fact() finds that label
    // again, so it must be unique in the table.
    const char *name;
    const char16_t *caption;
    // A plain function pointer: a lambda put here may capture nothing.
    QString (*text)(const JournalEntry &);
};

// The constructor makes one label for each row and showEntry fills it, so a new fact needs a row
// here and the size raised in both declarations. Too small a size does not compile; too large a
// one leaves rows of null pointers, which showEntry would call.
const std::array<Fact, 13> &Facts()
{
    static const std::array<Fact, 13> facts = {{
        {"lblTime", u"Время:", timesText},
        {"lblOperation", u"Операция:", JournalOperationText},
        {"lblSite", u"Объект:", [](const JournalEntry &e) { return orNone(e.site, u"не указан"); }},
        {"lblResult", u"Результат:", resultText},
        {"lblTechnician", u"Техник:", [](const JournalEntry &e) { return TechnicianText(e); }},
        {"lblComputer", u"Компьютер:", [](const JournalEntry &e) { return e.computer; }},
        {"lblPort", u"Порт:", [](const JournalEntry &e) { return e.port; }},
        {"lblFingerprintBefore", u"Отпечаток до:",
         [](const JournalEntry &e) { return orNone(e.beforeFingerprint, u"нет"); }},
        {"lblFingerprintAfter", u"Отпечаток после:",
         [](const JournalEntry &e) { return orNone(e.afterFingerprint, u"нет"); }},
        {"lblBackup", u"Резервная копия:",
         [](const JournalEntry &e) {
             return orNone(QDir::toNativeSeparators(e.backupPath), u"нет");
         }},
        {"lblPasswords", u"Пароли:", passwordsText},
        {"lblReason", u"Причина:",
         [](const JournalEntry &e) { return orNone(e.reason, u"не указана"); }},
        {"lblId", u"Номер записи:", [](const JournalEntry &e) { return e.id; }},
    }};
    return facts;
}

} // namespace

// An invalid time gives an empty text. On a computer three hours ahead of UTC, 11:05:09 UTC is
// shown as 14:05:09.
QString JournalTimeText(const QDateTime &utc)
{
    return utc.toLocalTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

QString JournalEntriesCount(qsizetype count)
{
    return CountedNoun(count, QStringLiteral(u"запись"), QStringLiteral(u"записи"),
                       QStringLiteral(u"записей"));
}

// An entry without a page gives the bare operation. Both values go in by one arg call, so a "%1"
// inside a caption would stay as it is.
QString JournalOperationText(const JournalEntry &entry)
{
    const QString operation = OperationText(entry.operation);
    return entry.page ? QStringLiteral(u"%1 «%2»").arg(operation, CatalogEntry(*entry.page).caption)
                      : operation;
}

// A side the entry lacks gives an empty image and no error, so the caller checks first, as
// requestImage does through chosenSide.
JournalImage EntryImage(const JournalEntry &entry, EntrySide side)
{
    const bool after = side == EntrySide::After;
    JournalImage image;
    image.image = after ? entry.after.value_or(ImageBytes{}) : entry.before.value_or(ImageBytes{});
    // The moment the panel had these settings. For a transfer from 14:05 to 14:07 the side after
    // it gets 14:07 and the side before it 14:05; where no end was recorded, both get the start.
    image.changed =
        (after && entry.endedUtc.isValid() ? entry.endedUtc : entry.startedUtc).toLocalTime();
    image.side = after ? QStringLiteral(u"после") : QStringLiteral(u"до");
    // One text of the time for the words, the title and the description, so that the three agree.
    const QString time = image.changed.toString(QStringLiteral("dd.MM.yyyy hh:mm"));
    image.words = QStringLiteral(u"настройки прибора %1 передачи %2").arg(image.side, time);
    if (!entry.site.isEmpty())
        image.words += QStringLiteral(u" (объект «%1»)").arg(entry.site);
    image.title = QStringLiteral(u"Журнал, %1 (%2)").arg(time, image.side);
    // The site first, as descriptions name it; then where the settings came from.
    QStringList lines;
    // Without a site the description is a single line, with no empty one above it.
    if (!entry.site.isEmpty())
        lines << entry.site;
    lines << QStringLiteral(u"%1 настройки прибора %2 передачи «%3» %4, техник %5")
                 .arg(JournalDescriptionPrefix(), image.side, JournalOperationText(entry), time,
                      entry.technician);
    image.description = lines.join(u'\n');
    image.withoutPasswords = !PasswordsIncluded(entry);
    return image;
}

// The widgets are children of this view or of its panels and are deleted with it. The connections
// come after makeActionRow, and the first showEntry after both.
JournalEntryView::JournalEntryView(Prompts &prompts, QWidget *parent)
    : QWidget(parent), prompts(prompts)
{
    factsPanel = new QWidget(this);
    facts = new QFormLayout(factsPanel);
    facts->setContentsMargins(0, 0, 0, 0);
    facts->setVerticalSpacing(2);
    for (const Fact &fact : Facts()) {
        auto *value = new QLabel(factsPanel);
        value->setObjectName(QLatin1StringView(fact.name));
        // Texts from outside (a site, a name, a path): never read as markup.
        value->setTextFormat(Qt::PlainText);
        value->setWordWrap(true);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        facts->addRow(QString::fromUtf16(fact.caption), value);
    }

    // Under the facts and the differences, as wide as both: a reason is a sentence.
    reasonRow = new QWidget(this);
    auto *reasonLayout = new QHBoxLayout(reasonRow);
    reasonLayout->setContentsMargins(0, 0, 0, 0);
    // The letter after & is the keyboard shortcut; the buddy set below makes it move the focus to
    // the field.
    auto *reasonCaption = new QLabel(QStringLiteral(u"Прич&ина:"), reasonRow);
    reasonLayout->addWidget(reasonCaption);
    edtReason = new QLineEdit(reasonRow);
    reasonCaption->setBuddy(edtReason);
    edtReason->setObjectName(QStringLiteral("edtReason"));
    edtReason->setPlaceholderText(QStringLiteral(u"зачем была передача: вносится один раз"));
    edtReason->setMaxLength(500);
    btnReason = new QPushButton(QStringLiteral(u"Вн&ести причину"), reasonRow);
    btnReason->setObjectName(QStringLiteral("btnReason"));
    btnReason->setToolTip(QStringLiteral(u"Внести причину в запись журнала; изменить её потом "
                                         u"нельзя"));
    // In a dialog Enter typed in a field can press an auto-default button. The reason field
    // handles Enter itself through returnPressed, so the button stays out of it.
    btnReason->setAutoDefault(false);
    reasonLayout->addWidget(edtReason, 1);
    reasonLayout->addWidget(btnReason);

    // Takes the place of the facts: showEntry shows one of the two and hides the other.
    lblNoEntry = new QLabel(this);
    lblNoEntry->setObjectName(QStringLiteral("lblNoEntry"));
    lblNoEntry->setTextFormat(Qt::PlainText);
    lblNoEntry->setWordWrap(true);
    lblNoEntry->setAlignment(Qt::AlignCenter);

    tvDifferences = new QTreeWidget(this);
    tvDifferences->setObjectName(QStringLiteral("tvEntryDifferences"));
    tvDifferences->setRootIsDecorated(false);
    tvDifferences->setUniformRowHeights(true);
    tvDifferences->setAlternatingRowColors(true);
    tvDifferences->setHeaderLabels({QStringLiteral(u"Страница"), QStringLiteral(u"Элемент"),
                                    QStringLiteral(u"Столбец"), QStringLiteral(u"До"),
                                    QStringLiteral(u"После")});
    tvDifferences->header()->setStretchLastSection(true);

    // The differences go in first and so have index 0, on which addUnderDifferences relies.
    rightPane = new QSplitter(Qt::Vertical, this);
    rightPane->setChildrenCollapsible(false);
    rightPane->addWidget(tvDifferences);
    auto *panes = new QHBoxLayout;
    panes->addWidget(factsPanel, 1);
    panes->addWidget(lblNoEntry, 1);
    panes->addWidget(rightPane, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(panes, 1);
    layout->addWidget(reasonRow);
    layout->addWidget(makeActionRow());

    connect(btnReason, &QPushButton::clicked, this, &JournalEntryView::giveReason);
    connect(edtReason, &QLineEdit::returnPressed, this, &JournalEntryView::giveReason);
    // Spaces alone are no reason; giveReason trims the text in the same way.
    connect(edtReason, &QLineEdit::textChanged, this,
            [this](const QString &text) { btnReason->setEnabled(!text.trimmed().isEmpty()); });
    // Must stay last: showEntry uses the facts, the reason field and the radio buttons and buttons
    // that makeActionRow creates.
    showEntry(std::nullopt, false, QStringLiteral(u"Выберите запись в списке."));
}

QWidget *JournalEntryView::makeActionRow()
{
    actionRow = new QWidget(this);
    auto *row = new QHBoxLayout(actionRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(QStringLiteral(u"Настройки прибора:"), actionRow));
    rbtAfter = new QRadioButton(QStringLiteral(u"пос&ле передачи"), actionRow);
    rbtAfter->setObjectName(QStringLiteral("rbtAfter"));
    rbtBefore = new QRadioButton(QStringLiteral(u"&до передачи"), actionRow);
    rbtBefore->setObjectName(QStringLiteral("rbtBefore"));
    // Checked before buttonToggled is connected below: sidesChanged uses the three buttons, which
    // do not exist yet at this point.
    rbtAfter->setChecked(true);
    auto *sides = new QButtonGroup(actionRow);
    sides->addButton(rbtAfter);
    sides->addButton(rbtBefore);
    row->addWidget(rbtAfter);
    row->addWidget(rbtBefore);
    const auto button = [this, row](const QString &caption, const char *name, const QString &hint) {
        auto *made = new QPushButton(caption, actionRow);
        made->setObjectName(QLatin1StringView(name));
        made->setToolTip(hint);
        made->setAutoDefault(false);
        row->addWidget(made);
        return made;
    };
    btnLoad = button(QStringLiteral(u"&Загрузить на страницы"), "btnLoadEntry",
                     QStringLiteral(u"Показать выбранные настройки записи на страницах главного "
                                    u"окна, как после загрузки файла"));
    btnCompare = button(QStringLiteral(u"Сра&внить с показанными"), "btnCompareEntry",
                        QStringLiteral(u"Сравнить выбранные настройки записи с настройками на "
                                       u"страницах"));
    btnAct = button(QStringLiteral(u"&Акт…"), "btnAct",
                    QStringLiteral(u"Сохранить акт изменения настроек этой передачи (PDF или "
                                   u"HTML)"));
    row->addStretch();
    // A switch of sides toggles both radio buttons and so runs sidesChanged more than once; it
    // works everything out from the current state, so a repeated run ends the same.
    connect(sides, &QButtonGroup::buttonToggled, this, &JournalEntryView::sidesChanged);
    connect(btnLoad, &QPushButton::clicked, this,
            [this] { requestImage(&JournalEntryView::loadRequested); });
    connect(btnCompare, &QPushButton::clicked, this,
            [this] { requestImage(&JournalEntryView::compareRequested); });
    connect(btnAct, &QPushButton::clicked, this, &JournalEntryView::saveAct);
    return actionRow;
}

// The splitter becomes the pane's parent. The stretch factors name indexes 0 and 1, the
// differences and the first pane added, so they fit one call; a second pane would get index 2 and
// no factor.
void JournalEntryView::addUnderDifferences(QWidget *pane)
{
    rightPane->addWidget(pane);
    // Most of the room to what was added: the differences of one write are a few rows.
    rightPane->setStretchFactor(0, 1);
    rightPane->setStretchFactor(1, 2);
}

// Looks the label up by its object name; a name that is not in Facts() gives null.
QLabel *JournalEntryView::fact(const char *name) const
{
    return factsPanel->findChild<QLabel *>(QLatin1StringView(name));
}

// The old entry is dealt with first, then `shown` is replaced, then the widgets are set from the
// new one. Called again with the same id, it takes the fresh data and leaves the reason field
// alone.
void JournalEntryView::showEntry(const std::optional<JournalEntry> &entry, bool local,
                                 const QString &why,
                                 const std::optional<ReadComparison> &comparison)
{
    const bool sameEntry = shown && entry && shown->id == entry->id;
    // Before `shown` and ofThisComputer change, as the question is about the old entry and reads
    // both.
    if (!sameEntry)
        offerTypedReason();
    shown = entry;
    ofThisComputer = local;
    factsPanel->setVisible(entry.has_value());
    lblNoEntry->setVisible(!entry);
    lblNoEntry->setText(why);
    tvDifferences->clear();
    // After `shown` is set, since the sides and buttons are worked out from it.
    sidesChanged();
    // Once given, a reason is only shown; the one being typed survives a refresh.
    reasonRow->setVisible(entry && local && entry->reason.isEmpty());
    // The facts keep their old texts here, but their panel is hidden until another entry
    // overwrites them.
    if (!entry) {
        tvDifferences->setEnabled(false);
        return;
    }
    for (const Fact &fact : Facts())
        this->fact(fact.name)->setText(fact.text(*entry));
    // Drops what offerTypedReason left in the field, such as a reason already given to the
    // previous entry.
    if (!sameEntry)
        edtReason->clear();
    // Needed beside the textChanged handler: clearing an empty field sends no signal, and a new
    // button starts enabled, so the first entry would offer it with no text.
    btnReason->setEnabled(!edtReason->text().trimmed().isEmpty());

    tvDifferences->setEnabled(true);
    // The item is put in the tree as it is made, because spanning is kept by the tree and has no
    // effect on an item outside one.
    const auto heading = [this](const QString &text, bool stands = true) {
        auto *row = new QTreeWidgetItem(tvDifferences, {text});
        row->setFirstColumnSpanned(true);
        // A heading over rows stands apart from them.
        if (stands) {
            QFont font = row->font(0);
            font.setBold(true);
            row->setFont(0, font);
        }
    };
    // The tree owns the items made here; its clear() above deletes them at the next call.
    const auto rows = [this](const QList<JournalDifference> &differences) {
        for (const JournalDifference &difference : differences)
            new QTreeWidgetItem(tvDifferences,
                                {difference.page, difference.itemTitle, difference.caption,
                                 difference.before, difference.after});
    };
    // What a read found changed since its panel's last record comes first, under the heading
    // that names the record; what the program knew of the panel before the read, after it.
    if (comparison) {
        heading(ReadComparisonHeading(*comparison));
        rows(comparison->differences);
        if (!entry->differences.isEmpty())
            heading(QStringLiteral(u"Изменено с того, что программа знала до считывания:"));
    }
    rows(entry->differences);
    // The one line of an otherwise empty table, in plain type since it heads nothing.
    if (!comparison && entry->differences.isEmpty())
        heading(noDifferencesText(*entry), false);
    for (int column = 0; column < tvDifferences->columnCount(); ++column)
        tvDifferences->resizeColumnToContents(column);
}

// A checked radio button is not enough: with neither side held, one stays checked though disabled,
// and the result is then none.
std::optional<EntrySide> JournalEntryView::chosenSide() const
{
    if (!shown)
        return std::nullopt;
    if (rbtAfter->isChecked() && shown->after)
        return EntrySide::After;
    if (rbtBefore->isChecked() && shown->before)
        return EntrySide::Before;
    return std::nullopt;
}

void JournalEntryView::sidesChanged()
{
    const bool before = shown && shown->before;
    const bool after = shown && shown->after;
    rbtAfter->setEnabled(after);
    rbtBefore->setEnabled(before);
    // The side the entry holds, where it holds one only.
    if (after != before) {
        const QSignalBlocker quiet(after ? rbtAfter : rbtBefore);
        (after ? rbtAfter : rbtBefore)->setChecked(true);
    }
    // Read after the radio buttons are settled, as the choice may just have moved.
    const bool chosen = chosenSide().has_value();
    btnLoad->setEnabled(chosen);
    btnCompare->setEnabled(chosen);
    // An act compares two states, so it needs both sides, whichever is chosen.
    btnAct->setEnabled(before && after);
    btnAct->setToolTip(
        !shown || (before && after)
            ? QStringLiteral(u"Сохранить акт изменения настроек этой передачи (PDF или HTML)")
            : QStringLiteral(u"Акт составить нельзя: в записи нет настроек прибора до или "
                             u"после передачи"));
}

// `request` is one of the two signals, which are ordinary member functions and can be passed by
// pointer. A chosen side implies a shown entry that holds it, which is what EntryImage requires.
void JournalEntryView::requestImage(void (JournalEntryView::*request)(const JournalImage &))
{
    if (const std::optional<EntrySide> side = chosenSide())
        emit(this->*request)(EntryImage(*shown, *side));
}

namespace {

// The program's setting that keeps the last act saved: the next is offered in its folder.
constexpr auto ActFileKey = "journal/lastAct";

} // namespace

// Prepares the dialog and returns at once, as open() does not wait; the file is written later, in
// dlgActCanClose.
void JournalEntryView::saveAct()
{
    if (!shown || !shown->before || !shown->after)
        return;
    // Made once and reused, so the folder and the name are set again for each act below.
    if (!dlgAct) {
        dlgAct = new SettingsFileDialog(this, QFileDialog::AcceptSave, [this](const QString &path) {
            return dlgActCanClose(path);
        });
        dlgAct->setObjectName(QStringLiteral("dlgAct"));
        dlgAct->setWindowTitle(QStringLiteral(u"Сохранить акт"));
        dlgAct->setNameFilters(
            {QStringLiteral(u"Акт PDF (*.pdf)"), QStringLiteral(u"Акт HTML (*.html)")});
    }
    // The folder of the act saved last (in this session or an earlier one), else the documents
    // folder.
    dlgAct->setDirectory(StartingFolder(QSettings().value(ActFileKey).toString()));
    // Named by the transfer's time and site, with no character a file name may not hold.
    QString name =
        QStringLiteral(u"Акт %1 %2")
            .arg(shown->startedUtc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh-mm")),
                 shown->site)
            .trimmed();
    // A site "Склад 2/3" at 14:05 on 02.02.2026 gives "Акт 2026-02-02 14-05 Склад 2_3". The time
    // is already written with a hyphen, and trimmed() removes the space left by an empty site.
    for (const QChar c : QStringLiteral("\\/:*?\"<>|"))
        name.replace(c, u'_');
    dlgAct->selectFile(name);
    dlgAct->open();
}

// Keeps the dialog open in one case, a replacement refused, so that another name can be chosen. A
// failure to make or write the act is shown as an error and closes it.
bool JournalEntryView::dlgActCanClose(const QString &fileName)
{
    // The dialog does not block the code that opened it, so the entry may have gone since; nothing
    // is written then.
    if (!shown)
        return true;
    const QString path = PrintedFileNameIn(dlgAct, fileName);
    if (!MayReplaceFile(prompts, path))
        return false;
    QString error;
    const std::optional<ModificationRecord> record =
        makeAct ? makeAct(*shown, &error) : EntryModificationRecord(*shown, &error);
    // Writing is tried only with a record in hand, so `error` tells of the step that failed.
    if (!record || !WriteModificationRecord(*record, path, &error)) {
        prompts.showError(error);
        return true;
    }
    // Kept after a successful write only, and as an absolute path, which does not depend on the
    // current folder of a later session.
    QSettings().setValue(ActFileKey, QFileInfo(path).absoluteFilePath());
    emit done(QStringLiteral(u"Акт сохранён"),
              QStringLiteral(u"Акт изменения настроек сохранён в файл %1%2")
                  .arg(QDir::toNativeSeparators(path),
                       PasswordsIncluded(*shown)
                           ? QString()
                           : QStringLiteral(u"; пароли пользователей в общем журнале не "
                                            u"хранятся, в акте их нет")));
    return true;
}

// Does nothing unless a reason could still be given: an entry of this computer's journal, without
// a reason, and some text typed.
void JournalEntryView::offerTypedReason()
{
    const QString reason = edtReason->text().trimmed();
    if (!shown || !ofThisComputer || !shown->reason.isEmpty() || reason.isEmpty())
        return;
    // Answers are known by their index: 0 gives the reason and is the default, 1 drops it and is
    // what Esc means.
    const Choice choice{
        .icon = QMessageBox::Question,
        .text = QStringLiteral(u"Причина передачи %1 не внесена в журнал: «%2». Внести её?")
                    .arg(shown->startedLocal.toString(QStringLiteral("dd.MM.yyyy hh:mm")), reason),
        .answers = {QStringLiteral(u"Внести"), QStringLiteral(u"Не вносить")},
        .defaultAnswer = 0,
        .escapeAnswer = 1,
    };
    // Emptied before the question, so a call made meanwhile finds nothing to ask about, and either
    // answer leaves the field clear.
    edtReason->clear();
    if (prompts.askChoice(choice) != 0)
        return;
    // The id and the reason are captured by value: showEntry replaces `shown` as soon as this
    // returns, before the queued call runs.
    QMetaObject::invokeMethod(
        this, [this, id = shown->id, reason] { emit reasonGiven(id, reason); },
        Qt::QueuedConnection);
}

// Enter in the field comes here even while the button is disabled, so the conditions are tested
// again. The text is left in the field; the row disappears once the entry is shown with its
// reason.
void JournalEntryView::giveReason()
{
    const QString reason = edtReason->text().trimmed();
    if (shown && ofThisComputer && shown->reason.isEmpty() && !reason.isEmpty())
        emit reasonGiven(shown->id, reason);
}

} // namespace kliro
