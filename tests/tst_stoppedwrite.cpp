// A write that does not finish, as a technician meets it: the main window offscreen against the
// emulated panel over a pseudo-terminal, the line cut, the panel silent, an echo gone wrong or
// "Отмена" pressed at a chosen block. The box says what happened, the window keeps warning
// while the panel does not add up, the comparison lists it first, and "Повторить запись" or
// "Восстановить копию" leaves a panel that does. Also the box of the checks' warnings before a
// write, with both answers.
#include "choiceBox.h"
#include "communicator.h"
#include "editHistory.h"
#include "emulatedPanel.h"
#include "fileCommands.h"
#include "fingerprint.h"
#include "journalAct.h"
#include "journalSession.h"
#include "panelLine.h"
#include "panelMirror.h"
#include "settingsChecks.h"
#include "testPrompts.h"
#include "transferCommands.h"
#include "untCompare.h"
#include "untConnect.h"
#include "untError.h"
#include "untLink.h"
#include "untMain.h"
#include "untProgress.h"
#include "users.h"
#include "windowTest.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTreeWidget>
#include <QUndoStack>

using namespace kliro;
using namespace kliro::test;

namespace {

enum class Stop
{
    LineLost,
    NoReply,
    CorruptEcho,
    CancelConfirmed,
    CancelDeclined,
    CancelAfterLastBlock,
};

enum class Written
{
    Page, // "Записать" on "Реле": blocks 32, 40, 48, 56, 96 and the sum's at 328
    All,  // "Записать все": 29 blocks
};

// The settings the technician shows: the sample panel's, while the panel holds others, so that
// every block a write sends changes the panel.
ImageBytes shownImage()
{
    const PanelMemory sample = sim::PanelSim::sampleMemory();
    ImageBytes image{};
    std::copy(sample.begin(), sample.end(), image.begin());
    return image;
}

struct Shell : PanelWindowTest
{
    // Every reply counts as in time however late a busy machine lets it through, but for the
    // panel's silence from expectSilenceFrom() on: the program waits only briefly for that one.
    Shell() : PanelWindowTest(distinctMemory())
    {
        frmMain.link->setReplyTimeout(WindowTransferTimeoutMs);
        QObject::connect(frmMain.link, &DeviceLink::frameSent, frmMain.link,
                         [this](const QByteArray &) {
                             const bool silent = silentRequest >= 0 && nextRequest >= silentRequest;
                             ++nextRequest;
                             frmMain.link->setReplyTimeout(silent ? ShortReplyTimeoutMs
                                                                  : WindowTransferTimeoutMs);
                         });
    }
    // The panel does not answer its request `request` (counted from its start) and later ones.
    void expectSilenceFrom(int request)
    {
        nextRequest = panel.requestCount();
        silentRequest = request;
    }
    // The panel answers everything again.
    void mended()
    {
        panel.setFaults({});
        silentRequest = -1;
    }

    QLabel *label(const char *name) const { return frmMain.findChild<QLabel *>(name); }
    // The settings of another panel shown, as after "Загрузить".
    void showOthers() { showSettings(shownImage()); }
    void startWrite(Written written)
    {
        if (written == Written::Page) {
            frmMain.showPage(PageId::Relays);
            QTest::mouseClick(button("btnWrite"), Qt::LeftButton);
        } else {
            QTest::mouseClick(button("btnWriteAll"), Qt::LeftButton);
        }
    }
    void compareWithPanel()
    {
        auto *menu = frmMain.findChild<QMenu *>("mnuCompare");
        QVERIFY(menu);
        menu->findChild<QAction *>("actCompareWithPanel")->trigger();
        waitIdle();
        QTRY_VERIFY(frmMain.frmCompare->isVisible());
    }
    // The panel falls silent at the next write's block `block` (from 0), after a read: past
    // the 42 requests of the read every write begins with.
    void silentFromBlock(int block)
    {
        PanelFaults silent;
        silent.faultFrom = panel.requestCount() + 42 + block;
        silent.noReply = true;
        panel.setFaults(silent);
        expectSilenceFrom(silent.faultFrom);
    }
    bool panelAddsUp() const
    {
        const PanelMemory memory = panel.memory();
        return panelSum(memory) == memory[ChecksumAddress];
    }
    int writeRequests() const
    {
        int count = 0;
        for (const QByteArray &request : panel.requests())
            count += request.front() == WriteRequestMark;
        return count;
    }

    const PanelMemory original = distinctMemory();
    int nextRequest = 0;
    int silentRequest = -1;
};

ImageBytes shellImage(const PanelMemory &memory)
{
    ImageBytes image{};
    std::copy(memory.begin(), memory.end(), image.begin());
    return image;
}

} // namespace

Q_DECLARE_METATYPE(Stop)
Q_DECLARE_METATYPE(Written)

