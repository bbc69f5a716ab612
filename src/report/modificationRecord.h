// The modification record ("Акт изменения настроек") printed after a write: where and when the
// panel's settings were changed and by whom, their fingerprints before and after, what changed
// in the pages' words, the checks to make on the panel for it with a box to tick each, and the
// signatures. HTML or an A4 PDF through the same printing as the configuration report.
#pragma once

#include "shownChanges.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace kliro {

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
};

// What the act says of a write whose check failed.
QString CheckFailedNotice(); // "Проверка записи не пройдена: прибор хранит не то, что записано"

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
