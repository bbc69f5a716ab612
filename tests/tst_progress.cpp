// The progress window offscreen, driven by real transfers to the emulated panel: the gauge's
// limits and percentage, "Отмена" and Esc, and the main window it disables meanwhile.
#include "untError.h"
#include "untLink.h"
#include "untPanelSim.h"
#include "untProgress.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace kliro;
using kliro::sim::PanelFaults;
using kliro::sim::PanelSim;

namespace {

constexpr int TransferTimeoutMs = 20000;

struct Rig
{
    explicit Rig(const PanelFaults &faults = {})
    {
        QVERIFY(dir.isValid());
        panel.setFaults(faults);
        QVERIFY(panel.openPseudoTerminal(dir.filePath(QStringLiteral("panel"))));
        port.setPortName(panel.portPath());
        QVERIFY(OpenPanelPort(port));
        link.setDevice(&port);
        link.setBackupFolder(dir.filePath(QStringLiteral("backups")));
        data.errorSink = [this](ErrorKind kind, const QString &text) {
            errors << text;
            kinds << kind;
        };
        mainWindow.show();
    }

    QTemporaryDir dir;
    PanelSim panel;
    SharedData data;
    QSerialPort port;
    DeviceLink link{data};
    QWidget mainWindow;
    // The question before a write is stopped is the real box: the cases answer it as the
    // technician does.
    BoxPrompts boxes;
    TfrmProgress frmProgress{&mainWindow, link, boxes};
    QStringList errors;
    QList<ErrorKind> kinds;
};

} // namespace

class TestProgress : public QObject
{
    Q_OBJECT

private slots:
    void gaugeRules_data();
    void gaugeRules();
    void gaugeLimitsNeverCross();
    void readShowsAndHides();
    void relayWriteGauge();
    void cancelStopsTheTransfer_data();
    void cancelStopsTheTransfer();
    void rejectedEchoEndsTheWrite();
    void minimisingDoesNotCancel();
    void questionBeforeStoppingAWrite_data();
    void questionBeforeStoppingAWrite();
};

void TestProgress::gaugeRules_data()
{
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("held");
    QTest::addColumn<int>("percent");
    QTest::newRow("read, start") << 0 << 334 << 0 << 0 << 0;
    QTest::newRow("read, after the block at 328") << 0 << 334 << 336 << 334 << 100;
    QTest::newRow("relay, first range done") << 32 << 103 << 64 << 64 << 45;
    QTest::newRow("relay, after the block at 96") << 32 << 103 << 104 << 103 << 100;
    QTest::newRow("below the minimum") << 32 << 103 << 8 << 32 << 0;
    QTest::newRow("empty range") << 148 << 148 << 156 << 148 << 0;
    QTest::newRow("whole 32-bit range")
        << 0 << std::numeric_limits<int>::max() << std::numeric_limits<int>::max() / 2
        << std::numeric_limits<int>::max() / 2 << 49;
}

void TestProgress::gaugeRules()
{
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, position);
    QFETCH(int, held);
    QFETCH(int, percent);
    Gauge gauge;
    gauge.setMaximum(std::numeric_limits<int>::max());
    gauge.setMinimum(minimum);
    gauge.setMaximum(maximum);
    gauge.setPosition(position);
    QCOMPARE(gauge.position(), held);
    QCOMPARE(gauge.percentDone(), percent);
}