class TestStoppedWrite : public QObject
{
    Q_OBJECT
    // An answer for every question the windows ask.
    kliro::test::WindowTestEnvironment environment;

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void stoppedWrite_data();
    void stoppedWrite();
    void restoreWritesTheBackupBack();
    void readOfASilentPanelNamesThePort();
    void readThatFindsTheSumWrongWarns();
    void warningsBeforeAWrite_data();
    void warningsBeforeAWrite();
    void writeReadBackWrong_data();
    void writeReadBackWrong();
    void repeatIsOneJob();
    void closeOnAHalfWrittenPanel_data();
    void closeOnAHalfWrittenPanel();
    void anotherPanelOnTheLine_data();
    void anotherPanelOnTheLine();

private:
    // The boxes as the technician would answer them; each one asked is recorded.
    std::function<int(const Choice &)> answer;
    QList<Choice> asked;
    QStringList errors;
    QStringList questions;
    bool yes = true;
};

void TestStoppedWrite::initTestCase()
{
    testPrompts().setErrorHandler([this](const QString &text) { errors << text; });
    testPrompts().setQuestionHandler([this](const QString &text) {
        questions << text;
        return yes;
    });
    testPrompts().setChoiceHandler([this](const Choice &choice) {
        asked << choice;
        return answer(choice);
    });
}

void TestStoppedWrite::init()
{
    asked.clear();
    errors.clear();
    questions.clear();
    yes = true;
    answer = answerWriteAnyway;
}

void TestStoppedWrite::cleanup()
{
    // A case's answers may hold its own locals: none outlives it.
    answer = answerWriteAnyway;
}

void TestStoppedWrite::stoppedWrite_data()
{
    QTest::addColumn<Stop>("stop");
    QTest::addColumn<Written>("written");
    QTest::addColumn<int>("block");   // the write's block, from 0, at which it stops
    QTest::addColumn<int>("planned"); // the write's blocks

    const struct
    {
        const char *name;
        Stop stop;
    } stops[] = {
        {"line lost", Stop::LineLost},
        {"time-out", Stop::NoReply},
        {"corrupt echo", Stop::CorruptEcho},
        {"Отмена, confirmed", Stop::CancelConfirmed},
        {"Отмена, declined", Stop::CancelDeclined},
        {"Отмена, confirmed after the last block", Stop::CancelAfterLastBlock},
    };
    for (const auto &stop : stops) {
        QTest::addRow("%s, page", stop.name) << stop.stop << Written::Page << 3 << 6;
        QTest::addRow("%s, all", stop.name) << stop.stop << Written::All << 11 << 29;
    }
}

