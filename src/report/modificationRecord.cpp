#include "modificationRecord.h"

#include "changeChecks.h"
#include "fingerprint.h"
#include "printedDocument.h"
#include "untTables.h"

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

// Whether a check of the job's plan still lacks a result that closes it, whatever its write.
bool checksUnfinished(const ActJob &job)
{
    return StateOfJob(job.plan, job.history, true) == JobState::Open;
}

// The job is done when its checks are and its write was verified.
bool jobDone(const ActJob &job)
{
    const JobState state = ActJobState(job);
    return state == JobState::Closed || state == JobState::ClosedWithFaults;
}

// The first letter small, unless the word is an abbreviation ("ШС"): the caption stands inside
// a sentence.
QString inSentence(QString text)
{
    if (text.size() > 1 && text[0].isUpper() && text[1].isLower())
        text[0] = text[0].toLower();
    return text;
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
    QStringList notices = record.notices;
    if (record.job && checksUnfinished(*record.job))
        notices.prepend(ChecksUnfinishedNotice());
    QString html;
    for (const QString &notice : notices)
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

// A result as the plan's row shows it; empty for none, the box to fill in on paper.
QString resultText(const std::optional<CheckOutcome> &outcome)
{
    if (!outcome)
        return {};
    const QString result = CheckResultText(outcome->result);
    return outcome->note.trimmed().isEmpty()
               ? result
               : QStringLiteral("%1: %2").arg(result, outcome->note.trimmed());
}

QString outcomeTime(const CheckOutcome &outcome)
{
    return outcome.whenUtc.isValid() ? PrintedDateText(outcome.whenUtc.toLocalTime()) : QString();
}

// The rows of the plan's checks `sampled` or not, numbered as the plan numbers them (the number
// the journal window and `kliro-tool checks` take).
QString planTable(const ActJob &job, bool sampled)
{
    const QList<std::optional<CheckOutcome>> standing = StandingOutcomes(job.plan, job.history);
    QString html = PrintedTableStart();
    // Widths fixed so that both tables of the plan stand alike and a name or a time is not cut.
    html += QStringLiteral(u"<thead><tr bgcolor=\"#e8e8e8\"><th align=\"left\" width=\"5%\">№</th>"
                           u"<th align=\"left\" width=\"41%\">Что проверить</th>"
                           u"<th align=\"left\" width=\"22%\">Результат</th>"
                           u"<th align=\"left\" width=\"16%\">Техник</th>"
                           u"<th align=\"left\" width=\"16%\">Время</th></tr></thead>\n");
    for (qsizetype i = 0; i < job.plan.checks.size(); ++i) {
        if (job.plan.checks[i].sampled != sampled)
            continue;
        const std::optional<CheckOutcome> &outcome = standing[i];
        html += QStringLiteral("<tr><td>%1</td>%2%3%4%5</tr>\n")
                    .arg(i + 1)
                    .arg(PrintedValueCell(job.plan.checks[i].line),
                         PrintedValueCell(resultText(outcome)),
                         PrintedValueCell(outcome ? outcome->technician : QString()),
                         PrintedValueCell(outcome ? outcomeTime(*outcome) : QString()));
    }
    return html + QStringLiteral("</table>\n");
}

// The checks of the job's plan with the result standing for each: the change's own, then the
// sample of the loops it leaves untouched with how it was drawn, then the results given earlier
// that later ones stand over, and the job's state.
QString planSection(const ModificationRecord &record, const ActJob &job)
{
    const auto anyOf = [&](bool sampled) {
        return std::any_of(job.plan.checks.begin(), job.plan.checks.end(),
                           [&](const PlanCheck &check) { return check.sampled == sampled; });
    };
    QString html = QStringLiteral(u"<h2>Проверки после изменения</h2>\n");
    html += QStringLiteral(u"<p>Каждая изменённая функция прибора должна быть проверена после "
                           u"изменения настроек. Напечатаны результаты, внесённые в журнал; в "
                           u"пустой графе «Результат» отметьте результат проверки.</p>\n");
    if (!record.notAsWritten.isEmpty())
        html += QStringLiteral(u"<p>Настройки, которые прибор хранит не так, как записано, "
                               u"перечислены выше: повторите запись или проверьте прибор.</p>\n");
    html += anyOf(false) ? planTable(job, false)
                         : QStringLiteral(u"<p>Изменения не затрагивают функций, которые "
                                          u"проверяются на приборе.</p>\n");

    html += QStringLiteral(u"<h2>Выборка ШС, не затронутых изменением</h2>\n<p>%1</p>\n")
                .arg(esc(SampleDrawText(job.plan)));
    if (anyOf(true))
        html += planTable(job, true);

    const QList<std::optional<CheckOutcome>> standing = StandingOutcomes(job.plan, job.history);
    QStringList earlier;
    for (const CheckOutcome &outcome : job.history)
        if (outcome.check >= 0 && outcome.check < standing.size() && standing[outcome.check] &&
            !(*standing[outcome.check] == outcome))
            earlier << QStringLiteral(u"№ %1: %2 — %3, %4")
                           .arg(outcome.check + 1)
                           .arg(resultText(outcome), outcome.technician, outcomeTime(outcome));
    html += listSection(QStringLiteral(u"Прежние результаты (заменены более поздними)"), earlier);

    html += QStringLiteral(u"<h2>Состояние работы</h2>\n<p>Состояние работы: %1</p>\n<p>%2</p>\n")
                .arg(esc(JobStateText(ActJobState(job))), esc(ActChecksDoneText(job)));
    return html;
}

QString operationJournalSection(const ModificationRecord &record)
{
    return QStringLiteral(u"<h2>Для журнала эксплуатации систем противопожарной защиты</h2>\n"
                          u"<p>%1</p>\n")
        .arg(esc(OperationJournalText(record)));
}

QString signaturesSection(const ModificationRecord &record)
{
    const QString line = QStringLiteral("____________________");
    const QString technician = record.technician.isEmpty() ? line : esc(record.technician);
    // Nobody signs a failed or unfinished write as done, nor a write that changed nothing as a
    // change: that one is signed as written unchanged, whatever its sample's checks found.
    // Bytes no page shows that differ make it neither.
    const bool unchanged =
        record.changes.isEmpty() && record.fingerprintBefore == record.fingerprintAfter;
    QString done;
    if (record.writeChecked && unchanged)
        done = QStringLiteral(u"<p>Настройки прибора записаны без изменений.</p>\n");
    else if (record.writeChecked && !record.changes.isEmpty() &&
             (!record.job || jobDone(*record.job)))
        done = QStringLiteral(u"<p>Настройки изменены, изменённые функции проверены.</p>\n");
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

QString ChecksUnfinishedNotice()
{
    return QStringLiteral(u"Проверки не завершены");
}

JobState ActJobState(const ActJob &job)
{
    return StateOfJob(job.plan, job.history, job.writeVerified);
}

QString ActChecksDoneText(const ActJob &job)
{
    const QString done = ChecksDoneText(job.plan, job.history);
    if (job.writeVerified)
        return done;
    // Checks made on a panel that may not hold what was meant prove no freedom from faults.
    const QString unverified = QStringLiteral(u"; запись в прибор не проверена");
    int given = 0;
    int faults = 0;
    for (const std::optional<CheckOutcome> &outcome : StandingOutcomes(job.plan, job.history)) {
        if (!outcome || outcome->result == CheckResult::NotChecked)
            continue;
        ++given;
        faults += outcome->result == CheckResult::Faulty;
    }
    if (faults > 0)
        return done + unverified;
    return QStringLiteral(u"Проверено: %1 из %2").arg(given).arg(job.plan.checks.size()) +
           unverified;
}

QString ShortChangeText(const ShownDifference &change)
{
    QString place = TitleInSentence(change.itemTitle.trimmed()).trimmed();
    // The communicator's items are its own settings, named by no number of their own.
    if (change.page == PageId::Communicator)
        place = CatalogEntry(change.page).caption + u' ' + inSentence(place);
    if (isPassword(change))
        return place + QStringLiteral(u" пароль изменён");
    // "Задержки - вход/выход:" is "задержки": the values show which.
    QString caption = TitleInSentence(change.caption.trimmed()).trimmed();
    if (const qsizetype dash = caption.indexOf(QStringLiteral(" - ")); dash > 0)
        caption.truncate(dash);
    const auto value = [](const QString &text) {
        const QString shown = text.simplified();
        return shown.isEmpty() ? QStringLiteral(u"(пусто)") : shown;
    };
    const QString what = caption.isEmpty() ? place : place + u' ' + inSentence(caption);
    return QStringLiteral(u"%1 %2 → %3").arg(what, value(change.first), value(change.second));
}

QString OperationJournalText(const ModificationRecord &record)
{
    const QString day = record.made.isValid() ? record.made.toString(QStringLiteral("dd.MM.yyyy"))
                                              : QStringLiteral("__.__.____");
    QString panel;
    if (record.job && !record.job->registerSite.isEmpty())
        panel = record.job->registerPanel.isEmpty()
                    ? QStringLiteral(u" «%1»").arg(record.job->registerSite)
                    : QStringLiteral(u" «%1», %2")
                          .arg(record.job->registerSite, record.job->registerPanel);
    else if (!record.site.isEmpty())
        panel = QStringLiteral(u" «%1»").arg(record.site);
    QStringList changes;
    for (const ShownDifference &change : record.changes)
        changes << ShortChangeText(change);
    QStringList sentences{day + u'.'};
    sentences << (changes.isEmpty()
                      ? QStringLiteral(u"Настройки прибора%1 записаны без изменений.").arg(panel)
                      : QStringLiteral(u"Изменены настройки прибора%1: %2")
                            .arg(panel, changes.join(QStringLiteral("; "))));
    // A value that ends with its own full stop ("03м.") ends the sentence too.
    if (!sentences.last().endsWith(u'.'))
        sentences.last() += u'.';
    // Copied out of the act, the text says itself that the checks are not done.
    if (record.job)
        sentences << ActChecksDoneText(*record.job) +
                         (ActJobState(*record.job) == JobState::Open
                              ? QStringLiteral(u"; проверки не завершены.")
                              : QStringLiteral("."));
    QString technician = record.technician.trimmed();
    if (technician.isEmpty())
        technician = QStringLiteral("____________________");
    else if (!technician.endsWith(u'.'))
        technician += u'.';
    sentences << QStringLiteral(u"Техник %1").arg(technician);
    return sentences.join(u' ');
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
    html += record.job ? planSection(record, *record.job) : checksSection(record);
    html += signaturesSection(record);
    if (record.job)
        html += operationJournalSection(record);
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
