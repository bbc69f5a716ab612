// The checks before a write, rule by rule, on images as a panel or a file holds them; which
// warnings concern which write; and the factory password as a setting of the program.
#include "settingsChecks.h"
#include "shownChanges.h"
#include "testImages.h"
#include "untFunc.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

using namespace kliro;
using namespace kliro::test;

// Stands outside the namespaces, since the macro specialises a Qt template at global scope.
Q_DECLARE_METATYPE(kliro::PageId)

namespace {

// Writes the whole slot of PasswordSize bytes, so nothing of the former password stays behind: a
// short password is filled up with blanks, a longer one is cut. Users count from 0 here and from 1
// in the warnings, so user 4 is "Пользователь 5".
void setPassword(ImageBytes &image, int user, QByteArrayView password)
{
    for (int i = 0; i < PasswordSize; ++i)
        image[PasswordsAddress + PasswordSize * user + i] =
            quint8(i < password.size() ? password[i] : ' ');
}

// Fills the rest of the entry with zero bytes, where a password slot gets blanks. Entries count
// from 0.
void setPhone(ImageBytes &image, int entry, QByteArrayView bytes)
{
    for (int i = 0; i < PhoneEntrySize; ++i)
        image[PhonesAddress + PhoneEntrySize * entry + i] = quint8(i < bytes.size() ? bytes[i] : 0);
}

using Change = std::function<void(ImageBytes &)>;

// What a warning must say: where, which writes it concerns, and words its text must hold.
struct Expected
{
    PageId page;
    QString item;
    // Compared as a whole, order included.
    QList<PageId> pages;
    // Each is looked for anywhere in the text, so a rewording passes as long as these stay. An
    // empty list leaves the text unchecked.
    QStringList words;
};

} // namespace

// The column types of rules_data(). They are declared after the unnamed namespace closes, because
// the macro may not stand inside one.
Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(QList<Expected>)

class TestChecks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void rules_data();
    void rules();
    void warningsConcernTheirWrites_data();
    void warningsConcernTheirWrites();
    void editsAreChecked();
    void factoryPasswordSetting_data();
    void factoryPasswordSetting();

private:
    // Holds the settings file of this test; the directory is deleted with the test object.
    QTemporaryDir config;
};

void TestChecks::initTestCase()
{
    // The program's settings of this test are its own: the windows' tests read the same key.
    QVERIFY(config.isValid());
    // Must come before the first QSettings object of the process: on Linux QSettings looks this
    // variable up once and keeps the path. Set later, the test would read and remove the key in
    // the user's own settings.
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
}

// Runs after each data row, failed ones included, so a password stored by one row of
// factoryPasswordSetting() can't reach the next. The "not set" row depends on this.
void TestChecks::cleanup()
{
    QSettings(QString::fromUtf16(ProgramSettingsOrganisation),
              QString::fromUtf16(ProgramSettingsName))
        .remove(FactoryPasswordKey());
}

