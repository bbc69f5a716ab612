#include "modificationRecord.h"

#include "changeChecks.h"
#include "fingerprint.h"
#include "printedDocument.h"

#include <algorithm>
#include <array>

namespace kliro {

namespace {

QString esc(const QString &text)
{
    return text.toHtmlEscaped();
}

QString recordTitle()
{
    return QStringLiteral(u"Акт изменения настроек");
}

// Whatever the caller's differences show, a password is never printed.
bool isPassword(const ShownDifference &difference)
{
    return difference.page == PageId::Users &&
           difference.cells == QList<int>{int(UserColumn::Password)};
}

// Where, when and by whom; what the panel held before and holds after.
QString factsTable(const ModificationRecord &record)
{
    const std::array<std::pair<const char16_t *, QString>, 9> rows = {{
        {u"Объект:", record.site},
        {u"Порт:", record.port},
        // Seconds too: the act is matched with the journal's entry by its time.
        {u"Время записи:", record.made.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))},
        {u"Техник:", record.technician},
        {u"Компьютер:", record.computer},
        {u"Отпечаток настроек до записи:", record.fingerprintBefore},
        {u"Отпечаток настроек после записи:", record.fingerprintAfter},
        {u"Проверка записи:", record.verification},
        {u"Причина изменения:", record.reason},
    }};
    const auto row = [](const QString &caption, QString value) {
        // A message that starts with its row's caption ("Проверка записи: блок 96 …") says it
        // once.
        if (value.startsWith(caption))
            value = value.mid(caption.size()).trimmed();
        return QStringLiteral("<tr><th align=\"left\" width=\"35%\">%1</th>%2</tr>\n")
            .arg(esc(caption), PrintedValueCell(value));
    };
    QString html = PrintedTableStart();
    for (const auto &[caption, value] : rows)
        html += row(QString::fromUtf16(caption), value);
    if (!record.passwordsLeftOut.isEmpty())
        html += row(QStringLiteral(u"Пароли пользователей:"), record.passwordsLeftOut);
    if (!record.journalEntry.isEmpty())
        html += row(QStringLiteral(u"Запись журнала:"), record.journalEntry);
    if (!record.journalHash.isEmpty())
        html += row(QStringLiteral(u"Хеш записи в журнале (SHA-256):"), record.journalHash);
    return html + QStringLiteral("</table>\n");
}

// The act's first words where the write is not done as it should be.
QString noticesSection(const ModificationRecord &record)
{
    QString html;
    for (const QString &notice : record.notices)
        html +=
            QStringLiteral("<p><b><font color=\"#c00000\">%1</font></b></p>\n").arg(esc(notice));
    return html;
}

QString listSection(const QString &title, const QStringList &lines)
{
    if (lines.isEmpty())
        return {};
    QString html = QStringLiteral("<h2>%1</h2>\n<ul>\n").arg(esc(title));
    for (const QString &line : lines)
        html += QStringLiteral("<li>%1</li>\n").arg(esc(line));
    return html + QStringLiteral("</ul>\n");
}

QString headerRow(const QStringList &captions)
{
    QString html = QStringLiteral("<thead><tr bgcolor=\"#e8e8e8\">");
    for (const QString &caption : captions)
        html += QStringLiteral("<th align=\"left\">%1</th>").arg(esc(caption));
    return html + QStringLiteral("</tr></thead>\n");
}

QString changesSection(const ModificationRecord &record)
{
    QString html = QStringLiteral(u"<h2>Изменения</h2>\n");
    if (record.changes.isEmpty())
        return html + QStringLiteral(u"<p>Изменений нет.</p>\n");
    html += PrintedTableStart();
    html +=
        headerRow({QStringLiteral(u"Страница"), QStringLiteral(u"Элемент"),
                   QStringLiteral(u"Столбец"), QStringLiteral(u"Было"), QStringLiteral(u"Стало")});
    for (const ShownDifference &change : record.changes) {
        const bool masked = isPassword(change);
        html += QStringLiteral("<tr>%1%2%3%4%5</tr>\n")
                    .arg(PrintedValueCell(CatalogEntry(change.page).caption),
                         PrintedValueCell(change.itemTitle), PrintedValueCell(change.caption),
                         PrintedValueCell(masked ? MaskedPasswordText() : change.first),
                         PrintedValueCell(masked ? MaskedPasswordText() : change.second));
    }
    return html + QStringLiteral("</table>\n");
}

