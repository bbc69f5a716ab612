// The modification record after a write, as the technician prints it: the sample configuration
// as the panel held it, the same after edits through the pages' own rules, the act written to
// real files and read back, the PDF through poppler's pdfinfo and pdftotext, the HTML through
// QTextDocument.
#include "changeChecks.h"
#include "fingerprint.h"
#include "journalAct.h"
#include "loopPicker.h"
#include "loops.h"
#include "modificationRecord.h"
#include "pdfArchive.h"
#include "printedDocument.h"
#include "retestPlan.h"
#include "testImages.h"
#include "untSettingsFile.h"
#include "users.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <algorithm>

using namespace kliro;
using namespace kliro::test;
using namespace Qt::StringLiterals;

namespace {

// The facts the journal would give.
const QString Site = u"Школа № 5 <корпус 2> & пост \"А\""_s;
const QString Technician = u"Иванов И. И."_s;

// A password of user 3 no text of the act may hold, before or after.
const QByteArray NewPassword = "73915046";

// What the edits below must call for, in tab order.
const QStringList ExpectedChecks = {
    u"Пожар (П): проверить работу выхода"_s,
    u"ШС21: проверить срабатывание; задержки вход/выход 30/60 с"_s,
    u"Реле 1: проверить срабатывание от ШС02, ШС07"_s,
    u"ОК04: проверить срабатывание от ШС09, ШС10 по \"ИЛИ\", от ОК09 по \"ИЛИ\"; задержка "
    u"включения 60 с"_s,
    u"БСПК: проверить дозвон по номеру 2 (2345000)"_s,
    u"Пользователь 3: проверить вход по новому паролю"_s,
};

QString runPoppler(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(QStandardPaths::findExecutable(program), args);
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The text of a PDF's pages, each with its whitespace simplified: a cell's text may wrap.
QStringList pdfPages(const QString &path)
{
    QStringList pages =
        runPoppler(u"pdftotext"_s, {u"-enc"_s, u"UTF-8"_s, path, u"-"_s}).split(u'\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    for (QString &page : pages)
        page = page.simplified();
    return pages;
}

bool havePoppler()
{
    return !QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty() &&
           !QStandardPaths::findExecutable(u"pdfinfo"_s).isEmpty();
}

QString cellText(const QTextTableCell &cell)
{
    QTextCursor cursor = cell.firstCursorPosition();
    cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    return cursor.selectedText().simplified();
}

// Every table of an HTML document, row by row, cell by cell.
QList<QList<QStringList>> htmlTables(const QString &html)
{
    QTextDocument document;
    document.setHtml(html);
    QList<QList<QStringList>> tables;
    for (auto it = document.rootFrame()->begin(); !it.atEnd(); ++it) {
        const auto *table = qobject_cast<const QTextTable *>(it.currentFrame());
        if (!table)
            continue;
        QList<QStringList> rows;
        for (int row = 0; row < table->rows(); ++row) {
            QStringList cells;
            for (int column = 0; column < table->columns(); ++column)
                cells << cellText(table->cellAt(row, column));
            rows << cells;
        }
        tables << rows;
    }
    return tables;
}

// The edits the acts of jobs below are made of, each through its page's own rule.
void applyEdit(SharedData &data, const QString &edit)
{
    if (edit == u"loop 9 delays") {
        QVERIFY(data.copies.loops.chooseEntryDelay(8, 2)); // 30/60 → 60/60
    } else if (edit == u"relay 1 binding mode") {
        QVERIFY(data.copies.relays.chooseBindingMode(6, 1)); // "И" → "ИЛИ"
    } else if (edit == u"fire relay activity") {
        QVERIFY(data.copies.relays.chooseActivity(0, 0)); // 03м. → 01м.
    } else if (edit == u"fire output") {
        QVERIFY(data.copies.outputs.chooseConnection(2, OutputConnected));
    } else if (edit == u"phone 2") {
        QVERIFY(data.copies.communicator.choosePhoneField(1, 0, u"2345000"_s));
    } else if (edit == u"user 3 password") {
        for (int i = 0; i < PasswordSize; ++i)
            data.SettingsImage[PasswordsAddress + PasswordSize * 2 + i] = quint8(NewPassword[i]);
        DecodeUsers(data.SettingsImage, data.copies.users);
    } else {
        QFAIL(qPrintable(u"no such edit: "_s + edit));
    }
}

const QString FaultNote = u"не срабатывает от извещателя № 3"_s;

// When the first result of a test's job was given; each next check's a minute later.
QDateTime resultTime(int check)
{
    return QDateTime(QDate(2026, 3, 12), QTime(9, 0), Qt::UTC).addSecs(60 * check);
}

// The job of a write that left the panel as `after`, with the results `results` gives its
// plan's checks in order, a letter a check: "S" Исправно, "F" Неисправно with FaultNote, "N"
// Не проверено, "." none given.
ActJob jobWith(const QStringList &changeChecks, const SharedData &after, const QString &results,
               bool writeVerified)
{
    ActJob job;
    job.plan = MakeRetestPlan(changeChecks, after, 20260312);
    job.writeVerified = writeVerified;
    for (int check = 0; check < results.size(); ++check) {
        const QChar letter = results[check];
        if (letter == u'.')
            continue;
        const CheckResult result = letter == u'S'   ? CheckResult::Sound
                                   : letter == u'F' ? CheckResult::Faulty
                                                    : CheckResult::NotChecked;
        job.history << CheckOutcome{check, result,
                                    result == CheckResult::Faulty ? FaultNote : QString(),
                                    Technician, resultTime(check)};
    }
    return job;
}

// A result as the act's row shows it: the box left empty for none.
QStringList planRow(const ActJob &job, int check)
{
    const QString line = job.plan.checks[check].line;
    const QList<std::optional<CheckOutcome>> standing = StandingOutcomes(job.plan, job.history);
    const std::optional<CheckOutcome> &outcome = standing[check];
    if (!outcome)
        return {QString::number(check + 1), line, {}, {}, {}};
    QString result = CheckResultText(outcome->result);
    if (!outcome->note.isEmpty())
        result += u": "_s + outcome->note;
    return {QString::number(check + 1), line, result, outcome->technician,
            PrintedDateText(outcome->whenUtc.toLocalTime())};
}

} // namespace

class TestModificationRecord : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    SharedData before; // the sample, as the panel held it
    SharedData after;  // after the technician's edits, as they were written
    ModificationRecord record;

private slots:
    void initTestCase();
    void pdfCarriesTheAct();
    void pdfIsForTheArchive();
    void longActHeadsEveryPage();
    void htmlHasATableOfChangesAndABoxPerCheck();
    void passwordsNeverPrinted();
    void nothingChanged();
    void sharedEntryKeepsPasswordChecks();
    void failedWriteKeepsTarget_data();
    void failedWriteKeepsTarget();
    void actSaysHowTheWriteEnded_data();
    void actSaysHowTheWriteEnded();
    void operationJournalText_data();
    void operationJournalText();
    void actOfAJob_data();
    void actOfAJob();
    void pdfOfAJobCarriesItsResults();
    void labelledLine_data();
    void labelledLine();
    void checkLinesCarryLabels_data();
    void checkLinesCarryLabels();
    void writeThatChangedNothing_data();
    void writeThatChangedNothing();
};

void TestModificationRecord::initTestCase()
{
    QVERIFY(dir.isValid());
    QVERIFY(LoadSettingsFile(before, QStringLiteral(KLIRO_SAMPLE_FILE)));
    after = before;

    // One edit on every page a write changes, each through the page's own rule.
    QVERIFY(after.copies.outputs.chooseConnection(2, OutputConnected));
    QVERIFY(after.copies.loops.chooseMode(20, LoopModeGuarded));
    QVERIFY(after.copies.loops.chooseEntryDelay(20, 1));
    QVERIFY(after.copies.loops.chooseExitDelay(20, 2));
    const LoopPickerRow relay1 = *LoopPickerRow::fromTag(Relay1);
    LoopChecks checks;
    LoadChecks(checks, after.copies.bindings, relay1);
    checks.items[1].checked = true; // ШС02 beside ШС07
    QVERIFY(
        StoreChecks(after.copies.bindings, relay1, checks, after.copies.loopBindingLabel(relay1)));
    QVERIFY(after.copies.switches.chooseDelay(3, 2));
    QVERIFY(after.copies.communicator.choosePhoneField(1, 0, u"2345000"_s));
    // The users page has no editor: a new password comes with other settings.
    for (int i = 0; i < PasswordSize; ++i)
        after.SettingsImage[PasswordsAddress + PasswordSize * 2 + i] = quint8(NewPassword[i]);
    DecodeUsers(after.SettingsImage, after.copies.users);

    record = MakeModificationRecord(before, after);
    record.site = Site;
    record.entry = u"5f0c2a9e-1d3b-4c6a-9e8f-0a1b2c3d4e5f"_s;
    record.port = u"/dev/ttyUSB0"_s;
    record.made = QDateTime(QDate(2026, 3, 4), QTime(14, 5, 9));
    record.technician = Technician;
    record.computer = u"ПК-ИНЖЕНЕР"_s;
    record.verification = u"Прибор считан после записи: совпадает"_s;
    QCOMPARE(record.checks, ExpectedChecks);
    QCOMPARE(record.fingerprintBefore, SettingsFingerprint(before));
    QCOMPARE(record.fingerprintAfter, SettingsFingerprint(after));
    QVERIFY(record.fingerprintBefore != record.fingerprintAfter);
}

// A4 pages with the act's time and the site atop each and its number below; the facts, the
// changes in the pages' words, every check line and the signatures in the text.
void TestModificationRecord::pdfCarriesTheAct()
{
    if (!havePoppler())
        QSKIP("pdftotext and pdfinfo (Debian package poppler-utils) are needed to read the PDF");
    const QString out = dir.filePath(u"акт.pdf"_s);
    QString error;
    QVERIFY2(WriteModificationRecord(record, out, &error), qPrintable(error));

    const QString info = runPoppler(u"pdfinfo"_s, {out});
    QVERIFY2(info.contains(QRegularExpression(u"Page size:\\s+595(\\.\\d+)? x 842 pts"_s)),
             qPrintable(info));
    QVERIFY2(info.contains(u"Акт изменения настроек прибора КЛИРО"_s), qPrintable(info));
    const QStringList pages = pdfPages(out);
    QVERIFY(!pages.isEmpty());
    for (qsizetype page = 0; page < pages.size(); ++page) {
        const QString &text = pages[page];
        QVERIFY2(text.contains(u"Страница %1 из %2"_s.arg(page + 1).arg(pages.size())),
                 qPrintable(text));
        QVERIFY2(text.contains(u"Акт изменения настроек от 04.03.2026 14:05"_s), qPrintable(text));
        QVERIFY2(text.contains(Site), qPrintable(text));
    }

    const QString all = pages.join(u' ');
    for (const QString &fact :
         {u"Объект: "_s + Site, u"Порт: /dev/ttyUSB0"_s, u"Время записи: 04.03.2026 14:05:09"_s,
          u"Техник: "_s + Technician, u"Компьютер: ПК-ИНЖЕНЕР"_s,
          u"Отпечаток настроек до записи: "_s + record.fingerprintBefore,
          u"Отпечаток настроек после записи: "_s + record.fingerprintAfter,
          u"Проверка записи: Прибор считан после записи: совпадает"_s})
        QVERIFY2(all.contains(fact), qPrintable(fact));

    // A change of every page, before then after, under its page and item.
    for (const QString &change :
         {u"Выходы Пожар (П): Подключение: Отключен Подключен"_s,
          u"Шлейфы ШС21: Режим работы: Выключен Охранный"_s,
          u"Шлейфы ШС21: Задержки - вход/выход: ---/--- 30/60"_s,
          u"Реле Реле 1: Привязка ШС: 7 2, 7"_s, u"Ключи ОК04: Задержка: 0 60"_s,
          u"БСПК Номер телефона: Телефон 2: 2345678 2345000"_s,
          u"Пользователи Пользователь 3: Пароль: ******** ********"_s})
        QVERIFY2(all.contains(change), qPrintable(change));

    // The checks in order, numbered, after the sentence that asks for them all.
    qsizetype at = all.indexOf(u"Каждая изменённая функция прибора должна быть проверена"_s);
    QVERIFY(at > all.indexOf(u"Проверки после изменения"_s));
    for (qsizetype i = 0; i < ExpectedChecks.size(); ++i) {
        const QString numbered = u"%1 %2"_s.arg(i + 1).arg(ExpectedChecks[i]);
        const qsizetype next = all.indexOf(numbered, at);
        QVERIFY2(next > at, qPrintable(numbered));
        at = next;
    }

    const qsizetype signatures = all.indexOf(u"Подписи"_s, at);
    QVERIFY(signatures > at);
    const QString tail = all.mid(signatures);
    QVERIFY2(tail.contains(u"Техник: ____________________ (подпись) / "_s + Technician + u" /"_s),
             qPrintable(tail));
    QVERIFY(tail.contains(
        u"Представитель заказчика: ____________________ (подпись) / ____________________ /"_s));
    QVERIFY(tail.contains(u"Дата: «____» ______________ 20____ г."_s));
}

// The act is a record kept for years: PDF/A-1b, its subject (site and journal entry) in the
// metadata an archive indexes, even where the site needs escaping in XML.
void TestModificationRecord::pdfIsForTheArchive()
{
    if (!havePdfArchiveTools())
        QSKIP("qpdf (Debian package qpdf), pdfinfo and pdffonts (poppler-utils) are needed");
    const QString title = u"Акт изменения настроек прибора КЛИРО"_s;
    QString error;
    const QString out = dir.filePath(u"архив.pdf"_s);
    QVERIFY2(WriteModificationRecord(record, out, &error), qPrintable(error));
    QStringList faults = pdfArchiveFaults(
        out, title, u"Объект: %1; запись журнала %2"_s.arg(record.site, record.entry));
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));

    ModificationRecord marked = record;
    marked.site = u"Склад <Север> & «Юг»"_s;
    QVERIFY2(WriteModificationRecord(marked, out, &error), qPrintable(error));
    faults = pdfArchiveFaults(out, title,
                              u"Объект: %1; запись журнала %2"_s.arg(marked.site, marked.entry));
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
}

