// What the keyboard can start, and where the main window stays, across transfers to the emulated
// panel: a held key presses once, a question blocks a second write behind it, the focus leaves
// the write buttons when a transfer ends, and the window keeps its place and its window on the
// screen when it leaves and rejoins the stay-on-top layer.
#include "communicator.h"
#include "testPrompts.h"
#include "untError.h"
#include "windowTest.h"

#include <QKeyEvent>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTabBar>
#include <QTimer>
#include <QWindow>

using namespace kliro;
using namespace kliro::test;

namespace {

// A key press as the keyboard sends it while the key is held.
void sendHeldKey(QWidget *to, Qt::Key key)
{
    const QString text = key == Qt::Key_Space ? QStringLiteral(" ") : QStringLiteral("\r");
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text, true);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text, true);
    QApplication::sendEvent(to, &release);
}

} // namespace

class TestKeyboardWrites : public QObject
{
    Q_OBJECT
    WindowTestEnvironment environment;

private slots:
    void initTestCase() { startWindowTests(); }
    void heldKeyOnAWriteButtonWritesOnce();
    void heldKeyAnswersNoBox();
    void noSecondTransferWhileAQuestionIsUp();
    void windowKeepsItsPlaceAcrossTransfers();
};

// Enter on "Записать" writes; the keyboard's repeats of it while held write nothing; after the
// write the focus is on the page tabs, where Up and Enter start nothing.
void TestKeyboardWrites::heldKeyOnAWriteButtonWritesOnce()
{
    PanelWindowTest t;
    t.readShown();
    t.show(PageId::Outputs);
    QSignalSpy starts(t.frmMain.link, &DeviceLink::transferStarted);
    for (const char *name : {"btnWrite", "btnWriteAll"}) {
        QPushButton *write = t.button(name);
        write->setFocus();
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space})
            sendHeldKey(write, key);
        QCoreApplication::processEvents();
        QVERIFY2(starts.isEmpty(), name);
        QVERIFY(!t.frmMain.frmProgress->isVisible());
    }

    QPushButton *write = t.button("btnWrite");
    write->setFocus();
    QTest::keyClick(write, Qt::Key_Return);
    QCOMPARE(starts.size(), 1);
    t.waitIdle();
    QVERIFY2(t.button("btnWrite")->isEnabled(), "the page can be written again by choice");
    QWidget *focused = t.frmMain.focusWidget();
    QCOMPARE(focused, t.pageControl()->tabBar());
    QCOMPARE(t.frmMain.currentPage(), PageId::Outputs);

    starts.clear();
    QTest::keyClick(focused, Qt::Key_Up);
    QTest::keyClick(t.frmMain.focusWidget(), Qt::Key_Return);
    QTest::keyClick(t.frmMain.focusWidget(), Qt::Key_Enter);
    QCoreApplication::processEvents();
    QCOMPARE(starts.size(), 0);

    // "Записать все" and "Считать" leave the keyboard off their buttons too.
    for (const char *name : {"btnWriteAll", "btnRead"}) {
        t.button(name)->setFocus();
        QTest::keyClick(t.button(name), Qt::Key_Space);
        t.waitIdle();
        QVERIFY2(t.frmMain.focusWidget() == t.pageControl()->tabBar(), name);
    }
}

// The box's answer that would start a write again is not given by the repeats of the Enter
// held down; a press of its own gives it.
void TestKeyboardWrites::heldKeyAnswersNoBox()
{
    BoxPrompts boxes;
    bool upAfterHeldKeys = false;
    QPointer<QMessageBox> shown;
    QTimer::singleShot(0, this, [&] {
        QVERIFY(shown);
        QAbstractButton *answer = shown->defaultButton();
        QVERIFY(answer);
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space})
            sendHeldKey(answer, key);
        QCoreApplication::processEvents();
        upAfterHeldKeys = shown->isVisible();
        QTest::keyClick(answer, Qt::Key_Return);
    });
    const int chosen = boxes.askChoice(
        {QMessageBox::Critical, QStringLiteral(u"Запись прервана."), WriteStopAnswers(), 0, 2},
        [&](QMessageBox *box) { shown = box; });
    QVERIFY(upAfterHeldKeys);
    QCOMPARE(chosen, 0);
}

// While the technician is asked for a name or about the checks' warnings, the commands' buttons
// clicked again (a second Enter, a click behind the box) start nothing: one question of each
// kind, one write.
void TestKeyboardWrites::noSecondTransferWhileAQuestionIsUp()
{
    PanelWindowTest t;
    t.readShown();
    t.show(PageId::Outputs);
    // The modem "Подключен" with no number to call: the checks warn before "Записать все".
    CommunicatorWorkingCopy &communicator = t.data.copies.communicator;
    communicator.choose(CommunicatorRow::Modem, ModemConnected);
    for (PhoneFields &entry : communicator.phones)
        entry = {};
    int namesAsked = 0;
    int warningsAsked = 0;
    const auto clickEveryTransfer = [&t] {
        for (const char *name : {"btnWrite", "btnWriteAll", "btnRead"})
            QTest::mouseClick(t.button(name), Qt::LeftButton);
    };
    testPrompts().setTechnicianQuestionHandler([&](const QString &) {
        ++namesAsked;
        clickEveryTransfer();
        return std::optional<QString>(QStringLiteral(u"Иванов"));
    });
    testPrompts().setChoiceHandler([&](const Choice &choice) {
        ++warningsAsked;
        clickEveryTransfer();
        return answerWriteAnyway(choice);
    });
    QSignalSpy starts(t.frmMain.link, &DeviceLink::transferStarted);
    QTest::mouseClick(t.button("btnWriteAll"), Qt::LeftButton);
    t.waitIdle();
    testPrompts().setTechnicianQuestionHandler({});
    testPrompts().setChoiceHandler({});
    QCOMPARE(warningsAsked, 1);
    QVERIFY(namesAsked <= 1);
    const qsizetype oneWrite = starts.size();
    QVERIFY(oneWrite >= 1);

    // The same write with no clicks behind its question starts as many steps.
    starts.clear();
    t.writeAll();
    QCOMPARE(starts.size(), oneWrite);
    QCOMPARE(testPrompts().errors, QStringList());
}

// Each transfer takes the window out of the stay-on-top layer and back; the window on the screen
// is the same throughout and stays where it was.
void TestKeyboardWrites::windowKeepsItsPlaceAcrossTransfers()
{
    PanelWindowTest t;
    QVERIFY(QTest::qWaitForWindowExposed(&t.frmMain));
    QWindow *onScreen = t.frmMain.windowHandle();
    QVERIFY(onScreen);
    t.readShown();
    const QRect place = t.frmMain.geometry();
    QVERIFY(onScreen->flags() & Qt::WindowStaysOnTopHint);
    for (int round = 0; round < 3; ++round) {
        t.read();
        t.write(PageId::Relays);
        QCOMPARE(t.frmMain.windowHandle(), onScreen);
        QCOMPARE(t.frmMain.geometry(), place);
        QVERIFY(t.frmMain.isVisible());
        QVERIFY(t.frmMain.windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(onScreen->flags() & Qt::WindowStaysOnTopHint);
    }
    QCOMPARE(testPrompts().errors, QStringList());
}

QTEST_MAIN(TestKeyboardWrites)
#include "tst_keyboardwrites.moc"
