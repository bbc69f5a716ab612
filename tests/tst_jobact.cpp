// The act of a write's job as the technician makes it: kliro-tool writes the emulated panel over
// a real pseudo-terminal into a journal file on disk, `kliro-tool checks --set` gives the job's
// checks their results there, and `kliro-tool act` prints the act as a PDF, read back with
// pdftotext: before the checks and after them, and for a panel that keeps a byte otherwise than
// written.
#include "emulatedPanel.h"
#include "jobChecks.h"
#include "journal.h"
#include "modificationRecord.h"
#include "siteFixtures.h"
#include "toolProcess.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace kliro;
using namespace kliro::test;
using namespace Qt::StringLiterals;

namespace {

const QString FaultNote = u"не срабатывает от извещателя № 2"_s;

// The text of a PDF with its whitespace simplified: a cell's text may wrap.
QString pdfText(const QString &path)
{
    QProcess process;
    process.start(QStandardPaths::findExecutable(u"pdftotext"_s),
                  {u"-enc"_s, u"UTF-8"_s, path, u"-"_s});
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput()).simplified();
}

} // namespace

class TestJobAct : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void actBeforeAndAfterTheChecks();
    void writeThatFailedItsCheckIsNeverWithoutFaults();
    void cutTryAndItsRepeat();

private:
    // Reads the panel into a file for the register's panel, changes the panel behind it (two
    // loops at the keypad) and writes the file back: the write's entry. With `cutAtRequest` the
    // panel does not answer that request once (counted from the read's first), and the write is
    // run again after it is cut.
    QString writeBack(int cutAtRequest = -1);
    // `kliro-tool checks ENTRY --set N RESULT [--note NOTE]`, N counted from 0 here.
    void give(const QString &entry, int check, const QString &result, const QString &note = {});
    // `kliro-tool act` of `entry` as a PDF, its text.
    QString act(const QString &entry, ToolRun *run = nullptr);
    void setPanel(const ImageBytes &image);

    std::unique_ptr<EmulatedPanel> emulated;
    QString journalPath;
    const QStringList site{u"--site"_s, u"Школа № 5"_s, u"--panel"_s, u"прибор 1"_s};
};

void TestJobAct::init()
{
    if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
        QSKIP("pdftotext (Debian package poppler-utils) is needed to read the PDF");
    emulated = std::make_unique<EmulatedPanel>();
    journalPath = emulated->dir.filePath(u"journal.sqlite"_s);
    setPanel(panelImage(u"84951234567"_s));
}

void TestJobAct::setPanel(const ImageBytes &image)
{
    PanelMemory memory{};
    std::copy_n(image.begin(), memory.size(), memory.begin());
    memory[ChecksumAddress] = panelSum(memory);
    emulated->panel.setMemory(memory);
}

QString TestJobAct::writeBack(int cutAtRequest)
{
    const QString file = emulated->dir.filePath(u"read.kls"_s);
    const QString port = emulated->panel.portPath();
    ToolRun run = runTool(QStringList{u"read"_s, u"--port"_s, port, u"--journal"_s, journalPath} +
                          site + QStringList{file});
    if (run.status != 0)
        return run.err;
    setPanel(panelImage(u"84951234567"_s, 2));
    const QStringList write =
        QStringList{u"write"_s, u"--port"_s, port, u"--journal"_s, journalPath, u"--force"_s} +
        site + QStringList{file};
    if (cutAtRequest >= 0) {
        PanelFaults silentOnce;
        silentOnce.faultFrom = cutAtRequest;
        silentOnce.faultCount = 1;
        silentOnce.noReply = true;
        emulated->panel.setFaults(silentOnce);
        if (runTool(write).status != 1)
            return {};
    }
    runTool(write);
    return runTool({u"journal"_s, u"--journal"_s, journalPath}).out.section(u'\t', 0, 0);
}

void TestJobAct::give(const QString &entry, int check, const QString &result, const QString &note)
{
    QStringList args{u"checks"_s, u"--journal"_s, journalPath,
                     entry,       u"--set"_s,     QString::number(check + 1),
                     result};
    if (!note.isEmpty())
        args << u"--note"_s << note;
    const ToolRun run = runTool(args);
    QVERIFY2(run.status == 0, qPrintable(run.err));
}