// An act of many changes runs over several pages: each has the header and its number, and the
// signatures stand whole on one page.
void TestModificationRecord::longActHeadsEveryPage()
{
    if (!havePoppler())
        QSKIP("pdftotext and pdfinfo (Debian package poppler-utils) are needed to read the PDF");
    ImageBytes image = before.SettingsImage;
    for (int loop = 0; loop < LoopCount; ++loop)
        image[LoopModesAddress + loop] ^= 0xC1; // every loop's mode and relay bindings
    for (int address = SwitchSettingsAddress; address <= SwitchSettingsRange.last; ++address)
        image[address] ^= 0xE0;
    const auto changed = DecodedSettings(image);
    ModificationRecord many = MakeModificationRecord(before, *changed);
    many.site = Site;
    many.made = record.made;
    QVERIFY(many.checks.size() > 40);

    const QString out = dir.filePath(u"длинный акт.pdf"_s);
    QString error;
    QVERIFY2(WriteModificationRecord(many, out, &error), qPrintable(error));
    const QStringList pages = pdfPages(out);
    QVERIFY2(pages.size() > 1, qPrintable(pages.join(u'|')));
    for (qsizetype page = 0; page < pages.size(); ++page) {
        QVERIFY(pages[page].contains(u"Страница %1 из %2"_s.arg(page + 1).arg(pages.size())));
        QVERIFY(pages[page].contains(u"Акт изменения настроек от 04.03.2026 14:05"_s));
    }
    const QString all = pages.join(u' ');
    for (const QString &check : many.checks)
        QVERIFY2(all.contains(check), qPrintable(check));
    const QString &last = pages.last();
    QVERIFY(last.contains(u"Техник: "_s) && last.contains(u"Дата: "_s));
}