// A limit that would cross the other is refused; the window's showing raises the maximum
// first, so every plan's limits are taken whole, also when the window is still up from the
// read before a write.
void TestProgress::gaugeLimitsNeverCross()
{
    Gauge gauge;
    gauge.setMinimum(200);
    QCOMPARE(gauge.minimum(), 0);
    gauge.setMaximum(-1);
    QCOMPARE(gauge.maximum(), 100);

    Rig rig;
    QList<QPair<int, int>> limits;
    connect(&rig.link, &DeviceLink::transferStarted, &rig.frmProgress, [&] {
        limits << qMakePair(rig.frmProgress.gugProgress->minimum(),
                            rig.frmProgress.gugProgress->maximum());
    });
    // The panel read first: 0..334, then 320..333 written, then the whole memory read back.
    QVERIFY(rig.link.writePage(PageId::Outputs));
    QTRY_VERIFY_WITH_TIMEOUT(!rig.frmProgress.isVisible(), TransferTimeoutMs);
    QCOMPARE(limits, (QList<QPair<int, int>>{{0, 334}, {320, 333}, {0, 334}}));
    limits.clear();
    QVERIFY(rig.link.writePage(PageId::Switches)); // "Ключи": 104..319 and the checksum's block
    QCOMPARE(rig.frmProgress.gugProgress->position(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!rig.frmProgress.isVisible(), TransferTimeoutMs);
    QCOMPARE(limits, (QList<QPair<int, int>>{{0, 334}, {104, 333}, {0, 334}}));
    QCOMPARE(rig.errors, QStringList());
}

void TestProgress::readShowsAndHides()
{
    Rig rig;
    QSignalSpy completed(&rig.link, &DeviceLink::readCompleted);
    QVERIFY(rig.link.read());
    QVERIFY(rig.frmProgress.isVisible());
    QVERIFY(!rig.mainWindow.isEnabled());
    QCOMPARE(rig.frmProgress.lblProgressCaption->text(),
             QStringLiteral(u"Считывание данных с прибора"));
    QCOMPARE(rig.frmProgress.gugProgress->percentDone(), 0);
    QVERIFY(!(rig.frmProgress.windowFlags() & Qt::WindowStaysOnTopHint));

    QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 1, TransferTimeoutMs);
    QVERIFY(!rig.frmProgress.isVisible());
    QVERIFY(rig.mainWindow.isEnabled());
    QCOMPARE(rig.frmProgress.gugProgress->percentDone(), 100);
    QCOMPARE(rig.frmProgress.gugProgress->position(), 334);
}

// "Реле" sends 32, 40, 48, 56, then 96 and the checksum's block at 328: the gauge stands at 64
// when the first range is done, at 104 after the block at 96, and full after the last.
void TestProgress::relayWriteGauge()
{
    Rig rig;
    QSignalSpy completed(&rig.link, &DeviceLink::readCompleted);
    QVERIFY(rig.link.read());
    QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 1, TransferTimeoutMs);
    QList<int> positions;
    connect(&rig.link, &DeviceLink::progressPosition, &rig.frmProgress,
            [&] { positions << rig.frmProgress.gugProgress->position(); });
    QStringList captions;
    connect(&rig.link, &DeviceLink::transferStarted, &rig.frmProgress,
            [&] { captions << rig.frmProgress.lblProgressCaption->text(); });
    QVERIFY(rig.link.writePage(PageId::Relays));
    QCOMPARE(rig.frmProgress.lblProgressCaption->text(), QStringLiteral(u"Запись данных в прибор"));
    QTRY_VERIFY_WITH_TIMEOUT(!rig.frmProgress.isVisible(), TransferTimeoutMs);
    // The panel read again (the last block's 336 held at 334), the write's gauge, then the
    // whole memory read back.
    QList<int> wholeRead;
    for (int position = 8; position <= 328; position += 8)
        wholeRead << position;
    wholeRead << 334;
    QCOMPARE(positions, (wholeRead + QList<int>{40, 48, 56, 64, 104, 333} + wholeRead));
    QCOMPARE(captions, (QStringList{QStringLiteral(u"Запись данных в прибор"),
                                    QStringLiteral(u"Запись данных в прибор"),
                                    QStringLiteral(u"Проверка записи")}));
    QCOMPARE(rig.frmProgress.gugProgress->percentDone(), 100);
}

void TestProgress::cancelStopsTheTransfer_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("Отмена") << false;
    QTest::newRow("Esc") << true;
}

// The panel is silent: the window goes, the transfer with it, and the technician hears no more
// of it: the outstanding request's time-out is stopped too.
void TestProgress::cancelStopsTheTransfer()
{
    QFETCH(bool, escape);
    PanelFaults silent;
    silent.noReply = true;
    Rig rig(silent);
    rig.link.setReplyTimeout(150); // only its running out matters, not its length
    QSignalSpy sent(&rig.link, &DeviceLink::frameSent);
    QVERIFY(rig.link.read());
    QVERIFY(rig.frmProgress.isVisible());

    if (escape)
        QTest::keyClick(&rig.frmProgress, Qt::Key_Escape);
    else
        QTest::mouseClick(rig.frmProgress.btnCancel, Qt::LeftButton);
    QVERIFY(!rig.frmProgress.isVisible());
    QVERIFY(!rig.link.busy());
    QVERIFY(rig.mainWindow.isEnabled());

    QTest::qWait(rig.link.replyTimeout() + 300);
    QCOMPARE(rig.kinds, QList<ErrorKind>());
    QCOMPARE(sent.size(), 1);
    QVERIFY(!rig.frmProgress.isVisible());
}