// One row per check, the last cell left empty: the box the technician ticks.
QString checksSection(const ModificationRecord &record)
{
    QString html = QStringLiteral(u"<h2>Проверки после изменения</h2>\n");
    if (record.changes.isEmpty() && record.checks.isEmpty())
        return html + QStringLiteral(u"<p>Изменений нет, проверки не требуются.</p>\n");
    html += QStringLiteral(u"<p>Каждая изменённая функция прибора должна быть проверена после "
                           u"изменения настроек. Отметьте каждую выполненную проверку.</p>\n");
    // What the panel holds otherwise than written is no change to check but a write to repeat.
    if (!record.notAsWritten.isEmpty())
        html += QStringLiteral(u"<p>Настройки, которые прибор хранит не так, как записано, "
                               u"перечислены выше: их проверки нет в списке — повторите запись "
                               u"или проверьте прибор.</p>\n");
    if (record.checks.isEmpty() && !record.notAsWritten.isEmpty())
        return html;
    if (record.checks.isEmpty())
        return html + QStringLiteral(u"<p>Изменения не затрагивают функций, которые "
                                     u"проверяются на приборе.</p>\n");
    html += PrintedTableStart();
    html += QStringLiteral(u"<thead><tr bgcolor=\"#e8e8e8\"><th align=\"left\" width=\"5%\">№</th>"
                           u"<th align=\"left\">Что проверить</th>"
                           u"<th align=\"center\" width=\"12%\">Проверено</th></tr></thead>\n");
    for (qsizetype i = 0; i < record.checks.size(); ++i)
        html += QStringLiteral("<tr><td>%1</td>%2<td>&nbsp;</td></tr>\n")
                    .arg(i + 1)
                    .arg(PrintedValueCell(record.checks[i]));
    return html + QStringLiteral("</table>\n");
}

QString signaturesSection(const ModificationRecord &record)
{
    const QString line = QStringLiteral("____________________");
    const QString technician = record.technician.isEmpty() ? line : esc(record.technician);
    // Nobody signs a failed or unfinished write as done.
    const QString done = record.writeChecked
                             ? QStringLiteral(u"<p>Настройки изменены, изменённые функции "
                                              u"проверены.</p>\n")
                             : QString();
    return QStringLiteral(u"<h2>Подписи</h2>\n%3"
                          u"<p>Техник: %1 (подпись) / %2 /</p>\n"
                          u"<p>Представитель заказчика: %1 (подпись) / %1 /</p>\n"
                          u"<p>Дата: «____» ______________ 20____ г.</p>\n")
        .arg(line, technician, done);
}

PrintedDocument printedRecord(const ModificationRecord &record)
{
    const QString topLeft =
        record.made.isValid()
            ? QStringLiteral(u"%1 от %2").arg(recordTitle(), PrintedDateText(record.made))
            : recordTitle();
    QStringList subject;
    if (!record.site.isEmpty())
        subject << QStringLiteral(u"Объект: %1").arg(record.site);
    if (!record.entry.isEmpty())
        subject << QStringLiteral(u"запись журнала %1").arg(record.entry);
    return {recordTitle() + QStringLiteral(u" прибора КЛИРО"),
            topLeft,
            record.site,
            QStringLiteral(u"акт"),
            false,
            subject.join(QStringLiteral("; "))};
}

} // namespace

QString CheckFailedNotice()
{
    return QStringLiteral(u"Проверка записи не пройдена: прибор хранит не то, что записано");
}

ModificationRecord MakeModificationRecord(const SharedData &before, const SharedData &after)
{
    ModificationRecord record;
    record.fingerprintBefore = SettingsFingerprint(before);
    record.fingerprintAfter = SettingsFingerprint(after);
    // In tab order, as the checks are: the comparison lists them in the codecs' order.
    record.changes = ShownDifferences(before, after, false);
    std::stable_sort(record.changes.begin(), record.changes.end(),
                     [](const ShownDifference &a, const ShownDifference &b) {
                         return int(a.page) < int(b.page);
                     });
    record.checks = ChangeChecks(before, after);
    return record;
}

QString ModificationRecordHtml(const ModificationRecord &record)
{
    const QString title = recordTitle() + QStringLiteral(u" прибора КЛИРО");
    QString html =
        QStringLiteral("<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n"
                       "<meta charset=\"utf-8\">\n<title>%1</title>\n%2</head>\n<body>\n")
            .arg(esc(title), PrintedStyle());
    html += QStringLiteral("<h1>%1</h1>\n").arg(esc(title));
    html += noticesSection(record);
    html += factsTable(record);
    html += listSection(QStringLiteral(u"Записано не так, как отправлено"), record.notAsWritten);
    html += listSection(QStringLiteral(u"Записано, несмотря на предупреждения"),
                        record.warningsWrittenOver);
    html += changesSection(record);
    html += checksSection(record);
    html += signaturesSection(record);
    return html + QStringLiteral("</body>\n</html>\n");
}

bool IsModificationRecordFileName(const QString &path)
{
    return IsPrintedFileName(path);
}

bool WriteModificationRecord(const ModificationRecord &record, const QString &path, QString *error)
{
    return WritePrinted(ModificationRecordHtml(record), printedRecord(record), path, error);
}

} // namespace kliro