// The changes a table of page, item, caption, before, after; the checks a table whose last
// cell in each row is the empty box to tick. Outside texts are never read as markup.
void TestModificationRecord::htmlHasATableOfChangesAndABoxPerCheck()
{
    const QString out = dir.filePath(u"акт.HTML"_s);
    QString error;
    QVERIFY2(WriteModificationRecord(record, out, &error), qPrintable(error));
    const QString html = readAll(out);
    QVERIFY(html.contains(Site.toHtmlEscaped()));
    QVERIFY(!html.contains(u"<корпус 2>"_s));

    const QList<QList<QStringList>> tables = htmlTables(html);
    QCOMPARE(tables.size(), 3); // the facts, the changes, the checks
    QCOMPARE(tables[0].first(), (QStringList{u"Объект:"_s, Site}));

    const QList<QStringList> &changes = tables[1];
    QCOMPARE(changes.first(),
             (QStringList{u"Страница"_s, u"Элемент"_s, u"Столбец"_s, u"Было"_s, u"Стало"_s}));
    QCOMPARE(changes.size() - 1, record.changes.size());
    // In tab order, as the checks are.
    QStringList pages;
    for (qsizetype i = 1; i < changes.size(); ++i)
        pages << changes[i].first();
    QCOMPARE(pages, (QStringList{u"Выходы"_s, u"Шлейфы"_s, u"Шлейфы"_s, u"Реле"_s, u"Ключи"_s,
                                 u"БСПК"_s, u"Пользователи"_s}));
    for (qsizetype i = 0; i < record.changes.size(); ++i) {
        const ShownDifference &change = record.changes[i];
        QCOMPARE(changes[i + 1],
                 (QStringList{CatalogEntry(change.page).caption, change.itemTitle, change.caption,
                              change.first.simplified(), change.second.simplified()}));
    }

    const QList<QStringList> &checks = tables[2];
    QCOMPARE(checks.first(), (QStringList{u"№"_s, u"Что проверить"_s, u"Проверено"_s}));
    QCOMPARE(checks.size() - 1, ExpectedChecks.size());
    for (qsizetype i = 0; i < ExpectedChecks.size(); ++i)
        QCOMPARE(checks[i + 1], (QStringList{QString::number(i + 1), ExpectedChecks[i], {}}));
}