// Each row changes a few bytes of an image that gives no warnings and lists all the warnings that
// must follow, in order. Loops, outputs and users are indexed from 0 in the addresses and numbered
// from 1 in the texts: LoopModesAddress + 4 is ШС05.
void TestChecks::rules_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<QList<Expected>>("expected");
    const auto none = QList<Expected>();
    const QString relayOr = QStringLiteral(u"\"ИЛИ\"");

    // Shows that the base image itself is silent, so what the other rows report comes from their
    // change alone.
    QTest::newRow("clean") << Change([](ImageBytes &) {}) << none;
    // Being off is no reason to warn; only an off loop that something still depends on is
    // reported.
    QTest::newRow("loop off, bound to nothing")
        << Change([](ImageBytes &image) { image[LoopModesAddress + 4] = 0x80; }) << none;
    QTest::newRow("loop off, bound to relays and by ИЛИ to a switch output")
        << Change([](ImageBytes &image) {
               // 0x80 leaves the loop off, as in the row above; the two added bits bind it. The
               // warning then concerns the Relays page as well as the Loops page.
               image[LoopModesAddress + 4] = 0x80 | 0x04 | 0x08; // ПЦН, Реле 1
               // The output is counted from 0, so 2 is ОК03. This binding is what adds the
               // Switches page to the warning.
               image[LoopOrSwitchAddress + 4] = 2;
           })
        << QList<Expected>{{PageId::Loops,
                            QStringLiteral(u"ШС05:"),
                            {PageId::Loops, PageId::Relays, PageId::Switches},
                            {QStringLiteral(u"\"Выключен\""), QStringLiteral(u"ПЦН (18 КГц)"),
                             QStringLiteral(u"Реле 1"), QStringLiteral(u"ОК03 по \"ИЛИ\"")}}};
    QTest::newRow("loop off in an И pair") << Change([](ImageBytes &image) {
        // The mode byte is 0x00 here and 0x80 above: a loop counts as off with either, so bit 7
        // doesn't decide it.
        image[LoopModesAddress + 31] = 0x00;
        // An output has two bytes, so the sixteenth starts at offset 30. The first byte holds the
        // И setting 0x60 with the first loop in its low bits (4, ШС05), the second byte the other
        // loop (31, ШС32). ШС05 is on, so one warning is due, and with no relay bound it leaves
        // the Relays page out.
        image[SwitchSettingsAddress + 2 * 15] = 0x60 | 4;
        image[SwitchSettingsAddress + 2 * 15 + 1] = 31;
    })
                                           << QList<Expected>{{PageId::Loops,
                                                               QStringLiteral(u"ШС32:"),
                                                               {PageId::Loops, PageId::Switches},
                                                               {QStringLiteral(u"ОК16 по \"И\"")}}};
    // One bit per relay, set for ИЛИ: 0x01 is Реле 1, 0x02 Реле 2, 0x04 Реле 3. The base image
    // binds no loop to Реле 2, so its ИЛИ has nothing to act on.
    QTest::newRow("Реле 2 ИЛИ with no loop")
        << Change([](ImageBytes &image) { image[RelayBindingModesAddress] = 0x02; })
        << QList<Expected>{
               {PageId::Relays, QStringLiteral(u"Реле 2:"), {PageId::Relays}, {relayOr}}};
    QTest::newRow("Реле 3 ИЛИ with a loop, Реле 1 И with none") << Change([](ImageBytes &image) {
        image[RelayBindingModesAddress] = 0x04;
        // Binds ШС10 to Реле 3. The bit is added with |= because a plain assignment would clear
        // the loop's mode and turn it off, which gives a warning of its own.
        image[LoopModesAddress + 9] |= 0x20;
    }) << none;
    // Both bytes name loop 6, so ОК05 would wait for ШС07 and ШС07; the next pair row differs only
    // in naming loops 6 and 7.
    QTest::newRow("И pair of one loop") << Change([](ImageBytes &image) {
        image[SwitchSettingsAddress + 2 * 4] = 0x60 | 6;
        image[SwitchSettingsAddress + 2 * 4 + 1] = 6;
    })
                                        << QList<Expected>{{PageId::Switches,
                                                            QStringLiteral(u"ОК05:"),
                                                            {PageId::Switches},
                                                            {QStringLiteral(u"ШС07")}}};
    QTest::newRow("И pair of two loops") << Change([](ImageBytes &image) {
        image[SwitchSettingsAddress] = 0x60 | 6;
        image[SwitchSettingsAddress + 1] = 7;
    }) << none;
    // Shared by the two rows below: a phone entry that holds only codes must give the very warning
    // that empty entries give.
    const QList<Expected> modem = {
        {PageId::Communicator,
         QStringLiteral(u"Модем:"),
         {PageId::Communicator},
         {QStringLiteral(u"\"Подключен\""), QStringLiteral(u"\"Не подключен\"")}}};
    QTest::newRow("modem, no phones")
        << Change([](ImageBytes &image) { image[CommunicatorFlagsAddress] = 0x80; }) << modem;
    QTest::newRow("modem, codes without numbers") << Change([](ImageBytes &image) {
        // Every flag but 0x40 is set, so the other flags don't silence the warning.
        image[CommunicatorFlagsAddress] = 0xBF;
        setPhone(image, 0, "W12W8");
        setPhone(image, 1, "W");
    }) << modem;
    // One number in any entry is enough; the first entry may stay empty.
    QTest::newRow("modem, second number only") << Change([](ImageBytes &image) {
        image[CommunicatorFlagsAddress] = 0x80;
        setPhone(image, 1, "5551234W9");
    }) << none;
    // The reverse of the first modem row: all flags except 0x80 are set, so it is that bit alone
    // that calls for a phone.
    QTest::newRow("no modem, no phones")
        << Change([](ImageBytes &image) { image[CommunicatorFlagsAddress] = 0x7F; }) << none;
    // Two groups, one warning each, placed under the first user of the group and sorted by that
    // user. "12 34" and "1234" count as the same password, so blanks inside a password don't tell
    // two users apart.
    QTest::newRow("users sharing passwords") << Change([](ImageBytes &image) {
        setPassword(image, 4, "4321");
        setPassword(image, 6, "12 34");
        setPassword(image, 1, "1234");
        setPassword(image, 7, "4321");
    })
                                             << QList<Expected>{{PageId::Users,
                                                                 QStringLiteral(u"Пользователь 2:"),
                                                                 {PageId::Users},
                                                                 {QStringLiteral(u"2, 7")}},
                                                                {PageId::Users,
                                                                 QStringLiteral(u"Пользователь 5:"),
                                                                 {PageId::Users},
                                                                 {QStringLiteral(u"5, 8")}}};
    QTest::newRow("factory and shared, in the users' order")
        << Change([](ImageBytes &image) {
               // The factory password belongs to user 3 and the shared one starts at user 2, so
               // the two kinds of warning must be merged by user and not listed kind by kind.
               setPassword(image, 2, "00000000");
               setPassword(image, 1, "777");
               setPassword(image, 6, "777");
           })
        << QList<Expected>{{PageId::Users,
                            QStringLiteral(u"Пользователь 2:"),
                            {PageId::Users},
                            {QStringLiteral(u"2, 7")}},
                           {PageId::Users,
                            QStringLiteral(u"Пользователь 3:"),
                            {PageId::Users},
                            {QStringLiteral(u"заводской")}}};
    // An empty password is one anybody can type: users sharing it are told so as one group.
    QTest::newRow("users sharing an empty password")
        << Change([](ImageBytes &image) {
               setPassword(image, 3, "");
               setPassword(image, 0, "");
               setPassword(image, 6, "        ");
           })
        << QList<Expected>{{PageId::Users,
                            QStringLiteral(u"Пользователь 1:"),
                            {PageId::Users},
                            {QStringLiteral(u"Пустой пароль"), QStringLiteral(u"1, 4, 7")}}};
    // Without a second user to share it, an empty password is not reported.
    QTest::newRow("one empty password")
        << Change([](ImageBytes &image) { setPassword(image, 5, ""); }) << none;
    // Users 3 and 6 hold the same password but get the factory warning only, one each, and no
    // sharing warning on top. User 7 has seven zeros, which is a different password and matches
    // neither rule.
    QTest::newRow("factory password, counted once")
        << Change([](ImageBytes &image) {
               setPassword(image, 2, "00000000");
               setPassword(image, 5, "00000000");
               setPassword(image, 6, "0000000");
           })
        << QList<Expected>{{PageId::Users,
                            QStringLiteral(u"Пользователь 3:"),
                            {PageId::Users},
                            {QStringLiteral(u"заводской")}},
                           {PageId::Users,
                            QStringLiteral(u"Пользователь 6:"),
                            {PageId::Users},
                            {QStringLiteral(u"заводской")}}};
    // The changes are made from the last tab to the first, so the expected order can't come from
    // the order of the changes.
    QTest::newRow("in tab order")
        << Change([](ImageBytes &image) {
               setPassword(image, 0, "00000000");
               image[CommunicatorFlagsAddress] = 0x80;
               image[RelayBindingModesAddress] = 0x01;
               // An off loop bound to ПЦН by 0x04. With the bit of Реле 1, 0x08, the relay would
               // have a loop and its own warning would be missing.
               image[LoopModesAddress] = 0x00 | 0x04;
           })
        << QList<Expected>{
               {PageId::Loops, QStringLiteral(u"ШС01:"), {PageId::Loops, PageId::Relays}, {}},
               {PageId::Relays,
                QStringLiteral(u"Реле 1:"),
                {PageId::Relays},
                {QStringLiteral(u"\"ИЛИ\"")}},
               {PageId::Communicator, QStringLiteral(u"Модем:"), {PageId::Communicator}, {}},
               {PageId::Users, QStringLiteral(u"Пользователь 1:"), {PageId::Users}, {}}};
}