QString TestJobAct::act(const QString &entry, ToolRun *run)
{
    const QString out = emulated->dir.filePath(u"акт.pdf"_s);
    QFile::remove(out);
    const ToolRun made = runTool({u"act"_s, u"--journal"_s, journalPath, entry, out});
    if (run)
        *run = made;
    return made.status == 0 ? pdfText(out) : made.err;
}

// Right after the write the act is a work sheet: "Проверки не завершены" at its top, every
// check of the plan with its box empty, the job open, nothing signed as checked. With the
// results given (a fault with its note, a check found faulty first and sound later) the same
// act prints each result with its technician, the job closed with faults, the entry's hash and
// the text for the site's journal of operation naming the register's panel.
void TestJobAct::actBeforeAndAfterTheChecks()
{
    const QString id = writeBack();
    QString error;
    Journal journal;
    QVERIFY2(journal.open(journalPath, &error), qPrintable(error));
    const std::optional<JournalEntry> entry = journal.entry(id, &error);
    QVERIFY2(entry, qPrintable(error));
    QCOMPARE(entry->result, TransferResult::Verified);
    const JobChecks checks(journal);
    const std::optional<JobChecksState> job = checks.job(id, &error);
    QVERIFY2(job, qPrintable(error));
    const RetestPlan &plan = job->plan;
    QVERIFY(plan.checks.size() >= 3);
    QVERIFY(plan.checks.first().line.startsWith(u"ШС01: "_s));
    QVERIFY(plan.checks.last().sampled);

    ToolRun run;
    QString text = act(id, &run);
    QCOMPARE(run.status, 0);
    QVERIFY2(
        run.err.contains(u"Проверки не завершены: Проверено: 0 из %1"_s.arg(plan.checks.size())),
        qPrintable(run.err));
    QVERIFY2(text.startsWith(u"Акт изменения настроек от "_s), qPrintable(text));
    QVERIFY2(text.indexOf(ChecksUnfinishedNotice()) < text.indexOf(u"Объект:"_s), qPrintable(text));
    for (const PlanCheck &check : plan.checks)
        QVERIFY2(text.contains(check.line), qPrintable(check.line));
    QVERIFY(text.contains(SampleDrawText(plan)));
    QVERIFY(text.contains(u"Состояние работы: открыто"_s));
    QVERIFY(!text.contains(u"Исправно"_s));
    QVERIFY(!text.contains(u"изменённые функции проверены"_s));

    give(id, 0, u"неисправно"_s, u"нет сигнала"_s);
    for (int check = 0; check < plan.checks.size(); ++check)
        check == 1 ? give(id, check, u"неисправно"_s, FaultNote) : give(id, check, u"исправно"_s);
    const std::optional<JobChecksState> closed = checks.job(id, &error);
    QVERIFY2(closed, qPrintable(error));
    QCOMPARE(closed->state, JobState::ClosedWithFaults);
    const QString checker = closed->history.last().technician;
    QVERIFY(!checker.isEmpty());

    text = act(id);
    QVERIFY2(!text.contains(ChecksUnfinishedNotice()), qPrintable(text));
    QVERIFY2(text.count(u"Исправно "_s + checker) == int(plan.checks.size()) - 1, qPrintable(text));
    QVERIFY(text.contains(u"Неисправно: "_s + FaultNote));
    QVERIFY(text.contains(u"№ 1: Неисправно: нет сигнала — "_s + checker));
    QVERIFY(text.contains(u"Состояние работы: закрыто, есть неисправности"_s));
    // The hash is one long word: where the line breaks it depends on the hash's own letters.
    QVERIFY(text.contains(u"Хеш записи в журнале (SHA-256):"_s));
    QVERIFY2(QString(text).remove(u' ').contains(entry->chainHash), qPrintable(text));
    QVERIFY(text.contains(u"изменённые функции проверены"_s));
    const QString journalText =
        u"%1. Изменены настройки прибора «Школа № 5», прибор 1: ШС01 режим работы Пожарный 2 → "
        u"Пожарный 1; ШС02 режим работы Пожарный 2 → Пожарный 1. Проверено: %2 из %2, "
        u"неисправностей: 1. Техник %3"_s.arg(
            entry->endedLocal.toString(u"dd.MM.yyyy"_s), QString::number(plan.checks.size()),
            entry->technician + (entry->technician.endsWith(u'.') ? u""_s : u"."_s));
    QVERIFY2(text.contains(journalText), qPrintable(text.right(700)));
    QVERIFY(text.indexOf(journalText) > text.indexOf(u"Подписи"_s));
}