// Neither the old password nor the new one, in the PDF or the HTML, even where the caller's
// differences show passwords.
void TestModificationRecord::passwordsNeverPrinted()
{
    const QString oldPassword = QString::fromLatin1(before.copies.users.PasswordSlots[2]);
    QVERIFY(!oldPassword.isEmpty() && oldPassword != QString::fromLatin1(NewPassword));
    ModificationRecord shown = record;
    shown.changes = ShownDifferences(before, after, true);
    // The caller's table holds them in the open.
    const auto inTheOpen = [&](const ShownDifference &change) {
        return change.second == QString::fromLatin1(NewPassword);
    };
    QVERIFY(std::any_of(shown.changes.begin(), shown.changes.end(), inTheOpen));

    const QString html = ModificationRecordHtml(shown);
    QVERIFY(html.contains(u"Пароль:"_s));
    for (const QString &password : {oldPassword, QString::fromLatin1(NewPassword)})
        QVERIFY2(!html.contains(password), qPrintable(password));

    if (!havePoppler())
        QSKIP("pdftotext (Debian package poppler-utils) is needed to read the PDF");
    const QString out = dir.filePath(u"пароли.pdf"_s);
    QVERIFY(WriteModificationRecord(shown, out, nullptr));
    const QString text = pdfPages(out).join(u' ');
    QVERIFY(text.contains(u"Пароль: ******** ********"_s));
    for (const QString &password : {oldPassword, QString::fromLatin1(NewPassword)})
        QVERIFY2(!text.contains(password), qPrintable(password));
}

// A write that changed nothing: said plainly, no checks, the fingerprints and signatures kept.
void TestModificationRecord::nothingChanged()
{
    ModificationRecord same = MakeModificationRecord(before, before);
    QVERIFY(same.changes.isEmpty());
    QVERIFY(same.checks.isEmpty());
    QCOMPARE(same.fingerprintAfter, same.fingerprintBefore);
    same.site = Site;
    same.made = record.made;

    const QList<QList<QStringList>> tables = htmlTables(ModificationRecordHtml(same));
    QCOMPARE(tables.size(), 1); // the facts only

    if (!havePoppler())
        QSKIP("pdftotext (Debian package poppler-utils) is needed to read the PDF");
    const QString out = dir.filePath(u"без изменений.pdf"_s);
    QString error;
    QVERIFY2(WriteModificationRecord(same, out, &error), qPrintable(error));
    const QString text = pdfPages(out).join(u' ');
    QVERIFY2(text.contains(u"Изменения Изменений нет."_s), qPrintable(text));
    QVERIFY(text.contains(u"Изменений нет, проверки не требуются."_s));
    QVERIFY(!text.contains(u"Что проверить"_s));
    QVERIFY(text.contains(u"Отпечаток настроек до записи: "_s + same.fingerprintBefore));
    QVERIFY(text.contains(u"Отпечаток настроек после записи: "_s + same.fingerprintBefore));
    QVERIFY(text.contains(u"Представитель заказчика: "_s));
    QVERIFY(text.contains(u"Дата: "_s));
    // Facts not given are left blank to be written in by hand.
    QVERIFY(text.contains(u"Техник: ____________________ (подпись) / ____________________ /"_s));
}

// The act of a journal entry, from the laptop's journal and from the team's shared one: the
// shared entry holds no password on either side, yet the act still lists user 3's new password
// (masked) and its check, and says the passwords are not included.
void TestModificationRecord::sharedEntryKeepsPasswordChecks()
{
    SharedData written = after;
    EncodeAll(written); // the edits as the write carried them
    JournalEntry entry;
    entry.operation = TransferOperation::WriteAll;
    entry.result = TransferResult::Verified;
    entry.site = Site;
    entry.before = before.SettingsImage;
    entry.after = written.SettingsImage;
    entry.beforeFingerprint = record.fingerprintBefore;
    entry.afterFingerprint = record.fingerprintAfter;
    for (const ShownDifference &change : ShownDifferences(before, after, true))
        entry.differences.append({CatalogEntry(change.page).caption, change.itemTitle,
                                  change.caption, change.first, change.second});

    const auto passwordChanged = [](const ModificationRecord &act) {
        return std::any_of(act.changes.begin(), act.changes.end(), [](const ShownDifference &c) {
            return c.page == PageId::Users && c.itemTitle == UserTitle(2);
        });
    };
    entry.id = u"0d6e1c2b-7a8f-4e3d-b1c0-9f8e7d6c5b4a"_s;
    const auto local = EntryModificationRecord(entry, nullptr);
    QVERIFY(local);
    QCOMPARE(local->entry, entry.id); // the act's subject names its entry
    QCOMPARE(local->checks, ExpectedChecks);
    QVERIFY(passwordChanged(*local));
    QVERIFY(local->passwordsLeftOut.isEmpty());
    QVERIFY(!ModificationRecordHtml(*local).contains(u"Пароли пользователей:"_s));

    const JournalEntry sharedEntry = BlankedForSharing(entry);
    QCOMPARE(sharedEntry.after->at(PasswordsAddress + PasswordSize * 2), quint8(0));
    const auto shared = EntryModificationRecord(sharedEntry, nullptr);
    QVERIFY(shared);
    QCOMPARE(shared->checks, ExpectedChecks);
    QVERIFY(passwordChanged(*shared));
    QCOMPARE(shared->passwordsLeftOut, ActWithoutPasswordsText());
    const QString html = ModificationRecordHtml(*shared);
    QVERIFY(html.contains(u"Пароли пользователей:"_s));
    QVERIFY(!html.contains(QString::fromLatin1(NewPassword)));
}

void TestModificationRecord::failedWriteKeepsTarget_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("kind"); // "missing folder", "read-only file", "other extension"
    QTest::addColumn<QString>("reason");
    for (const QString &suffix : {u".pdf"_s, u".html"_s}) {
        QTest::addRow("folder not found%s", qPrintable(suffix))
            << u"нет/акт"_s + suffix << u"missing folder"_s << u"не найдена"_s;
        QTest::addRow("read-only file%s", qPrintable(suffix))
            << u"защищён"_s + suffix << u"read-only file"_s << u"защищён от записи"_s;
    }
    QTest::newRow("other extension")
        << u"акт.txt"_s << u"other extension"_s << u"акт сохраняется в файл .pdf или .html"_s;
}

// A write that fails says why in Russian and leaves what was there.
void TestModificationRecord::failedWriteKeepsTarget()
{
    QFETCH(QString, target);
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir here;
    const QString out = here.filePath(target);
    const QByteArray old = "прежний акт";
    if (kind == u"read-only file") {
        QFile file(out);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(old) == old.size());
        file.close();
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    }
    QCOMPARE(IsModificationRecordFileName(out), kind != u"other extension");

    QString error;
    QVERIFY(!WriteModificationRecord(record, out, &error));
    QVERIFY2(error.startsWith(u"Не удалось сохранить акт «"_s + out + u"»: "_s) &&
                 error.contains(reason),
             qPrintable(error));
    if (kind == u"read-only file") {
        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), old);
    } else {
        QVERIFY(!QFileInfo::exists(out));
    }
}

