// The "Общий журнал" setting's window offscreen: a connection with a password is refused before
// any server is asked, a server that is not there is named as such by "Проверить" without the
// window waiting on it, and "Сохранить" keeps only a connection the program may keep.
#include "journalPush.h"
#include "journalSession.h"
#include "journalSettings.h"
#include "sharedJournal.h"
#include "testPrompts.h"
#include "untError.h"
#include "untSharedJournal.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace kliro;

class TestSharedJournalDialog : public QObject
{
    Q_OBJECT
    // An answer for every question the windows ask.
    kliro::test::WindowTestEnvironment environment;

private slots:
    void initTestCase();
    void init();
    void checkSaysWhatIsWrong_data();
    void checkSaysWhatIsWrong();
    void saveKeepsOnlyWhatMayBeKept();

private:
    QStringList errors;
};

void TestSharedJournalDialog::initTestCase()
{
    test::testPrompts().setErrorHandler([this](const QString &text) { errors << text; });
}

void TestSharedJournalDialog::init()
{
    errors.clear();
    QVERIFY(SetSharedJournalSetting(QString(), nullptr));
}

void TestSharedJournalDialog::checkSaysWhatIsWrong_data()
{
    QTest::addColumn<QString>("conninfo");
    QTest::addColumn<QString>("said");
    QTest::addColumn<bool>("asksTheServer");
    static QTemporaryDir noServer; // a socket folder where nothing listens
    QTest::newRow("a password") << QStringLiteral(
                                       "host=db dbname=kliro user=ivanov password=secret")
                                << QStringLiteral(u"парол") << false;
    QTest::newRow("nothing given") << QString() << QStringLiteral(u"Укажите подключение") << false;
    QTest::newRow("no server")
        << QStringLiteral("host=%1 dbname=kliro user=ivanov").arg(noServer.path())
        << QStringLiteral(u"сервер не отвечает") << true;
}

void TestSharedJournalDialog::checkSaysWhatIsWrong()
{
    QFETCH(QString, conninfo);
    QFETCH(QString, said);
    QFETCH(bool, asksTheServer);
    SharedJournalPusher pusher;
    TfrmSharedJournal window(pusher, test::testPrompts());
    window.show();
    window.edtConnection->setText(conninfo);
    QSignalSpy checked(&pusher, &SharedJournalPusher::checked);
    QTest::mouseClick(window.btnCheck, Qt::LeftButton);
    if (asksTheServer) {
        // The window is not held up meanwhile: the check runs on the pusher's thread.
        QVERIFY(!window.btnCheck->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(checked.size(), 1, 15000);
        QVERIFY(window.btnCheck->isEnabled());
    } else {
        QCOMPARE(checked.size(), 0);
    }
    QVERIFY2(window.lblCheck->text().contains(said), qPrintable(window.lblCheck->text()));
    QVERIFY(!window.lblCheck->text().contains(QStringLiteral("secret")));
}

void TestSharedJournalDialog::saveKeepsOnlyWhatMayBeKept()
{
    SharedJournalPusher pusher;
    {
        TfrmSharedJournal window(pusher, test::testPrompts());
        QSignalSpy saved(&window, &TfrmSharedJournal::saved);
        window.edtConnection->setText(QStringLiteral("service=kliro password=secret"));
        QTest::mouseClick(window.btnSave, Qt::LeftButton);
        QCOMPARE(saved.size(), 0);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(SharedJournalSetting(), QString());
    }
    TfrmSharedJournal window(pusher, test::testPrompts());
    QSignalSpy saved(&window, &TfrmSharedJournal::saved);
    window.edtConnection->setText(QStringLiteral("  service=kliro  "));
    QTest::mouseClick(window.btnSave, Qt::LeftButton);
    QCOMPARE(saved.size(), 1);
    QCOMPARE(SharedJournalSetting(), QStringLiteral("service=kliro"));
    QCOMPARE(window.result(), int(QDialog::Accepted));
    // Opened again, it shows what is kept.
    TfrmSharedJournal again(pusher, test::testPrompts());
    QCOMPARE(again.edtConnection->text(), QStringLiteral("service=kliro"));
}

QTEST_MAIN(TestSharedJournalDialog)
#include "tst_sharedjournaldialog.moc"