// The table of the ways a write stops, for a page and for everything: the box's facts, the
// lasting warning, the comparison's first row, then "Повторить запись" and a panel that adds up.
// A cancel declined, or confirmed once the last block is in, changes nothing.
void TestStoppedWrite::stoppedWrite()
{
    QFETCH(Stop, stop);
    QFETCH(Written, written);
    QFETCH(int, block);
    QFETCH(int, planned);
    Shell shell;
    shell.read();
    shell.showOthers();
    // The panel counts from its start; the write reads the whole panel before its first block.
    const int request = shell.panel.requestCount() + 42 + block;

    PanelFaults faults;
    switch (stop) {
    case Stop::LineLost:
        faults.hangUpAtRequest = request;
        break;
    case Stop::NoReply:
        faults.faultFrom = request;
        faults.noReply = true;
        shell.expectSilenceFrom(request);
        break;
    case Stop::CorruptEcho:
        faults.faultFrom = request;
        faults.faultCount = 1;
        faults.corruptEcho = true;
        break;
    default:
        // The block's echo held until "Отмена" is answered: the question comes while the
        // block is out.
        faults.holdReplyAt = request;
        break;
    }
    shell.panel.setFaults(faults);

    const bool cancel = stop == Stop::CancelConfirmed || stop == Stop::CancelDeclined ||
                        stop == Stop::CancelAfterLastBlock;
    QSignalSpy completed(shell.frmMain.link, &DeviceLink::writeCompleted);
    bool whileAsked = false; // the transfer went on while the question was up
    int sent = 0;            // write requests so far
    if (cancel) {
        connect(shell.frmMain.link, &DeviceLink::frameSent, this, [&](const QByteArray &frame) {
            if (frame.front() == WriteRequestMark && sent++ == block)
                QTimer::singleShot(0, shell.frmMain.frmProgress->btnCancel, [&] {
                    QTest::keyClick(shell.frmMain.frmProgress.get(), Qt::Key_Escape);
                });
        });
    }
    // What the technician sees behind the box after the stop, and in the comparison with the
    // panel (once the line is back).
    const auto checkHalfWritten = [&](const Choice &box) {
        const QString text = box.text;
        const QString why = stop == Stop::LineLost      ? PortLostText()
                            : stop == Stop::NoReply     ? NoReplyText()
                            : stop == Stop::CorruptEcho ? WriteMismatchText()
                                                        : QStringLiteral(u"Запись прервана "
                                                                         u"командой «Отмена».");
        QVERIFY2(text.startsWith(why), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral(u"Записано %1 из %2 блоков: прибор записан "
                                              u"частично.")
                                   .arg(block)
                                   .arg(planned)),
                 qPrintable(text));
        QVERIFY2(text.contains(PartlyWrittenText()), qPrintable(text));
        QVERIFY2(
            text.contains(QStringLiteral(u"Порт: %1.").arg(shell.frmMain.vcComPort->portName())),
            qPrintable(text));
        QCOMPARE(box.answers, WriteStopAnswers());
        QCOMPARE(box.answers.at(box.escapeAnswer), QStringLiteral(u"Закрыть"));
        QCOMPARE(errors, QStringList()); // no second box
        // The block out when the write stopped may have landed (an echo that came wrong, a
        // cancel while it was on its way), and the panel may then add up by chance: the
        // program cannot know, and says so all the same.
        if (stop == Stop::LineLost || stop == Stop::NoReply)
            QVERIFY(!shell.panelAddsUp());

        // The warning stays in the window, and the status line no longer says "Записано".
        QLabel *warning = shell.label("lblPanelState");
        QVERIFY(warning->isVisible());
        QCOMPARE(warning->text(), PartlyWrittenText());
        QVERIFY(warning->geometry().bottom() < shell.frmMain.height());
        QVERIFY2(shell.label("lblStatus")->text().startsWith(QStringLiteral(u"Прервано в ")),
                 qPrintable(shell.label("lblStatus")->text()));

        // The comparison with the panel reads it (the mirror is in doubt) and lists its state
        // first; a panel that turns out to add up after all is whole again, and the warning
        // goes.
        shell.mended();
        if (stop == Stop::LineLost)
            QVERIFY(shell.panel.reconnect());
        const bool addsUp = shell.panelAddsUp();
        shell.compareWithPanel();
        const TfrmCompare &compare = *shell.frmMain.frmCompare;
        QVERIFY(compare.tvDifferences->topLevelItemCount() > 1);
        QCOMPARE(compare.tvDifferences->topLevelItem(0)->text(0) == PartlyWrittenText(), !addsUp);
        QCOMPARE(compare.lblSummary->text().startsWith(PartlyWrittenText()), !addsUp);
        QCOMPARE(warning->isVisible(), !addsUp);
        QCOMPARE(errors, QStringList());
    };
    // The question before stopping, the box after a stop, the warnings before the write.
    int writesBeforeRepeat = -1;
    answer = [&](const Choice &choice) -> int {
        if (choice.answers == StopWriteAnswers()) {
            const int progressAtQuestion = shell.writeRequests();
            // The echo comes through once this answer is given.
            shell.panel.releaseReply();
            if (stop == Stop::CancelDeclined || stop == Stop::CancelAfterLastBlock) {
                [&] { QTRY_VERIFY_WITH_TIMEOUT(completed.size() == 1, TransferTimeoutMs); }();
                whileAsked = shell.writeRequests() > progressAtQuestion;
            }
            return stop == Stop::CancelDeclined ? 1 : 0;
        }
        if (choice.answers.contains(WriteStopAnswers().first())) {
            checkHalfWritten(choice);
            writesBeforeRepeat = shell.writeRequests();
            return int(choice.answers.indexOf(WriteStopAnswers().first()));
        }
        return answerWriteAnyway(choice);
    };
    asked.clear();
    shell.startWrite(written);
    QTRY_VERIFY_WITH_TIMEOUT(completed.size() == 1 || writesBeforeRepeat >= 0, TransferTimeoutMs);
    if (QTest::currentTestFailed())
        return;
    shell.waitIdle();
    QList<Choice> stopBoxes;
    for (const Choice &choice : asked)
        if (choice.answers.contains(WriteStopAnswers().first()))
            stopBoxes << choice;

    if (stop == Stop::CancelDeclined || stop == Stop::CancelAfterLastBlock) {
        QVERIFY(whileAsked);
        QCOMPARE(completed.size(), 1);
        QCOMPARE(stopBoxes.size(), 0);
        QVERIFY(shell.panelAddsUp());
        QVERIFY(shell.label("lblPanelState")->isHidden());
        QVERIFY(shell.label("lblStatus")
                    ->text()
                    .startsWith(QStringLiteral(u"Записано и проверено в ")));
        QCOMPARE(errors, QStringList());
        return;
    }

    // "Повторить запись" in the one box: the same write, to its end, planned against what the
    // panel was left holding; the panel adds up again and the warning is gone.
    QCOMPARE(stopBoxes.size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 1, TransferTimeoutMs);
    QCOMPARE(shell.writeRequests(), writesBeforeRepeat + planned);
    QVERIFY(shell.panelAddsUp());
    QVERIFY(shell.label("lblPanelState")->isHidden());
    QCOMPARE(shell.frmMain.height(), 562);
    const QTreeWidget *rows = shell.frmMain.frmCompare->tvDifferences;
    QVERIFY(rows->topLevelItemCount() == 0 ||
            rows->topLevelItem(0)->text(0) != PartlyWrittenText());
    shell.read();
    QCOMPARE(errors, QStringList());
    QVERIFY(shell.label("lblPanelState")->isHidden());
}