// Applies the row's change, decodes the image and compares every warning with its expected entry
// by position, so order matters as much as content.
void TestChecks::rules()
{
    QFETCH(Change, change);
    QFETCH(QList<Expected>, expected);
    ImageBytes image = imageWithoutWarnings();
    change(image);
    const auto settings = DecodedSettings(image);
    const QList<SettingsWarning> warnings = SettingsWarnings(*settings, FactoryDefaultPassword());

    QStringList lines;
    for (const SettingsWarning &warning : warnings)
        lines << WarningLine(warning);
    // A failed QCOMPARE leaves the function, which keeps expected[i] below within range.
    QCOMPARE(warnings.size(), expected.size());
    for (qsizetype i = 0; i < warnings.size(); ++i) {
        const SettingsWarning &warning = warnings[i];
        QCOMPARE(warning.page, expected[i].page);
        QCOMPARE(warning.item, expected[i].item);
        QCOMPARE(warning.pages, expected[i].pages);
        for (const QString &word : expected[i].words)
            QVERIFY2(warning.text.contains(word),
                     qPrintable(warning.text + QStringLiteral(" / ") + word));
        // A line is the page's caption, the item and the text with tabs between them. The split
        // must give exactly three parts, so a tab inside any of them would fail here.
        QCOMPARE(lines[i].split(u'\t'),
                 (QStringList{CatalogEntry(warning.page).caption, warning.item, warning.text}));
    }
}