void TestModificationRecord::actSaysHowTheWriteEnded_data()
{
    QTest::addColumn<TransferResult>("result");
    QTest::addColumn<bool>("repeat"); // the entry continues a job cut half-way
    QTest::newRow("verified") << TransferResult::Verified << false;
    QTest::newRow("check failed") << TransferResult::VerifyFailed << false;
    QTest::newRow("cut") << TransferResult::Interrupted << false;
    QTest::newRow("repeat verified") << TransferResult::Verified << true;
    QTest::newRow("repeat cut") << TransferResult::PortLost << true;
}

// The act of a journal entry says first what went wrong and is signed as checked only when the
// write was: a failed check sets what was written beside what the panel holds, a cut write says
// how far it came; a repeat runs from the panel before the job's first try. The reason and the
// warnings written over are in every act.
void TestModificationRecord::actSaysHowTheWriteEnded()
{
    QFETCH(TransferResult, result);
    QFETCH(bool, repeat);
    SharedData sent = after;
    EncodeAll(sent);
    const ImageBytes written = sent.SettingsImage;
    // Half-way: the first blocks as written, the rest as before.
    ImageBytes half = before.SettingsImage;
    std::copy(written.begin(), written.begin() + 80, half.begin());
    const QStringList warnings{u"• «Реле», Реле 1: привязан выключенный шлейф ШС09"_s};

    JournalEntry entry;
    entry.operation = TransferOperation::WriteAll;
    entry.result = result;
    entry.reason = u"Замена извещателя ШС21"_s;
    entry.warningsWrittenOver = warnings;
    entry.before = repeat ? half : before.SettingsImage;
    if (repeat)
        entry.jobBefore = before.SettingsImage;
    entry.written = written;
    entry.after = written;
    entry.blocksPlanned = 29;
    entry.blocksWritten = 29;
    int wrong = -1;       // a byte the panel kept otherwise
    QStringList unchosen; // the checks a value nobody chose would bring
    if (result == TransferResult::VerifyFailed) {
        for (int address = 0; address < PasswordsAddress && wrong < 0; ++address)
            if (written[address] != before.SettingsImage[address])
                wrong = address;
        QVERIFY(wrong >= 0);
        (*entry.after)[wrong] = before.SettingsImage[wrong];
        // And a byte the write left alone stored with a bit turned over, as a panel that keeps
        // a byte wrong does: a value nobody chose.
        const QStringList meant = ChangeChecks(before, after);
        for (int address = 32; address < PasswordsAddress && unchosen.isEmpty(); ++address) {
            if (address == wrong || written[address] != before.SettingsImage[address])
                continue;
            ImageBytes kept = *entry.after;
            kept[address] ^= 1;
            for (const QString &check : ChangeChecks(before, *DecodedSettings(kept)))
                if (!meant.contains(check))
                    unchosen << check;
            if (!unchosen.isEmpty())
                entry.after = kept;
        }
        QVERIFY(!unchosen.isEmpty());
    } else if (result != TransferResult::Verified) {
        entry.after = half;
        entry.blocksWritten = 10;
        entry.resultText = u"Связь с прибором потеряна: порт недоступен!"_s;
    }
    entry.beforeFingerprint = ImageFingerprint(*entry.before);
    entry.afterFingerprint = ImageFingerprint(*entry.after);

    QString error;
    const auto act = EntryModificationRecord(entry, &error);
    QVERIFY2(act, qPrintable(error));
    const QString html = ModificationRecordHtml(*act);
    QVERIFY(html.contains(entry.reason));
    QVERIFY(html.contains(warnings.first().toHtmlEscaped()));
    QCOMPARE(act->fingerprintBefore, ImageFingerprint(before.SettingsImage));
    const bool checked = result == TransferResult::Verified;
    QCOMPARE(html.contains(u"изменённые функции проверены"_s), checked);
    QCOMPARE(act->writeChecked, checked);
    if (checked) {
        QVERIFY(act->notices.isEmpty());
        QCOMPARE(act->checks, ExpectedChecks); // the whole job's, from before its first try
        return;
    }
    QVERIFY(!act->notices.isEmpty());
    // The notice comes before every fact.
    QVERIFY(html.indexOf(act->notices.first().toHtmlEscaped()) < html.indexOf(u"Объект:"_s));
    if (result == TransferResult::VerifyFailed) {
        QCOMPARE(act->notices.first(), CheckFailedNotice());
        QVERIFY(!act->notAsWritten.isEmpty());
        const QRegularExpression line(u"^[^/]+ / [^:]+(?: / [^:]+)?: записано .+, в приборе .+$"_s);
        for (const QString &text : act->notAsWritten)
            QVERIFY2(line.match(text).hasMatch(), qPrintable(text));
        // Nothing to check for a value nobody chose; what was meant and landed is still checked.
        for (const QString &check : unchosen)
            QVERIFY2(!act->checks.contains(check), qPrintable(check));
        QVERIFY(html.contains(u"их проверки нет в списке — повторите запись"_s));
        QVERIFY(!act->checks.isEmpty());
        return;
    }
    QVERIFY2(act->notices.first().startsWith(u"Запись прервана: записано 10 из 29 блоков"_s),
             qPrintable(act->notices.first()));
    QVERIFY(act->notAsWritten.isEmpty());
}