// "Восстановить копию", after its own question: the backup made before the write goes back
// whole, and the panel is byte for byte as it was before the write.
void TestStoppedWrite::restoreWritesTheBackupBack()
{
    Shell shell;
    shell.read();
    shell.showOthers();
    shell.silentFromBlock(11);
    QStringList ids; // the journal's entries of this case
    connect(&shell.frmMain.journal->journal(), &Journal::entryStarted, this,
            [&](const QString &id) { ids << id; });
    QSignalSpy completed(shell.frmMain.link, &DeviceLink::writeCompleted);
    answer = [&](const Choice &choice) {
        if (choice.answers.contains(WriteStopAnswers().first())) {
            shell.mended();
            return int(choice.answers.indexOf(WriteStopAnswers().at(1)));
        }
        return answerWriteAnyway(choice);
    };
    shell.startWrite(Written::All);
    QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 1, TransferTimeoutMs);
    shell.waitIdle();

    QCOMPARE(questions.size(), 1);
    const QDir backups(shell.dir.filePath(QStringLiteral("backups")));
    const QStringList files = backups.entryList(QDir::Files);
    QVERIFY(!files.isEmpty());
    QVERIFY2(questions.first().contains(QStringLiteral(u"резервную копию")),
             qPrintable(questions.first()));
    QVERIFY2(questions.first().contains(QDir::toNativeSeparators(backups.filePath(files.first()))),
             qPrintable(questions.first()));
    QCOMPARE(shell.panel.memory(), shell.original);
    QVERIFY(shell.label("lblPanelState")->isHidden());
    // The restore ends the job the cut write began: its act, from the panel before the first
    // try, finds the panel as it was.
    QCOMPARE(ids.size(), 2);
    QString error;
    const auto restored = shell.frmMain.journal->journal().entry(ids[1], &error);
    QVERIFY2(restored, qPrintable(error));
    QCOMPARE(restored->operation, TransferOperation::RestoreBackup);
    QCOMPARE(JobOf(*restored), ids[0]);
    QVERIFY(restored->differences.isEmpty());
    const auto act = EntryModificationRecord(*restored, &error);
    QVERIFY2(act, qPrintable(error));
    QVERIFY(act->changes.isEmpty());
    QCOMPARE(act->fingerprintBefore, act->fingerprintAfter);
    // The pages still show what the technician had.
    QVERIFY(sameBytes(shell.data.SettingsImage, sim::PanelSim::sampleMemory(), 0, 31));
    QCOMPARE(errors, QStringList());

    // Asked and refused: nothing is written.
    yes = false;
    questions.clear();
    shell.silentFromBlock(11);
    const int before = shell.writeRequests();
    shell.startWrite(Written::All);
    QTRY_COMPARE_WITH_TIMEOUT(questions.size(), 1, TransferTimeoutMs);
    shell.waitIdle();
    QCOMPARE(shell.writeRequests(), before + 12);
    QVERIFY(shell.label("lblPanelState")->isVisible());

    // The report made now says so first.
    const QString report = shell.dir.filePath(QStringLiteral("report.html"));
    QVERIFY(shell.frmMain.files->dlgReportCanClose(report));
    QFile html(report);
    QVERIFY(html.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(html.readAll());
    QVERIFY(text.contains(PartlyWrittenText()));
    QVERIFY(text.indexOf(PartlyWrittenText()) < text.indexOf(QStringLiteral("<h2>")));
}

// A panel that does not answer a read: the box names the port asked and says the panel was not
// changed; no question, nothing to repeat.
void TestStoppedWrite::readOfASilentPanelNamesThePort()
{
    Shell shell;
    PanelFaults silent;
    silent.noReply = true;
    shell.panel.setFaults(silent);
    shell.expectSilenceFrom(0);
    shell.read();
    QTRY_COMPARE(errors.size(), 1);
    QCOMPARE(errors.first(),
             NoReplyText() + QStringLiteral(u"\nОпрошен порт %1. Настройки в приборе не изменены.")
                                 .arg(shell.frmMain.vcComPort->portName()));
    QCOMPARE(asked.size(), 0);
    QVERIFY(shell.label("lblPanelState")->isHidden());
}