// The write is one page, or no value for writing everything. The loop's warning appears under both
// Шлейфы and Реле because its binding is to ПЦН.
void TestChecks::warningsConcernTheirWrites_data()
{
    QTest::addColumn<std::optional<PageId>>("write");
    QTest::addColumn<QStringList>("items");
    const QString loop = QStringLiteral(u"ШС01:");
    const QString relay = QStringLiteral(u"Реле 1:");
    const QString modem = QStringLiteral(u"Модем:");
    QTest::newRow("Шлейфы") << std::optional(PageId::Loops) << QStringList{loop};
    QTest::newRow("Реле") << std::optional(PageId::Relays) << QStringList{loop, relay};
    QTest::newRow("Выходы") << std::optional(PageId::Outputs) << QStringList();
    QTest::newRow("Ключи") << std::optional(PageId::Switches) << QStringList();
    QTest::newRow("БСПК") << std::optional(PageId::Communicator) << QStringList{modem};
    QTest::newRow("Пользователи") << std::optional(PageId::Users) << QStringList();
    QTest::newRow("Записать все") << std::optional<PageId>() << QStringList{loop, relay, modem};
}

// The users' passwords are no write's: no write sends them, so no box before one lists them.
void TestChecks::warningsConcernTheirWrites()
{
    QFETCH(std::optional<PageId>, write);
    QFETCH(QStringList, items);
    ImageBytes image = imageWithoutWarnings();
    // The same four changes as the "in tab order" row, hence one warning each for a loop, a relay,
    // the modem and a user.
    setPassword(image, 0, "00000000");
    image[CommunicatorFlagsAddress] = 0x80;
    image[RelayBindingModesAddress] = 0x01;
    image[LoopModesAddress] = 0x00 | 0x04;
    const auto settings = DecodedSettings(image);
    const QList<SettingsWarning> all = SettingsWarnings(*settings, FactoryDefaultPassword());
    // Proves that the password warning was there to begin with, so its absence from every row is
    // the work of WarningsForWrite().
    QCOMPARE(all.size(), 4);

    QStringList concerned;
    for (const SettingsWarning &warning : WarningsForWrite(all, write))
        concerned << warning.item;
    QCOMPARE(concerned, items);
}

