// The modification record ("Акт изменения настроек") printed after a write: where and when the
// panel's settings were changed and by whom, their fingerprints before and after, what changed
// in the pages' words, the checks to make on the panel for it with a box to tick each, and the
// signatures. Of a write's job with its retest plan, the act prints the plan instead: each check
// with the result standing for it, the sample and how it was drawn, the job's state, and a ready
// text for the site's journal of operation. HTML or an A4 PDF through the same printing as the
// configuration report.
#pragma once

#include "retestPlan.h"
#include "shownChanges.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kliro {

// The job a write belongs to, as the journal keeps it: the plan of its checks, every result
// given to them, and whether its last write was verified.
struct ActJob
{
    RetestPlan plan;
    QList<CheckOutcome> history; // in the order they were recorded
    bool writeVerified = false;
    // The register's site and panel the job belongs to; empty when it belongs to none.
    QString registerSite;
    QString registerPanel;
};

// The facts of one act. Texts from outside (the site, the technician) are printed as they are,
// never read as markup; one left empty leaves its line blank to be written in by hand.
struct ModificationRecord
{
    QString site;       // the site the panel serves
    QString entry;      // the journal entry the act is made from; empty for none
    QString port;       // the serial port the write went through
    QDateTime made;     // when the write ended
    QString technician; // who made the change
    QString computer;   // the computer it was made from
    QString fingerprintBefore;
    QString fingerprintAfter;
    QString verification; // the write's verification, in words ("Прибор считан: совпадает")
    // Of an act made from the journal: the entry's id and the hash of its record in the
    // journal's chain, so that the paper can be matched to the journal later; the lines are
    // left out when empty.
    QString journalEntry;
    QString journalHash;
    // Why the users' passwords are not in the act (an entry of the team's shared journal
    // carries none); empty when they are, and the line is left out.
    QString passwordsLeftOut;
    // What changed, as the comparison lists it (a password is always printed masked), and what
    // to check on the panel for it (ChangeChecks).
    QList<ShownDifference> changes;
    QStringList checks;

    // What the act must say first, above everything: a write whose check failed, a job whose
    // last try was cut. Empty for a write made and checked.
    QStringList notices;
    // Of a write whose check failed: per setting, what was written and what the panel holds
    // ("Реле / Пожар / Активность: записано 03м., в приборе 01м.").
    QStringList notAsWritten;
    // Whether the act may say that the settings were changed and the changed functions checked:
    // not for a write that was cut or whose check failed.
    bool writeChecked = true;
    // The reason the technician gave for the write, and the checks' warnings it was made over
    // ("Записать всё равно"), each as the box showed it.
    QString reason;
    QStringList warningsWrittenOver;
    // The job's plan and results; none for an act of an old journal's entry or of a read, which
    // lists the checks with a box to tick each.
    std::optional<ActJob> job;
};

// The state of the act's job (StateOfJob).
JobState ActJobState(const ActJob &job);

// How far the job's checks have come (ChecksDoneText); of a job whose last write was not
// verified it never says "неисправностей нет", whatever the checks found.
QString ActChecksDoneText(const ActJob &job);

// A change in short, as the site's journal of operation takes it: "ШС09 задержки 30/60 → 60/60";
// a password as "Пользователь 3 пароль изменён".
QString ShortChangeText(const ShownDifference &change);

// The ready text for the site's journal of operation: "12.03.2026. Изменены настройки прибора
// «Школа № 5», прибор 1: ШС09 задержки 30/60 → 60/60. Проверено: 4 из 4, неисправностей нет.
// Техник Иванов И. И." The panel is the register's where the job belongs to one, else the
// act's site; the checks are the job's (none without a job), an open job's saying "проверки не
// завершены".
QString OperationJournalText(const ModificationRecord &record);

// What the act says of a write whose check failed.
QString CheckFailedNotice(); // "Проверка записи не пройдена: прибор хранит не то, что записано"
// What the act of a job says at its top while checks of its plan have no result.
QString ChecksUnfinishedNotice(); // "Проверки не завершены"

// An act's changes, checks and fingerprints from the settings before and after the write
// (passwords masked in the changes); the other facts are left for the caller.
ModificationRecord MakeModificationRecord(const SharedData &before, const SharedData &after);

// The act as an HTML document (UTF-8 when saved).
QString ModificationRecordHtml(const ModificationRecord &record);

// The act as HTML or PDF by the name's extension (".html"/".htm" or ".pdf", any case), written
// whole or not at all; every PDF page has the act's time and the site at its top and
// "Страница N из M" at its foot. False with the technician's message in `error` for another
// extension or a failed write. The PDF needs a QGuiApplication (fonts).
bool IsModificationRecordFileName(const QString &path);
bool WriteModificationRecord(const ModificationRecord &record, const QString &path, QString *error);

} // namespace kliro