// A read whose sum does not match: the system's message, and the warning in the window until a
// read finds the panel whole.
void TestStoppedWrite::readThatFindsTheSumWrongWarns()
{
    Shell shell;
    PanelMemory memory = shell.original;
    ++memory[ChecksumAddress];
    shell.panel.setMemory(memory);
    shell.read();
    QCOMPARE(errors, QStringList{ChecksumMismatchText()});
    // The band takes the status lines' place in the command row: the pages keep all their room
    // and the window its size, on every page, whichever buttons the row shows.
    QLabel *band = shell.label("lblPanelState");
    const QWidget *pageArea = shell.frmMain.findChild<QScrollArea *>();
    QVERIFY(pageArea);
    for (const PageId page : {PageId::Provenance, PageId::Users}) {
        shell.frmMain.showPage(page);
        QVERIFY(band->isVisible());
        QCOMPARE(shell.frmMain.size(), QSize(791, 562));
        QCOMPARE(pageArea->height(), 532);
        QVERIFY(band->geometry().top() >= pageArea->geometry().bottom());
        QVERIFY(band->geometry().bottom() < shell.frmMain.height());
        QVERIFY(shell.label("lblStatus")->isHidden());
        for (const QPushButton *button : shell.frmMain.findChildren<QPushButton *>())
            if (button->isVisible())
                QVERIFY2(!band->geometry().intersects(button->geometry()),
                         qPrintable(button->objectName()));
        // All of the warning can be read where it is.
        const QRect needed = band->fontMetrics().boundingRect(
            band->contentsRect(), Qt::TextWordWrap | int(band->alignment()), band->text());
        QVERIFY(band->contentsRect().contains(needed));
    }
    shell.frmMain.showPage(PageId::Provenance);

    errors.clear();
    shell.panel.setMemory(shell.original);
    shell.read();
    QCOMPARE(errors, QStringList());
    QVERIFY(shell.label("lblPanelState")->isHidden());
    QVERIFY(shell.label("lblStatus")->isVisible());
    QCOMPARE(shell.frmMain.height(), 562);
}

void TestStoppedWrite::warningsBeforeAWrite_data()
{
    QTest::addColumn<bool>("anyway");
    QTest::newRow("Записать всё равно") << true;
    QTest::newRow("Отмена") << false;
}

// The box before "Записать все" lists the warnings that concern the write; "Отмена" sends
// nothing, "Записать всё равно" writes as if there were none.
void TestStoppedWrite::warningsBeforeAWrite()
{
    QFETCH(bool, anyway);
    Shell shell;
    shell.read();
    shell.showOthers();
    // The modem "Подключен" with no number to call.
    CommunicatorWorkingCopy &communicator = shell.data.copies.communicator;
    communicator.choose(CommunicatorRow::Modem, ModemConnected);
    for (PhoneFields &entry : communicator.phones)
        entry = {};
    const QList<SettingsWarning> expected =
        WarningsForWrite(SettingsWarnings(shell.data, FactoryPassword({})), std::nullopt);
    QVERIFY(!expected.isEmpty());

    answer = [anyway](const Choice &choice) {
        return anyway ? int(choice.answers.indexOf(WriteWarningsAnswers().first()))
                      : choice.escapeAnswer;
    };
    QSignalSpy completed(shell.frmMain.link, &DeviceLink::writeCompleted);
    const int requests = shell.panel.requestCount();
    shell.startWrite(Written::All);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().answers, WriteWarningsAnswers());
    QCOMPARE(asked.first().answers.at(asked.first().escapeAnswer), QStringLiteral(u"Отмена"));
    for (const SettingsWarning &warning : expected)
        QVERIFY2(asked.first().text.contains(warning.text), qPrintable(warning.text));
    QVERIFY(asked.first().text.startsWith(SettingsWarningsCaption()));
    if (anyway) {
        QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 1, TransferTimeoutMs);
        QCOMPARE(shell.writeRequests(), 29);
    } else {
        QTest::qWait(50);
        QCOMPARE(shell.panel.requestCount(), requests);
        QVERIFY(!shell.frmMain.frmProgress->isVisible());
    }
    shell.waitIdle();
    QCOMPARE(errors, QStringList());

    // The comparison's summary lists them too.
    shell.compareWithPanel();
    const QString summary = shell.frmMain.frmCompare->lblSummary->text();
    QVERIFY2(summary.contains(SettingsWarningsCaption()), qPrintable(summary));
    for (const SettingsWarning &warning : expected)
        QVERIFY2(summary.contains(warning.text), qPrintable(summary));
}

QTEST_MAIN(TestStoppedWrite)
// A panel that confirms every block but keeps another byte: the box names the block and both
// bytes, the status says "Не проверено", the fingerprint under it is the panel's as read back,
// and "Повторить запись" writes and checks again (here against a panel mended meanwhile).
void TestStoppedWrite::writeReadBackWrong_data()
{
    QTest::addColumn<Written>("written");
    QTest::addColumn<bool>("repeat");
    QTest::newRow("page, closed") << Written::Page << false;
    QTest::newRow("all, repeated") << Written::All << true;
}