// The checks look at what the pages show, edits included, not at the image last decoded.
void TestChecks::editsAreChecked()
{
    const auto settings = DecodedSettings(imageWithoutWarnings());
    SharedData &data = *settings;
    QVERIFY(SettingsWarnings(data, FactoryDefaultPassword()).isEmpty());

    QVERIFY(data.copies.communicator.choose(CommunicatorRow::Modem, ModemConnected));
    QVERIFY(data.copies.relays.chooseBindingMode(Relay3, RelayBindingOr));
    QVERIFY(data.copies.loops.chooseMode(7, LoopModeOff));
    // Needed for the loop's warning, since an off loop with no binding is not reported. The first
    // index is the relay, the second the loop.
    data.copies.bindings.RelayLoopBindings[0][7] = 1;
    QStringList items;
    for (const SettingsWarning &warning : SettingsWarnings(data, FactoryDefaultPassword()))
        items << warning.item;
    QCOMPARE(items, (QStringList{QStringLiteral(u"ШС08:"), QStringLiteral(u"Реле 3:"),
                                 QStringLiteral(u"Модем:")}));

    QVERIFY(data.copies.communicator.choosePhoneField(1, 0, QStringLiteral("0123")));
    // The binding of ШС08 set above stays, so it is the change of mode that ends the warning.
    QVERIFY(data.copies.loops.chooseMode(7, LoopModeGuarded));
    // Gives Реле 3 a loop, ШС01, which is on; its ИЛИ now has something to act on.
    data.copies.bindings.RelayLoopBindings[3][0] = 1;
    QVERIFY(SettingsWarnings(data, FactoryDefaultPassword()).isEmpty());
}

void TestChecks::factoryPasswordSetting_data()
{
    QTest::addColumn<QVariant>("stored"); // invalid: not set
    QTest::addColumn<QByteArray>("used");
    QTest::addColumn<bool>("refused");
    QTest::newRow("not set") << QVariant() << QByteArray("00000000") << false;
    QTest::newRow("eight digits") << QVariant(QStringLiteral("12345678")) << QByteArray("12345678")
                                  << false;
    // A value stored as a number must be read as its digits.
    QTest::newRow("a number") << QVariant(87654321) << QByteArray("87654321") << false;
    // Too short, too long, a letter, nothing, a leading blank and eight digits of another script:
    // only eight digits from 0 to 9 are accepted.
    for (const char *bad : {"1234", "123456789", "1234567a", "", " 1234567", "١٢٣٤٥٦٧٨"})
        QTest::newRow(qPrintable(QStringLiteral("refused \"%1\"").arg(QString::fromUtf8(bad))))
            << QVariant(QString::fromUtf8(bad)) << QByteArray("00000000") << true;
}

// The setting fills the users' slots before anything is read and is the password the checks
// look for; a refused value is said once, through the sink, and the default is used.
void TestChecks::factoryPasswordSetting()
{
    QFETCH(QVariant, stored);
    QFETCH(QByteArray, used);
    QFETCH(bool, refused);
    // An invalid value leaves the key unset, which is a different case from storing an empty
    // string.
    if (stored.isValid())
        QSettings(QString::fromUtf16(ProgramSettingsOrganisation),
                  QString::fromUtf16(ProgramSettingsName))
            .setValue(FactoryPasswordKey(), stored);

    QStringList errors;
    // A QCOMPARE failing in here leaves only the lambda, but the row is still marked as failed.
    const ErrorSink sink = [&errors](ErrorKind kind, const QString &text) {
        QCOMPARE(kind, ErrorKind::SettingRefused);
        errors << text;
    };
    QCOMPARE(FactoryPassword(sink), used);
    QCOMPARE(errors.size(), refused ? 1 : 0);
    if (refused) {
        QVERIFY(errors.first().contains(stored.toString()));
        QVERIFY(errors.first().contains(FactoryPasswordKey()));
    }

    // resetToStartup() reads the setting again and so reports a refused value again. The count
    // starts from zero to show that this is one message, not one for each slot filled.
    errors.clear();
    SharedData data;
    // Set before the reset, or the message would have nowhere to go.
    data.errorSink = sink;
    data.resetToStartup();
    QCOMPARE(errors.size(), refused ? 1 : 0);
    for (const QByteArray &slot : data.copies.users.PasswordSlots)
        QCOMPARE(slot, used);

    // The check looks for the setting's password, not the built-in one.
    ImageBytes image = imageWithoutWarnings();
    setPassword(image, 3, used);
    // The counterpart of user 3: a plausible factory password that is not the one in use. With
    // 12345678 or 87654321 stored this is 00000000, which must then pass without a warning.
    setPassword(image, 4, used == "00000000" ? "12345678" : "00000000");
    const auto settings = DecodedSettings(image);
    QStringList items;
    // No sink is given, as the messages were counted above.
    for (const SettingsWarning &warning : SettingsWarnings(*settings, FactoryPassword({})))
        items << warning.item;
    QCOMPARE(items, QStringList{UserTitle(3)});
}

// No test here needs a window, so the program runs without a display.
QTEST_GUILESS_MAIN(TestChecks)
#include "tst_settingschecks.moc"