// A rejected echo ends the write as a time-out does: the progress window goes away and the
// main window is usable, with no "Отмена" needed.
void TestProgress::rejectedEchoEndsTheWrite()
{
    PanelFaults corrupt;
    corrupt.corruptEcho = true;
    Rig rig(corrupt);
    QVERIFY(rig.link.writeAll());
    QTRY_COMPARE_WITH_TIMEOUT(rig.kinds, QList<ErrorKind>{ErrorKind::WriteMismatch},
                              TransferTimeoutMs);
    QVERIFY(!rig.frmProgress.isVisible());
    QVERIFY(rig.mainWindow.isEnabled());
    QVERIFY(rig.link.transferState() != TransferEngine::State::Writing);
}

// The progress window minimised by the window system: the transfer goes on to its end.
void TestProgress::minimisingDoesNotCancel()
{
    PanelFaults slow;
    slow.replyDelayMs = 20;
    Rig rig(slow);
    QSignalSpy done(&rig.link, &DeviceLink::readCompleted);
    QVERIFY(rig.link.read());
    rig.frmProgress.setWindowState(Qt::WindowMinimized);
    QHideEvent hidden;
    QCoreApplication::sendEvent(&rig.frmProgress, &hidden);
    QVERIFY(rig.link.busy());
    QVERIFY(!rig.mainWindow.isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, TransferTimeoutMs);
    QCOMPARE(rig.kinds, QList<ErrorKind>());
}

void TestProgress::questionBeforeStoppingAWrite_data()
{
    QTest::addColumn<int>("key"); // pressed in the question; none: left open
    QTest::addColumn<bool>("stops");
    QTest::newRow("left open: the write ends, and the question with it") << 0 << false;
    QTest::newRow("Enter: Продолжить") << int(Qt::Key_Return) << false;
    QTest::newRow("Esc: Продолжить") << int(Qt::Key_Escape) << false;
    QTest::newRow("Прервать") << int(Qt::Key_Space) << true;
}

// "Отмена" during a write asks first, in a real box: the blocks go on while it is up, Enter and
// Esc go on, "Прервать" stops the write; a write that ends while the question is up takes the
// question away with it, and nothing is stopped.
void TestProgress::questionBeforeStoppingAWrite()
{
    QFETCH(int, key);
    QFETCH(bool, stops);
    PanelFaults slow;
    slow.replyDelayMs = 15;
    Rig rig(slow);
    QSignalSpy read(&rig.link, &DeviceLink::readCompleted);
    QVERIFY(rig.link.read());
    QTRY_COMPARE_WITH_TIMEOUT(read.size(), 1, TransferTimeoutMs);
    QSignalSpy written(&rig.link, &DeviceLink::writeCompleted);
    QSignalSpy stopped(&rig.link, &DeviceLink::transferStopped);
    QSignalSpy sent(&rig.link, &DeviceLink::frameSent);
    QVERIFY(rig.link.writeAll());
    // Past the panel's read that comes first: the blocks are going out.
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(sent.begin(), sent.end(),
                                         [](const QList<QVariant> &frame) {
                                             return frame.first().toByteArray().front() ==
                                                    WriteRequestMark;
                                         }),
                             TransferTimeoutMs);

    QString asked;
    int blocksWhileAsked = 0;
    QTimer::singleShot(100, &rig.frmProgress, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        asked = box->text();
        const qsizetype before = sent.size();
        QTest::qWait(100);
        blocksWhileAsked = int(sent.size() - before);
        if (!box->isVisible() || key == 0)
            return;
        if (key == Qt::Key_Space) {
            for (QAbstractButton *button : box->buttons())
                if (button->text() == StopWriteAnswers().first())
                    button->click();
        } else {
            QTest::keyClick(box, Qt::Key(key));
        }
    });
    // Should the box stay up for good, the test fails instead of hanging.
    bool leftUp = false;
    QTimer::singleShot(TransferTimeoutMs, &rig.frmProgress, [&leftUp] {
        if (QWidget *box = QApplication::activeModalWidget()) {
            leftUp = true;
            box->close();
        }
    });
    QTest::mouseClick(rig.frmProgress.btnCancel, Qt::LeftButton); // returns with the question

    QCOMPARE(asked, StopWriteQuestion());
    QVERIFY(blocksWhileAsked > 0);
    QVERIFY(!leftUp);
    if (stops) {
        QCOMPARE(stopped.size(), 1);
        QCOMPARE(written.size(), 0);
        QVERIFY(!rig.link.busy());
        QVERIFY(!rig.frmProgress.isVisible());
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(written.size(), 1, TransferTimeoutMs);
        QCOMPARE(stopped.size(), 0);
    }
    QCOMPARE(rig.kinds, QList<ErrorKind>());
}

QTEST_MAIN(TestProgress)
#include "tst_progress.moc"