void TestStoppedWrite::writeReadBackWrong()
{
    QFETCH(Written, written);
    QFETCH(bool, repeat);
    Shell shell;
    shell.showOthers();
    sim::PanelFaults faults;
    faults.storeWrongAddress = 40; // in "Реле"'s blocks and in "Записать все"'s
    shell.panel.setFaults(faults);
    answer = [&](const Choice &choice) {
        if (choice.answers.contains(WriteStopAnswers().first())) {
            shell.mended();
            return int(repeat ? 0 : choice.escapeAnswer);
        }
        return answerWriteAnyway(choice);
    };

    shell.startWrite(written);
    shell.waitIdle();
    QTRY_VERIFY_WITH_TIMEOUT(asked.size() >= 1 && shell.frmMain.isEnabled(), TransferTimeoutMs);
    const auto box = std::find_if(asked.begin(), asked.end(), [](const Choice &choice) {
        return choice.answers.contains(WriteStopAnswers().first());
    });
    QVERIFY(box != asked.end());
    QVERIFY2(box->text.contains(QStringLiteral(u"Проверка записи: блок 40 — в приборе 0x")),
             qPrintable(box->text));
    QCOMPARE(box->answers, (QStringList{WriteStopAnswers().first(), WriteStopAnswers().last()}));
    QCOMPARE(box->icon, QMessageBox::Critical);

    if (!repeat) {
        QVERIFY2(shell.label("lblStatus")->text().startsWith(QStringLiteral(u"Не проверено в ")),
                 qPrintable(shell.label("lblStatus")->text()));
        QCOMPARE(shell.label("lblFingerprint")->text(),
                 QStringLiteral(u"В приборе: ") +
                     ImageFingerprint(shell.frmMain.link->mirror().bytes()));
        QCOMPARE(shell.frmMain.link->mirror().bytes()[40], shell.panel.memory()[40]);
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(
        shell.label("lblStatus")->text().startsWith(QStringLiteral(u"Записано и проверено в ")),
        TransferTimeoutMs);
    QVERIFY(shell.panelAddsUp());
}

// "Записать все" cut at block 11, then "Повторить запись": the journal holds two tries of one
// job. The cut try keeps what it did (its blocks, the panel as they left it, its differences)
// and its act says the write was cut; the repeat's act runs from the panel before the first try,
// so every change that reached the panel in the first try is in it, and it keeps the warnings
// the write was made over.
void TestStoppedWrite::repeatIsOneJob()
{
    Shell shell;
    shell.read();
    shell.showOthers();
    shell.silentFromBlock(11);
    Journal &journal = shell.frmMain.journal->journal();
    QStringList ids; // the entries of this case, in order
    connect(&journal, &Journal::entryStarted, this, [&](const QString &id) { ids << id; });
    QSignalSpy completed(shell.frmMain.link, &DeviceLink::writeCompleted);
    QStringList warningLines;
    answer = [&](const Choice &choice) {
        if (choice.answers.contains(WriteStopAnswers().first())) {
            shell.panel.setFaults({});
            return int(choice.answers.indexOf(WriteStopAnswers().first()));
        }
        if (choice.answers == WriteWarningsAnswers())
            for (const QString &line : choice.text.split(u'\n'))
                if (line.startsWith(u'•'))
                    warningLines << line;
        return answerWriteAnyway(choice);
    };
    shell.startWrite(Written::All);
    QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 1, TransferTimeoutMs);
    shell.waitIdle();
    QCOMPARE(ids.size(), 2);
    QString error;
    const auto cut = journal.entry(ids[0], &error);
    const auto repeat = journal.entry(ids[1], &error);
    QVERIFY2(cut && repeat, qPrintable(error));

    const ImageBytes original = shellImage(shell.original);
    QCOMPARE(cut->result, TransferResult::Interrupted);
    QCOMPARE(ResultText(*cut), QStringLiteral(u"Прервано: записано 11 из 29 блоков"));
    QCOMPARE(*cut->before, original);
    QVERIFY(cut->after && *cut->after != original);
    QVERIFY(!cut->differences.isEmpty());
    QCOMPARE(JobOf(*cut), cut->id);
    QCOMPARE(JobOf(*repeat), cut->id);
    QCOMPARE(*repeat->jobBefore, original);
    QCOMPARE(repeat->result, TransferResult::Verified);
    QCOMPARE(cut->warningsWrittenOver, warningLines);
    QCOMPARE(repeat->warningsWrittenOver, warningLines);

    const auto cutAct = EntryModificationRecord(*cut, &error);
    QVERIFY2(cutAct, qPrintable(error));
    QVERIFY2(cutAct->notices.value(0).startsWith(
                 QStringLiteral(u"Запись прервана: записано 11 из 29 блоков")),
             qPrintable(cutAct->notices.join(u'\n')));
    QVERIFY(!ModificationRecordHtml(*cutAct).contains(QStringLiteral(u"функции проверены")));

    const auto jobAct = EntryModificationRecord(*repeat, &error);
    QVERIFY2(jobAct, qPrintable(error));
    QVERIFY(jobAct->notices.isEmpty());
    QVERIFY(ModificationRecordHtml(*jobAct).contains(QStringLiteral(u"функции проверены")));
    QCOMPARE(jobAct->fingerprintBefore, ImageFingerprint(original));
    const auto before = DecodedSettings(original);
    const auto now = DecodedSettings(shellImage(shell.panel.memory()));
    const ModificationRecord whole = MakeModificationRecord(*before, *now);
    QCOMPARE(jobAct->changes.size(), whole.changes.size());
    QCOMPARE(jobAct->checks, whole.checks);
    // The repeat alone changed less: what the first try wrote is the job's too.
    const auto repeatBefore = DecodedSettings(*repeat->before);
    QVERIFY(ShownDifferences(*repeatBefore, *now).size() < whole.changes.size());
}

