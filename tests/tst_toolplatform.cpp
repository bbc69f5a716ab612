// kliro-tool's report needs a GUI platform for its fonts. When Qt cannot start one, the tool
// says so and ends with the failure status: no crash, no system box to wait on, no report.
#include "toolProcess.h"

#include <QFile>
#include <QTest>

class TestToolPlatform : public QObject
{
    Q_OBJECT

private slots:
    void reportWithoutAPlatformFailsPlainly_data();
    void reportWithoutAPlatformFailsPlainly();
};

void TestToolPlatform::reportWithoutAPlatformFailsPlainly_data()
{
    QTest::addColumn<QByteArray>("platform");
    QTest::addColumn<int>("status");
    QTest::newRow("offscreen") << QByteArray("offscreen") << 0;
    QTest::newRow("no such platform") << QByteArray("no-such-platform") << 1;
    // xcb with no display to talk to: the usual way a report fails on a server.
    QTest::newRow("X with no display") << QByteArray("xcb:display=:9999") << 1;
}

void TestToolPlatform::reportWithoutAPlatformFailsPlainly()
{
    QFETCH(QByteArray, platform);
    QFETCH(int, status);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("отчёт.pdf"));
    qputenv("QT_QPA_PLATFORM", platform);

    const ToolRun run = runTool({QStringLiteral("report"), QStringLiteral(KLIRO_SAMPLE_FILE), pdf});
    QCOMPARE(run.status, status);
    QCOMPARE(QFile::exists(pdf), status == 0);
    if (status != 0) {
        QVERIFY2(run.err.contains(u"\nkliro-tool: Qt не может продолжить работу: "),
                 qPrintable(run.err));
    }
}

QTEST_GUILESS_MAIN(TestToolPlatform)
#include "tst_toolplatform.moc"