void TestModificationRecord::operationJournalText_data()
{
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<QString>("results");
    QTest::addColumn<bool>("verified");
    QTest::addColumn<bool>("inRegister"); // the job belongs to a panel of the register
    QTest::addColumn<QString>("text");
    const QString loop9 = u"loop 9 delays"_s;
    QTest::newRow("one change")
        << QStringList{loop9} << u"SSSS"_s << true << true
        << u"12.03.2026. Изменены настройки прибора «Школа № 5», прибор 1: ШС09 задержки 30/60 → "
           u"60/60. Проверено: 4 из 4, неисправностей нет. Техник Иванов И. И."_s;
    QTest::newRow("several, by the entry's site")
        << QStringList{u"fire output"_s, loop9, u"relay 1 binding mode"_s} << u"SSSSS"_s << true
        << false
        << u"12.03.2026. Изменены настройки прибора «Склад № 2»: Пожар (П) подключение Отключен → "
           u"Подключен; ШС09 задержки 30/60 → 60/60; Реле 1 режим привязки \"И\" → \"ИЛИ\". "
           u"Проверено: 5 "
           u"из 5, неисправностей нет. Техник Иванов И. И."_s;
    QTest::newRow("a password")
        << QStringList{u"user 3 password"_s} << u"SSSS"_s << true << true
        << u"12.03.2026. Изменены настройки прибора «Школа № 5», прибор 1: Пользователь 3 пароль "
           u"изменён. Проверено: 4 из 4, неисправностей нет. Техник Иванов И. И."_s;
    QTest::newRow("a phone number")
        << QStringList{u"phone 2"_s} << u"SSSS"_s << true << true
        << u"12.03.2026. Изменены настройки прибора «Школа № 5», прибор 1: БСПК номер телефона "
           u"телефон 2 2345678 → 2345000. Проверено: 4 из 4, неисправностей нет. Техник Иванов "
           u"И. И."_s;
    QTest::newRow("a value with its own full stop")
        << QStringList{u"fire relay activity"_s} << u"SSSS"_s << true << true
        << u"12.03.2026. Изменены настройки прибора «Школа № 5», прибор 1: Пожар активность 03м. → "
           u"01м. Проверено: 4 из 4, неисправностей нет. Техник Иванов И. И."_s;
    QTest::newRow("a fault")
        << QStringList{loop9} << u"SFSS"_s << true << true
        << u"12.03.2026. Изменены настройки прибора «Школа № 5», прибор 1: ШС09 задержки 30/60 → "
           u"60/60. Проверено: 4 из 4, неисправностей: 1. Техник Иванов И. И."_s;
    QTest::newRow("checks unfinished")
        << QStringList{loop9} << u"S.N."_s << true << true
        << u"12.03.2026. Изменены настройки прибора «Школа № 5», прибор 1: ШС09 задержки 30/60 → "
           u"60/60. Проверено: 1 из 4; проверки не завершены. Техник Иванов И. И."_s;
    QTest::newRow("write not verified")
        << QStringList{loop9} << u"SSSS"_s << false << true
        << u"12.03.2026. Изменены настройки прибора «Школа № 5», прибор 1: ШС09 задержки 30/60 → "
           u"60/60. Проверено: 4 из 4; запись в прибор не проверена. Техник Иванов И. И."_s;
    QTest::newRow("nothing changed")
        << QStringList{} << u"SSS"_s << true << false
        << u"12.03.2026. Настройки прибора «Склад № 2» записаны без изменений. Проверено: 3 из 3, "
           u"неисправностей нет. Техник Иванов И. И."_s;
}

// The ready text for the site's journal of operation: the day, the panel, each change in short
// (before → after, a password never shown), how far the checks came, the technician. A write
// not verified is never "неисправностей нет".
void TestModificationRecord::operationJournalText()
{
    QFETCH(QStringList, edits);
    QFETCH(QString, results);
    QFETCH(bool, verified);
    QFETCH(bool, inRegister);
    QFETCH(QString, text);
    // 22 loops in use: a change that names one loop leaves 21, of which the sample takes 3.
    SharedData base = before;
    QVERIFY(base.copies.loops.chooseMode(20, LoopModeGuarded));
    QVERIFY(base.copies.loops.chooseMode(21, LoopModeGuarded));
    SharedData changed = base;
    for (const QString &edit : edits)
        applyEdit(changed, edit);

    ModificationRecord act = MakeModificationRecord(base, changed);
    act.site = u"Склад № 2"_s;
    act.made = QDateTime(QDate(2026, 3, 12), QTime(8, 40));
    act.technician = Technician;
    act.job = jobWith(act.checks, changed, results, verified);
    QCOMPARE(act.job->plan.checks.size(), results.size());
    if (inRegister) {
        act.job->registerSite = u"Школа № 5"_s;
        act.job->registerPanel = u"прибор 1"_s;
    }
    QCOMPARE(OperationJournalText(act).toUtf8().constData(), text.toUtf8().constData());
}

void TestModificationRecord::actOfAJob_data()
{
    QTest::addColumn<QString>("results");
    QTest::addColumn<bool>("verified");
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("unfinished"); // "Проверки не завершены" at the top
    QTest::addColumn<bool>("signedDone"); // "изменённые функции проверены"
    // The plan of the sample's edits: their 6 checks and 2 loops of the 16 they leave untouched.
    QTest::newRow("open") << u"SS.NSS.."_s << true << u"открыто"_s << true << false;
    QTest::newRow("closed") << u"SSSSSSSS"_s << true << u"закрыто"_s << false << true;
    QTest::newRow("closed with a fault")
        << u"SSFSSSSF"_s << true << u"закрыто, есть неисправности"_s << false << true;
    QTest::newRow("write failed its check, all sound")
        << u"SSSSSSSS"_s << false << u"запись не проверена"_s << false << false;
    QTest::newRow("write failed its check, checks open")
        << u"S......."_s << false << u"запись не проверена"_s << true << false;
}