void TestStoppedWrite::closeOnAHalfWrittenPanel_data()
{
    QTest::addColumn<Stop>("stop"); // NoReply: cut at a block; CorruptEcho: the check failed
    QTest::addColumn<QString>("answer");
    const QStringList answers = CloseOnUnfinishedWriteAnswers();
    const struct
    {
        const char *name;
        Stop stop;
    } states[] = {
        {"cut", Stop::NoReply}, {"check failed", Stop::CorruptEcho}, {"line lost", Stop::LineLost}};
    for (const auto &state : states) {
        QTest::addRow("%s, Esc", state.name) << state.stop << QString();
        if (state.stop != Stop::LineLost)
            QTest::addRow("%s, repeat", state.name) << state.stop << answers.at(0);
        QTest::addRow("%s, close", state.name) << state.stop << answers.at(2);
    }
}

// Closing the window on a panel a write left half-written (also once the line is gone), or whose
// check failed, asks first:
// Esc keeps the program open, "Повторить запись" writes again and stays, "Закрыть программу"
// closes. Once the panel is whole the window closes without the question.
void TestStoppedWrite::closeOnAHalfWrittenPanel()
{
    QFETCH(Stop, stop);
    QFETCH(QString, answer);
    Shell shell;
    shell.read();
    shell.showOthers();
    PanelFaults faults;
    if (stop == Stop::CorruptEcho) {
        faults.storeWrongAddress = 40;
    } else if (stop == Stop::LineLost) {
        faults.hangUpAtRequest = shell.panel.requestCount() + 42 + 5; // past the write's read
    } else {
        faults.faultFrom = shell.panel.requestCount() + 42 + 5;
        faults.noReply = true;
        shell.expectSilenceFrom(faults.faultFrom);
    }
    shell.panel.setFaults(faults);
    QStringList ids; // the journal's entries of this case
    connect(&shell.frmMain.journal->journal(), &Journal::entryStarted, this,
            [&](const QString &id) { ids << id; });
    // The box after the stop: "Закрыть", things as they are.
    this->answer = [&](const Choice &choice) {
        if (choice.answers.contains(WriteStopAnswers().first()))
            return choice.escapeAnswer;
        return answerWriteAnyway(choice);
    };
    shell.startWrite(Written::All);
    shell.waitIdle();
    QTRY_VERIFY_WITH_TIMEOUT(!asked.isEmpty() && shell.frmMain.isEnabled(), TransferTimeoutMs);
    shell.panel.setFaults({});

    // The journal keeps what the write did, also when the line went with it, and its act says
    // first that the write is not done.
    QCOMPARE(ids.size(), 1);
    QString error;
    const auto entry = shell.frmMain.journal->journal().entry(ids.first(), &error);
    QVERIFY2(entry, qPrintable(error));
    QVERIFY(entry->after && !entry->differences.isEmpty());
    const auto act = EntryModificationRecord(*entry, &error);
    QVERIFY2(act, qPrintable(error));
    QVERIFY(!act->writeChecked);
    if (stop == Stop::CorruptEcho)
        QCOMPARE(act->notices.value(0), CheckFailedNotice());
    else
        QVERIFY2(act->notices.value(0).startsWith(QStringLiteral(u"Запись прервана: записано 5 из "
                                                                 u"29 блоков")),
                 qPrintable(act->notices.value(0)));

    asked.clear();
    QSignalSpy completed(shell.frmMain.link, &DeviceLink::writeCompleted);
    this->answer = [&](const Choice &choice) {
        if (choice.answers.contains(CloseOnUnfinishedWriteAnswers().last()))
            return answer.isEmpty() ? choice.escapeAnswer : int(choice.answers.indexOf(answer));
        return answerWriteAnyway(choice);
    };
    shell.frmMain.close();
    QCOMPARE(asked.size(), 1);
    const Choice &question = asked.first();
    QVERIFY2(question.text.startsWith(QStringLiteral(u"Прибор записан не полностью")),
             qPrintable(question.text));
    QVERIFY(question.answers.contains(CloseOnUnfinishedWriteAnswers().at(0)));
    QVERIFY(question.answers.contains(CloseOnUnfinishedWriteAnswers().at(1)));
    QVERIFY(question.answers.contains(CloseOnUnfinishedWriteAnswers().at(2)));
    QVERIFY(!question.answers.at(question.escapeAnswer).startsWith(QStringLiteral(u"Закрыть")));

    if (answer == CloseOnUnfinishedWriteAnswers().at(2)) {
        QVERIFY(!shell.frmMain.isVisible());
        return;
    }
    QVERIFY(shell.frmMain.isVisible());
    if (answer.isEmpty()) {
        QCOMPARE(completed.size(), 0);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 1, TransferTimeoutMs);
    shell.waitIdle();
    QVERIFY(shell.panelAddsUp());
    // Whole again: nothing more to ask.
    asked.clear();
    shell.frmMain.close();
    QVERIFY(!shell.frmMain.isVisible());
    QVERIFY(std::none_of(asked.begin(), asked.end(), [](const Choice &choice) {
        return choice.answers.contains(CloseOnUnfinishedWriteAnswers().last());
    }));
}