// A panel that keeps byte 96 otherwise than written: the act opens with the failed check, the
// job stays "запись не проверена" with every check sound, and nothing in it says "неисправностей
// нет".
void TestJobAct::writeThatFailedItsCheckIsNeverWithoutFaults()
{
    PanelFaults faults;
    faults.storeWrongAddress = 96;
    emulated->panel.setFaults(faults);
    const QString id = writeBack();
    QString error;
    Journal journal;
    QVERIFY2(journal.open(journalPath, &error), qPrintable(error));
    const JobChecks checks(journal);
    const std::optional<JobChecksState> job = checks.job(id, &error);
    QVERIFY2(job, qPrintable(error));
    QVERIFY(!job->writeVerified);
    for (int check = 0; check < job->plan.checks.size(); ++check)
        give(id, check, u"исправно"_s);

    const QString text = act(id);
    QVERIFY2(text.contains(CheckFailedNotice()), qPrintable(text));
    QVERIFY(text.indexOf(CheckFailedNotice()) < text.indexOf(u"Объект:"_s));
    QVERIFY(!text.contains(ChecksUnfinishedNotice()));
    QVERIFY(text.contains(u"Состояние работы: запись не проверена"_s));
    QVERIFY(text.contains(
        u"Проверено: %1 из %1; запись в прибор не проверена"_s.arg(job->plan.checks.size())));
    QVERIFY2(!text.contains(u"неисправностей нет"_s), qPrintable(text));
    QVERIFY(!text.contains(u"изменённые функции проверены"_s));
}

// A write cut at block 10 and repeated: the job's act is the repeat's, verified and open, its
// changes from the panel before the first try; the cut try's own act says what that try left,
// without the plan its job's last try is checked by.
void TestJobAct::cutTryAndItsRepeat()
{
    // The read's 42 requests, the write's fresh read of 42, then the 11th block.
    const QString repeat = writeBack(42 + 42 + 10);
    QVERIFY(!repeat.isEmpty());
    QString error;
    Journal journal;
    QVERIFY2(journal.open(journalPath, &error), qPrintable(error));
    const QList<JournalEntry> entries = journal.entries();
    QCOMPARE(entries.size(), 3);
    QCOMPARE(entries[0].id, repeat);
    const QString cut = entries[1].id;
    QCOMPARE(JobOf(entries[0]), cut);
    const std::optional<JobChecksState> job = JobChecks(journal).job(repeat, &error);
    QVERIFY2(job, qPrintable(error));
    QCOMPARE(job->lastEntry, repeat);
    QVERIFY(job->writeVerified);

    const QString repeated = act(repeat);
    QVERIFY2(repeated.contains(ChecksUnfinishedNotice()), qPrintable(repeated));
    QVERIFY(repeated.contains(u"Состояние работы: открыто"_s));
    QVERIFY(repeated.contains(SampleDrawText(job->plan)));
    QVERIFY(repeated.contains(u"ШС01 режим работы Пожарный 2 → Пожарный 1"_s));

    const QString ofTheCut = act(cut);
    QVERIFY2(ofTheCut.contains(u"Запись прервана: записано 10 из"_s), qPrintable(ofTheCut));
    QVERIFY(!ofTheCut.contains(u"Состояние работы"_s));
    QVERIFY(!ofTheCut.contains(SampleDrawText(job->plan)));
    QVERIFY(!ofTheCut.contains(u"Для журнала эксплуатации"_s));
}

QTEST_MAIN(TestJobAct)
#include "tst_jobact.moc"
