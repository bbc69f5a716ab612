/*
 * Shows one journal entry: its facts on the left, the differences it made on the right, and a
 * field for a reason that can be given once. The Facts() table drives the left side: the
 * constructor makes a named label for each fact, and showEntry() finds the labels by those names
 * and fills them. showEntry() also keeps the entry in `shown`, which giveReason() checks before it
 * emits reasonGiven. The view does not write to the journal itself; it changes when its owner
 * calls showEntry() again.
 */
#include "untJournalEntry.h"

#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <array>

namespace kliro {

namespace {

QString orNone(const QString &text, const char16_t *none)
{
    return text.isEmpty() ? QString::fromUtf16(none) : text;
}

QString timesText(const JournalEntry &entry)
{
    const QString start = JournalTimeText(entry.startedUtc);
    if (!entry.endedUtc.isValid())
        return start + QStringLiteral(u" (окончание не записано)");
    // The end loses its date: section() keeps what follows the first space, so a transfer reads
    // "<date> 10:15:00 — 10:15:07". This relies on the single space in JournalTimeText()'s format.
    return QStringLiteral(u"%1 — %2").arg(start, JournalTimeText(entry.endedUtc).section(u' ', 1));
}

QString resultText(const JournalEntry &entry)
{
    const QString result = ResultText(entry);
    // The stored text is added after a colon only for results other than Done and Verified, and
    // only if there is one.
    const bool plain = entry.result == TransferResult::Done ||
                       entry.result == TransferResult::Verified || entry.resultText.isEmpty();
    return plain ? result : result + QStringLiteral(": ") + entry.resultText;
}

QString passwordsText(const JournalEntry &entry)
{
    return PasswordsIncluded(entry)
               ? QStringLiteral(u"включены (журнал этого компьютера)")
               : QStringLiteral(u"не включены: пароли пользователей прибора в общем журнале не "
                                u"хранятся");
}

// Tells why the list of differences is empty. Reading is checked first, because it changes nothing
// whether or not both states are known; "no differences" is said only when both are there.
QString noDifferencesText(const JournalEntry &entry)
{
    if (entry.operation == TransferOperation::Read ||
        entry.operation == TransferOperation::ReadToCompare)
        return QStringLiteral(u"Считывание не меняет настроек прибора.");
    if (entry.before && entry.after)
        return QStringLiteral(u"Настройки прибора до и после передачи не различаются.");
    return QStringLiteral(u"Настройки прибора до или после передачи неизвестны: различий не "
                          u"сравнить.");
}

// The facts of an entry, top to bottom: the value's name, its caption, its text.
struct Fact
{
    const char *name;
    const char16_t *caption;
    QString (*text)(const JournalEntry &);
};

// The array size must equal the number of rows: with a larger one the spare facts would have null
// names and text functions, which the loops over this table would use.
const std::array<Fact, 13> &Facts()
{
    static const std::array<Fact, 13> facts = {{
        {"lblTime", u"Время:", timesText},
        {"lblOperation", u"Операция:", JournalOperationText},
        {"lblSite", u"Объект:", [](const JournalEntry &e) { return orNone(e.site, u"не указан"); }},
        {"lblResult", u"Результат:", resultText},
        {"lblTechnician", u"Техник:", [](const JournalEntry &e) { return e.technician; }},
        {"lblComputer", u"Компьютер:", [](const JournalEntry &e) { return e.computer; }},
        {"lblPort", u"Порт:", [](const JournalEntry &e) { return e.port; }},
        {"lblFingerprintBefore", u"Отпечаток до:",
         [](const JournalEntry &e) { return orNone(e.beforeFingerprint, u"нет"); }},
        {"lblFingerprintAfter", u"Отпечаток после:",
         [](const JournalEntry &e) { return orNone(e.afterFingerprint, u"нет"); }},
        {"lblBackup", u"Резервная копия:",
         [](const JournalEntry &e) {
             // An empty path stays empty through toNativeSeparators(), so orNone() still puts
             // "нет" there.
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

QString JournalTimeText(const QDateTime &utc)
{
    return utc.toLocalTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

// Without a page the operation stands alone; with one, the page's caption follows in quotes.
QString JournalOperationText(const JournalEntry &entry)
{
    const QString operation = OperationText(entry.operation);
    return entry.page ? QStringLiteral(u"%1 «%2»").arg(operation, CatalogEntry(*entry.page).caption)
                      : operation;
}

JournalEntryView::JournalEntryView(QWidget *parent) : QWidget(parent)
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

    // A second row captioned "Причина", for entering a reason; showEntry() hides it once the entry
    // has one.
    reasonRow = new QWidget(factsPanel);
    auto *reasonLayout = new QHBoxLayout(reasonRow);
    reasonLayout->setContentsMargins(0, 0, 0, 0);
    edtReason = new QLineEdit(reasonRow);
    edtReason->setObjectName(QStringLiteral("edtReason"));
    edtReason->setPlaceholderText(QStringLiteral(u"зачем была передача: вносится один раз"));
    edtReason->setMaxLength(500);
    btnReason = new QPushButton(QStringLiteral(u"Вн&ести причину"), reasonRow);
    btnReason->setObjectName(QStringLiteral("btnReason"));
    btnReason->setToolTip(QStringLiteral(u"Внести причину в запись журнала; изменить её потом "
                                         u"нельзя"));
    btnReason->setAutoDefault(false);
    reasonLayout->addWidget(edtReason, 1);
    reasonLayout->addWidget(btnReason);
    auto *reasonCaption = new QLabel(QStringLiteral(u"Прич&ина:"), factsPanel);
    reasonCaption->setBuddy(edtReason);
    facts->addRow(reasonCaption, reasonRow);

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

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // showEntry() shows either the facts or the notice, never both, so the left side gets 2 of 5
    // shares of the spare width in both cases and the list gets 3.
    layout->addWidget(factsPanel, 2);
    layout->addWidget(lblNoEntry, 2);
    layout->addWidget(tvDifferences, 3);

    connect(btnReason, &QPushButton::clicked, this, &JournalEntryView::giveReason);
    connect(edtReason, &QLineEdit::returnPressed, this, &JournalEntryView::giveReason);
    connect(edtReason, &QLineEdit::textChanged, this,
            [this](const QString &text) { btnReason->setEnabled(!text.trimmed().isEmpty()); });
    // Comes last, because showEntry() touches the widgets made above.
    showEntry(std::nullopt, false, QStringLiteral(u"Выберите запись в списке."));
}

// Finds a label by its name in Facts(), which must therefore be unique within the panel.
// showEntry() uses the result without a null check.
QLabel *JournalEntryView::fact(const char *name) const
{
    return factsPanel->findChild<QLabel *>(QLatin1StringView(name));
}

// Without an entry, `why` takes the place of the facts and the list is emptied and disabled.
// `local` decides, together with an empty reason, whether one may be given.
void JournalEntryView::showEntry(const std::optional<JournalEntry> &entry, bool local,
                                 const QString &why)
{
    // Compared before `shown` is overwritten below; afterwards each entry would look the same as
    // the last, and a reason typed for one would stay in the field for another.
    const bool sameEntry = shown && entry && shown->id == entry->id;
    shown = entry;
    ofThisComputer = local;
    factsPanel->setVisible(entry.has_value());
    lblNoEntry->setVisible(!entry);
    lblNoEntry->setText(why);
    tvDifferences->clear();
    if (!entry) {
        tvDifferences->setEnabled(false);
        return;
    }
    for (const Fact &fact : Facts())
        this->fact(fact.name)->setText(fact.text(*entry));
    // Once given, a reason is only shown; the one being typed survives a refresh.
    const bool canGive = local && entry->reason.isEmpty();
    reasonRow->setVisible(canGive);
    // Hides the caption along with the field; hiding reasonRow alone would leave the caption
    // standing.
    facts->setRowVisible(reasonRow, canGive);
    if (!sameEntry)
        edtReason->clear();
    // Set here too, because clearing a field that is already empty sends no textChanged, and a new
    // button starts enabled.
    btnReason->setEnabled(!edtReason->text().trimmed().isEmpty());

    tvDifferences->setEnabled(true);
    for (const JournalDifference &difference : entry->differences)
        new QTreeWidgetItem(tvDifferences,
                            {difference.page, difference.itemTitle, difference.caption,
                             difference.before, difference.after});
    if (entry->differences.isEmpty()) {
        auto *none = new QTreeWidgetItem(tvDifferences, {noDifferencesText(*entry)});
        // The explanation is a sentence, so it runs across the columns and is not cut off at the
        // first.
        none->setFirstColumnSpanned(true);
    }
    for (int column = 0; column < tvDifferences->columnCount(); ++column)
        tvDifferences->resizeColumnToContents(column);
}

// Pressing Enter in the field gets here even while the button is disabled, so the conditions are
// checked again. Nothing is cleared or hidden: that happens when the entry is shown again with its
// reason.
void JournalEntryView::giveReason()
{
    const QString reason = edtReason->text().trimmed();
    if (shown && ofThisComputer && shown->reason.isEmpty() && !reason.isEmpty())
        emit reasonGiven(shown->id, reason);
}

} // namespace kliro