// The act of a job prints its plan in place of the boxes: the change's checks, then the sample
// with how it was drawn, each with its standing result, technician and time, or the box empty;
// the job's state and how far its checks came; an open job says so at its top and is not signed
// as checked; neither it nor a write that failed its check says "неисправностей нет". The ready
// text for the site's journal of operation comes last.
void TestModificationRecord::actOfAJob()
{
    QFETCH(QString, results);
    QFETCH(bool, verified);
    QFETCH(QString, state);
    QFETCH(bool, unfinished);
    QFETCH(bool, signedDone);
    ModificationRecord act = record;
    act.journalHash = QString(64, u'a');
    if (!verified) {
        act.writeChecked = false;
        act.notices = {CheckFailedNotice()};
    }
    act.job = jobWith(act.checks, after, results, verified);
    const ActJob &job = *act.job;
    QCOMPARE(job.plan.checks.size(), results.size());
    const QString html = ModificationRecordHtml(act);

    const QString unfinishedNotice = ChecksUnfinishedNotice().toHtmlEscaped();
    QCOMPARE(html.contains(unfinishedNotice), unfinished);
    if (unfinished)
        QVERIFY(html.indexOf(unfinishedNotice) < html.indexOf(u"Объект:"_s));
    if (!verified)
        QVERIFY(html.indexOf(CheckFailedNotice()) < html.indexOf(u"Объект:"_s));
    QCOMPARE(JobStateText(ActJobState(job)), state);
    QVERIFY(html.contains(u"Состояние работы: "_s + state));
    QVERIFY(html.contains(ActChecksDoneText(job)));
    // Said of a whole plan only, checked on a panel that holds what was meant.
    QCOMPARE(html.contains(u"неисправностей нет"_s),
             verified && !results.contains(u'F') && !unfinished);
    QCOMPARE(html.contains(u"изменённые функции проверены"_s), signedDone);
    QVERIFY(html.contains(act.journalHash));
    QVERIFY(html.contains(SampleDrawText(job.plan).toHtmlEscaped()));

    // The facts, the changes, the change's checks, the sample.
    const QList<QList<QStringList>> tables = htmlTables(html);
    QCOMPARE(tables.size(), 4);
    const QStringList header{u"№"_s, u"Что проверить"_s, u"Результат"_s, u"Техник"_s, u"Время"_s};
    QList<QStringList> changeRows;
    QList<QStringList> sampleRows;
    for (int check = 0; check < job.plan.checks.size(); ++check) {
        (job.plan.checks[check].sampled ? sampleRows : changeRows) << planRow(job, check);
        QCOMPARE(job.plan.checks[check].line.contains(u"(выборка)"_s),
                 job.plan.checks[check].sampled);
    }
    QCOMPARE(changeRows.size(), ExpectedChecks.size());
    QCOMPARE(sampleRows.size(), 2);
    QCOMPARE(tables[2].first(), header);
    QCOMPARE(tables[2].mid(1), changeRows);
    QCOMPARE(tables[3].first(), header);
    QCOMPARE(tables[3].mid(1), sampleRows);

    const QString journalText = OperationJournalText(act).toHtmlEscaped();
    QVERIFY(html.indexOf(journalText) > html.indexOf(u"Подписи"_s));
    QCOMPARE(html.contains(u"неисправностей нет"_s), journalText.contains(u"неисправностей нет"_s));
}

// The act of a closed job as the technician files it, read back from its PDF: each check with
// its result, a fault with its note, an earlier result that a later one stands over, the sample
// and its draw, the job's state, the entry's hash and the text for the journal of operation.
void TestModificationRecord::pdfOfAJobCarriesItsResults()
{
    if (!havePoppler())
        QSKIP("pdftotext and pdfinfo (Debian package poppler-utils) are needed to read the PDF");
    ModificationRecord act = record;
    act.journalHash = u"3f9a0c1d2e4b5a6978877665544332211000ffeeddccbbaa9988776655443322"_s;
    act.job = jobWith(act.checks, after, u"SSSFSSSS"_s, true);
    act.job->registerSite = u"Школа № 5"_s;
    act.job->registerPanel = u"прибор 1"_s;
    // Check 1 found faulty at first, sound after the detector was replaced.
    act.job->history.prepend(CheckOutcome{0, CheckResult::Faulty, u"нет сигнала на ПЦН"_s,
                                          u"Петров П. П."_s, resultTime(0).addSecs(-3600)});
    QCOMPARE(JobStateText(ActJobState(*act.job)), u"закрыто, есть неисправности"_s);

    const QString out = dir.filePath(u"акт работы.pdf"_s);
    QString error;
    QVERIFY2(WriteModificationRecord(act, out, &error), qPrintable(error));
    const QString all = pdfPages(out).join(u' ');
    QVERIFY2(!all.contains(ChecksUnfinishedNotice()), qPrintable(all));
    for (int check = 0; check < act.job->plan.checks.size(); ++check)
        QVERIFY2(all.contains(act.job->plan.checks[check].line), qPrintable(all));
    QCOMPARE(all.count(u"Исправно"_s), 7);
    QVERIFY(all.contains(u"Неисправно: "_s + FaultNote));
    QVERIFY(all.contains(u"№ 1: Неисправно: нет сигнала на ПЦН — Петров П. П., "_s +
                         PrintedDateText(resultTime(0).addSecs(-3600).toLocalTime())));
    QVERIFY(all.contains(SampleDrawText(act.job->plan)));
    QVERIFY(all.contains(u"Состояние работы: закрыто, есть неисправности"_s));
    QVERIFY(all.contains(u"Проверено: 8 из 8, неисправностей: 1"_s));
    QVERIFY(all.contains(u"Хеш записи в журнале (SHA-256): "_s + act.journalHash));
    QVERIFY(all.contains(u"Настройки изменены, изменённые функции проверены."_s));
    const QString journalText = OperationJournalText(act);
    QVERIFY(journalText.startsWith(u"04.03.2026. Изменены настройки прибора «Школа № 5», прибор "
                                   u"1: Пожар (П) подключение Отключен → Подключен; "_s));
    QVERIFY(journalText.endsWith(u". Проверено: 8 из 8, неисправностей: 1. Техник Иванов И. И."_s));
    QVERIFY2(all.indexOf(journalText) > all.indexOf(u"Подписи"_s), qPrintable(all.right(600)));
}

void TestModificationRecord::labelledLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("labelled");
    const QString loop = u"ШС05: проверить срабатывание; режим «Пожарный 2»"_s;
    QTest::newRow("a loop's line") << loop
                                   << u"ШС05 (Щитовая): проверить срабатывание; режим "
                                      u"«Пожарный 2»"_s;
    QTest::newRow("a sampled loop") << SampleCheckText(4)
                                    << u"ШС05 (Щитовая) (выборка): проверить срабатывание от "
                                       u"извещателя"_s;
    // Names inside the line stay as they are.
    QTest::newRow("loops a relay is bound to") << u"Реле 2: проверить срабатывание от ШС05, ШС10"_s
                                               << u"Реле 2: проверить срабатывание от ШС05, ШС10"_s;
    // A name is whole: user 1's label is not user 10's.
    QTest::newRow("the longer name") << u"Пользователь 10: проверить вход по новому паролю"_s
                                     << u"Пользователь 10: проверить вход по новому паролю"_s;
    QTest::newRow("the shorter name") << u"Пользователь 1: проверить вход по новому паролю"_s
                                      << u"Пользователь 1 (Директор): проверить вход по новому "
                                         u"паролю"_s;
    QTest::newRow("an item with an empty label")
        << u"ОК01: проверить срабатывание"_s << u"ОК01: проверить срабатывание"_s;
    QTest::newRow("the page's own line") << u"БСПК: проверить дозвон по номеру 1 (2345000)"_s
                                         << u"БСПК: проверить дозвон по номеру 1 (2345000)"_s;
    QTest::newRow("the name alone") << u"ШС05"_s << u"ШС05 (Щитовая)"_s;
}