// The line moved to another panel with the port open, after "Считать" and an edit: the write
// stops before its first block with one box naming the differences and both fingerprints.
// "Считать" there shows the panel on the line, the edit one step back in the history; "Отмена"
// leaves everything as it was.
void TestStoppedWrite::anotherPanelOnTheLine_data()
{
    QTest::addColumn<Written>("written");
    QTest::addColumn<bool>("take");
    QTest::newRow("page, Считать") << Written::Page << true;
    QTest::newRow("all, Считать") << Written::All << true;
    QTest::newRow("page, Отмена") << Written::Page << false;
    QTest::newRow("all, Отмена") << Written::All << false;
}

void TestStoppedWrite::anotherPanelOnTheLine()
{
    QFETCH(Written, written);
    QFETCH(bool, take);
    Shell shell;
    shell.read();
    const int panelMode = shell.data.copies.relays.relays[0].mode;
    const int editedMode = panelMode == RelayModeInverse ? RelayModeNormal : RelayModeInverse;
    QVERIFY(shell.data.copies.relays.chooseMode(0, editedMode));
    shell.frmMain.history->recordEdit(PageId::Relays);
    const ImageBytes edited = shell.data.SettingsImage;
    const int steps = shell.frmMain.history->stack->count();

    PanelMemory other = shell.original;
    other[5] ^= 0x10;   // a norm current: no write sends it
    other[320] ^= 0x01; // an output: "Реле" does not send it, "Записать все" does
    other[ChecksumAddress] = panelSum(other);
    shell.panel.setMemory(other); // the port stays open
    const int requests = shell.panel.requestCount();

    std::optional<Choice> box;
    answer = [&](const Choice &choice) {
        if (choice.answers == PanelChangedAnswers()) {
            box = choice;
            return take ? 0 : choice.escapeAnswer;
        }
        return answerWriteAnyway(choice);
    };
    shell.startWrite(written);
    QTRY_VERIFY_WITH_TIMEOUT(box && shell.frmMain.isEnabled(), TransferTimeoutMs);
    shell.waitIdle();

    QCOMPARE(shell.writeRequests(), 0);
    QCOMPARE(shell.panel.requestCount(), requests + 42);
    QCOMPARE(shell.panel.memory(), other);
    QCOMPARE(errors, QStringList()); // the one box, and no other
    QCOMPARE(box->icon, QMessageBox::Warning);
    QCOMPARE(box->answers.at(box->escapeAnswer), QStringLiteral(u"Отмена"));
    QVERIFY2(box->text.startsWith(QStringLiteral(u"Прибор на линии не совпадает с считанным: ")),
             qPrintable(box->text));
    ImageBytes otherBytes{};
    std::copy(other.begin(), other.end(), otherBytes.begin());
    QVERIFY(ImageFingerprint(otherBytes) != ImageFingerprint(edited));
    QVERIFY(box->text.contains(ImageFingerprint(otherBytes)));
    ImageBytes read{};
    std::copy(shell.original.begin(), shell.original.end(), read.begin());
    QVERIFY(box->text.contains(ImageFingerprint(read)));
    QVERIFY(shell.label("lblStatus")->text().startsWith(QStringLiteral(u"Не выполнено в ")));
    // Kept as they are, the pages stay the panel they were read from, and so does the mirror.
    QCOMPARE(shell.label("lblFingerprint")->text(),
             QStringLiteral(u"В приборе: ") + ImageFingerprint(take ? otherBytes : read));

    if (!take) {
        QCOMPARE(shell.data.SettingsImage, edited);
        QCOMPARE(shell.frmMain.history->stack->count(), steps);
        // Written again, the write stops again: "Отмена" is no way past the box.
        box.reset();
        shell.startWrite(written);
        QTRY_VERIFY_WITH_TIMEOUT(box && shell.frmMain.isEnabled(), TransferTimeoutMs);
        shell.waitIdle();
        QCOMPARE(shell.writeRequests(), 0);
        QCOMPARE(shell.panel.memory(), other);
        QCOMPARE(errors, QStringList());
        return;
    }
    // The pages show the panel on the line, and the edit is one step back.
    QVERIFY(sameBytes(shell.data.SettingsImage, other, 0, ChecksumAddress));
    QCOMPARE(shell.data.copies.relays.relays[0].mode, panelMode);
    QCOMPARE(shell.data.provenance.description, ReadDescription());
    QCOMPARE(shell.frmMain.history->stack->count(), steps + 1);
    shell.frmMain.history->undo();
    QCOMPARE(shell.data.copies.relays.relays[0].mode, editedMode);
    shell.frmMain.history->redo();

    // Written now, the write is planned against the panel on the line and goes through.
    QSignalSpy completed(shell.frmMain.link, &DeviceLink::writeCompleted);
    shell.startWrite(written);
    QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 1, TransferTimeoutMs);
    QCOMPARE(shell.panel.memory()[5], other[5]);
    if (written == Written::Page)
        QCOMPARE(shell.panel.memory()[320], other[320]);
    QCOMPARE(errors, QStringList());
}

#include "tst_stoppedwrite.moc"
