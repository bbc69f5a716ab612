// A write that does not finish, as a technician meets it: the main window offscreen against the
// emulated panel over a pseudo-terminal, the line cut, the panel silent, an echo gone wrong or
// "Отмена" pressed at a chosen block. The box says what happened, the window keeps warning
// while the panel does not add up, the comparison lists it first, and "Повторить запись" or
// "Восстановить копию" leaves a panel that does. Also the box of the checks' warnings before a
// write, with both answers.
#include "choiceBox.h"
#include "communicator.h"
#include "emulatedPanel.h"
#include "fileCommands.h"
#include "fingerprint.h"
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
    // panel's silence from silentFrom() on: the program waits only briefly for that one.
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
    void silentFrom(int request)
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
    const int request = shell.panel.requestCount() + block; // the panel counts from its start

    PanelFaults faults;
    switch (stop) {
    case Stop::LineLost:
        faults.hangUpAtRequest = request;
        break;
    case Stop::NoReply:
        faults.faultFrom = request;
        faults.noReply = true;
        shell.silentFrom(request);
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
    PanelFaults silent;
    silent.faultFrom = shell.panel.requestCount() + 11;
    silent.noReply = true;
    shell.panel.setFaults(silent);
    shell.silentFrom(silent.faultFrom);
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
    // The pages still show what the technician had.
    QVERIFY(sameBytes(shell.data.SettingsImage, sim::PanelSim::sampleMemory(), 0, 31));
    QCOMPARE(errors, QStringList());

    // Asked and refused: nothing is written.
    yes = false;
    questions.clear();
    silent.faultFrom = shell.panel.requestCount() + 11;
    shell.panel.setFaults(silent);
    shell.silentFrom(silent.faultFrom);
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
    shell.silentFrom(0);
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
    // The band sits whole between the page area and the command row; the window keeps its size.
    QLabel *band = shell.label("lblPanelState");
    QVERIFY(band->isVisible());
    QCOMPARE(shell.frmMain.height(), 562);
    const QWidget *pageArea = shell.frmMain.findChild<QScrollArea *>();
    QVERIFY(pageArea && band->geometry().top() >= pageArea->geometry().bottom());
    QVERIFY(band->geometry().bottom() < shell.button("btnRead")->geometry().top());

    errors.clear();
    shell.panel.setMemory(shell.original);
    shell.read();
    QCOMPARE(errors, QStringList());
    QVERIFY(shell.label("lblPanelState")->isHidden());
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

#include "tst_stoppedwrite.moc"