void TestModificationRecord::labelledLine()
{
    QFETCH(QString, line);
    QFETCH(QString, labelled);
    const PanelLabels labels{{u"ШС05"_s, u"Щитовая"_s},
                             {u"ШС10"_s, u"Склад"_s},
                             {u"Пользователь 1"_s, u"Директор"_s},
                             {u"ОК01"_s, QString()},
                             {u"Телефон 1"_s, u"ПЦН"_s}};
    QCOMPARE(LabelledLine(line, labels), labelled);
}

void TestModificationRecord::checkLinesCarryLabels_data()
{
    QTest::addColumn<bool>("withPlan");
    QTest::newRow("the bare checks of an act without a plan") << false;
    QTest::newRow("the plan's table and its sample") << true;
}

// The act printed with the panel's labels: each check line that begins with a labelled item's
// name says its label there, as the changes' rows do; the other lines stay as they are.
void TestModificationRecord::checkLinesCarryLabels()
{
    QFETCH(bool, withPlan);
    ModificationRecord act = record;
    if (withPlan)
        act.job = jobWith(act.checks, after, QString(), true);
    PanelLabels labels{{u"ШС21"_s, u"Щитовая"_s},  {u"ШС02"_s, u"Вход"_s},
                       {u"Реле 1"_s, u"Сирена"_s}, {u"ОК04"_s, u"Ворота"_s},
                       {u"Телефон 2"_s, u"ПЦН"_s}, {u"Пользователь 3"_s, u"Охрана"_s}};
    QStringList sampled; // the sample's lines as the act must print them
    if (withPlan)
        for (const PlanCheck &check : act.job->plan.checks)
            if (check.sampled) {
                const QString name = TitleInSentence(LoopName(check.loop));
                labels.insert(name, u"Касса "_s + name);
                sampled << name + u" (Касса "_s + name +
                               u") (выборка): проверить срабатывание "
                               u"от извещателя"_s;
            }
    LabelModificationRecord(act, labels);
    const QStringList expected = {
        u"Пожар (П): проверить работу выхода"_s,
        u"ШС21 (Щитовая): проверить срабатывание; задержки вход/выход 30/60 с"_s,
        u"Реле 1 (Сирена): проверить срабатывание от ШС02, ШС07"_s,
        u"ОК04 (Ворота): проверить срабатывание от ШС09, ШС10 по \"ИЛИ\", от ОК09 по \"ИЛИ\"; "
        u"задержка включения 60 с"_s,
        u"БСПК: проверить дозвон по номеру 2 (2345000)"_s,
        u"Пользователь 3 (Охрана): проверить вход по новому паролю"_s,
    };
    const auto lines = [](const QList<QStringList> &rows) {
        QStringList column;
        for (const QStringList &row : rows.mid(1))
            column << row.value(1);
        return column;
    };
    const QList<QList<QStringList>> tables = htmlTables(ModificationRecordHtml(act));
    QCOMPARE(tables.size(), withPlan ? 4 : 3);
    QCOMPARE(lines(tables[2]), expected);
    if (withPlan) {
        QCOMPARE(sampled.size(), 2);
        QCOMPARE(lines(tables[3]), sampled);
    }
    // The changes' rows carry theirs, as before.
    const QList<QStringList> &changes = tables[1];
    QVERIFY(std::any_of(changes.begin(), changes.end(), [](const QStringList &row) {
        return row.value(1) == u"ШС21 (Щитовая):"_s;
    }));
}

void TestModificationRecord::writeThatChangedNothing_data()
{
    QTest::addColumn<bool>("withPlan");
    QTest::addColumn<bool>("verified");
    QTest::addColumn<bool>("hiddenBytes"); // bytes no page shows differ
    QTest::addColumn<QString>("signedAs");
    const QString unchanged = u"Настройки прибора записаны без изменений."_s;
    QTest::newRow("without a plan") << false << true << false << unchanged;
    QTest::newRow("its sample checked") << true << true << false << unchanged;
    QTest::newRow("the write's check failed") << false << false << false << QString();
    QTest::newRow("bytes no page shows") << false << true << true << QString();
}

// A verified write that changed nothing is signed as written unchanged, never as a change with
// its functions checked, whether or not its job's sample has been checked; a write that failed
// its check, or one that changed bytes the pages do not show, is signed as neither.
void TestModificationRecord::writeThatChangedNothing()
{
    QFETCH(bool, withPlan);
    QFETCH(bool, verified);
    QFETCH(bool, hiddenBytes);
    QFETCH(QString, signedAs);
    ModificationRecord same = MakeModificationRecord(before, before);
    same.site = Site;
    same.made = record.made;
    same.technician = Technician;
    same.writeChecked = verified;
    if (hiddenBytes)
        same.fingerprintAfter = record.fingerprintAfter;
    if (withPlan) {
        same.job = jobWith({}, before, QString(), verified);
        QVERIFY(!same.job->plan.checks.isEmpty()); // the sample alone
        for (int check = 0; check < same.job->plan.checks.size(); ++check)
            same.job->history << CheckOutcome{
                check, CheckResult::Sound, {}, Technician, resultTime(check)};
        QCOMPARE(JobStateText(ActJobState(*same.job)), u"закрыто"_s);
    }
    QTextDocument document;
    document.setHtml(ModificationRecordHtml(same));
    const QString text = document.toPlainText();
    const QString signatures = text.mid(text.indexOf(u"Подписи"_s));
    QVERIFY2(!signatures.contains(u"Настройки изменены"_s), qPrintable(signatures));
    QCOMPARE(signatures.contains(u"Настройки прибора записаны без изменений."_s),
             !signedAs.isEmpty());
    if (withPlan)
        QVERIFY(OperationJournalText(same).contains(u"записаны без изменений"_s));
}

QTEST_MAIN(TestModificationRecord)
#include "tst_modificationrecord.moc"
