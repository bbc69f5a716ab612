// The checks to make on the panel after a change: each page's rules, reached through the
// catalogue, on settings decoded from images as a read would show them, and on the working
// copies as the pages' own rules change them.
#include "changeChecks.h"
#include "loopPicker.h"
#include "shownChanges.h"
#include "testImages.h"

#include <QTest>
#include <functional>

using namespace kliro;
using namespace kliro::test;
using namespace Qt::StringLiterals;

using ImageEdit = std::function<void(ImageBytes &)>;
Q_DECLARE_METATYPE(ImageEdit)

namespace {

// A phone entry's 16 bytes from its text ("123W9W8"), the rest 0x00.
void setPhoneEntry(ImageBytes &image, int entry, const QByteArray &text)
{
    quint8 *bytes = &image[PhonesAddress + entry * PhoneEntrySize];
    std::fill(bytes, bytes + PhoneEntrySize, quint8(0));
    std::copy(text.begin(), text.end(), bytes);
}

void setPassword(ImageBytes &image, int user, char c)
{
    for (int i = 0; i < PasswordSize; ++i)
        image[PasswordsAddress + PasswordSize * user + i] = quint8(c);
}

// Bit 2 + r of a loop's mode byte binds it to the relay of binding row r (0: ПЦН, 1..3: Реле 1..3).
void bindLoopToRelay(ImageBytes &image, int loop, int bindingRow, bool bound = true)
{
    const quint8 bit = quint8(1u << (2 + bindingRow));
    quint8 &byte = image[LoopModesAddress + loop];
    byte = bound ? quint8(byte | bit) : quint8(byte & ~bit);
}

const ImageEdit nothing = [](ImageBytes &) {};

// The line of every line list that names an item: "ШС09: " or, for the communicator, "БСПК: ".
QString linePrefix(const ShownDifference &difference)
{
    if (difference.page == PageId::Communicator)
        return CommunicatorTabCaption() + u": "_s;
    return TitleInSentence(difference.itemTitle) + u": "_s;
}

} // namespace

class TestChangeChecks : public QObject
{
    Q_OBJECT

private slots:
    void linesForAChange_data();
    void linesForAChange();
    void editsOnThePages();
    void everyChangedItemHasOneLine();
    void everyPageAWriteChangesHasRules();
};

void TestChangeChecks::linesForAChange_data()
{
    QTest::addColumn<ImageEdit>("both");  // what the settings hold before and after alike
    QTest::addColumn<ImageEdit>("after"); // the change
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("nothing changed") << nothing << nothing << QStringList{};
    // The norm is measured by the panel and never written.
    QTest::newRow("a new norm only")
        << nothing << ImageEdit([](ImageBytes &i) { i[LoopNormsAddress + 3] = 200; })
        << QStringList{};

    // Шлейфы
    QTest::newRow("loop made guarded") << nothing << ImageEdit([](ImageBytes &i) {
        i[LoopModesAddress + 8] = 0x01;  // switched on, type bits (0, 0)
        i[LoopDelaysAddress + 8] = 0x0A; // entry code 1, exit code 2
    }) << QStringList{u"ШС09: проверить срабатывание; задержки вход/выход 30/60 с"_s};
    QTest::newRow("guarded loop's exit delay") << ImageEdit([](ImageBytes &i) {
        i[LoopModesAddress + 8] = 0x01;
        i[LoopDelaysAddress + 8] = 0x0A;
    }) << ImageEdit([](ImageBytes &i) {
        i[LoopDelaysAddress + 8] = 0x0B;
    }) << QStringList{u"ШС09: проверить срабатывание; задержки вход/выход 30/90 с"_s};
    QTest::newRow("loop switched off")
        << nothing << ImageEdit([](ImageBytes &i) { i[LoopModesAddress + 1] = 0x00; })
        << QStringList{u"ШС02: выключен; проверить, что прибор не выдаёт по нему извещений"_s};
    QTest::newRow("loop made fire 2")
        << nothing << ImageEdit([](ImageBytes &i) { i[LoopModesAddress + 31] = 0x41; })
        << QStringList{u"ШС32: проверить срабатывание; режим «Пожарный 2»"_s};

    // Выходы: items top to bottom; "Авария (А)" has no colon of its own.
    QTest::newRow("outputs") << ImageEdit([](ImageBytes &i) { i[OutputsAddress] = 0x10; })
                             << ImageEdit([](ImageBytes &i) { i[OutputsAddress] = 0x01; })
                             << QStringList{
                                    u"Звук (З): выход отключён; проверить, что он не включается"_s,
                                    u"Авария (А): проверить работу выхода"_s};

    // Реле
    QTest::newRow("relay bound to loops") << nothing << ImageEdit([](ImageBytes &i) {
        bindLoopToRelay(i, 1, 1);
        bindLoopToRelay(i, 6, 1);
    }) << QStringList{u"Реле 1: проверить срабатывание от ШС02, ШС07"_s};
    QTest::newRow("central station bound to a run of loops")
        << nothing << ImageEdit([](ImageBytes &i) {
               for (int loop = 0; loop < 5; ++loop)
                   bindLoopToRelay(i, loop, 0);
               bindLoopToRelay(i, 6, 0);
           })
        << QStringList{u"ПЦН (18 КГц): проверить срабатывание от ШС01–ШС05, ШС07"_s};
    QTest::newRow("relay's mode and activity")
        << nothing << ImageEdit([](ImageBytes &i) { i[RelaySettingsAddress] = 0x0A; })
        << QStringList{u"Пожар: проверить срабатывание; режим работы «Инверсный»; время "
                       u"активного состояния 05м."_s};
    QTest::newRow("relay's binding mode, its loops kept")
        << ImageEdit([](ImageBytes &i) { bindLoopToRelay(i, 10, 3); })
        << ImageEdit([](ImageBytes &i) { i[RelayBindingModesAddress] = 0x04; })
        << QStringList{u"Реле 3: проверить срабатывание от ШС11; режим привязки \"ИЛИ\""_s};
    QTest::newRow("relay's last loop taken off")
        << ImageEdit([](ImageBytes &i) { bindLoopToRelay(i, 3, 2); })
        << ImageEdit([](ImageBytes &i) { bindLoopToRelay(i, 3, 2, false); })
        << QStringList{u"Реле 2: ШС не привязаны; проверить, что реле не срабатывает от шлейфов"_s};

    // Ключи
    QTest::newRow("switch output's pair by И") << nothing << ImageEdit([](ImageBytes &i) {
        i[SwitchSettingsAddress + 8] = 0x67; // both loops present, the first ШС08
        i[SwitchSettingsAddress + 9] = 0x02; // the second ШС03
    }) << QStringList{u"ОК05: проверить срабатывание от ШС03 и ШС08 по \"И\""_s};
    QTest::newRow("switch output's ИЛИ bindings, mode and delay")
        << nothing << ImageEdit([](ImageBytes &i) {
               LoopOrSwitch(i, 4) = 15;
               LoopOrSwitch(i, 5) = 15;
               i[SwitchOrSwitchesAddress + 31] = 0x02; // ОК02 by "ИЛИ"
               i[SwitchSettingsAddress + 30] = 0x80;   // inverse
               i[SwitchSettingsAddress + 31] = 0x60;   // delay code 3
           })
        << QStringList{u"ОК16: проверить срабатывание от ШС05, ШС06 по \"ИЛИ\", от ОК02 по "
                       u"\"ИЛИ\"; режим «Инверсный»; задержка включения 90 с"_s};
    QTest::newRow("switch output left unbound")
        << ImageEdit([](ImageBytes &i) { i[SwitchSettingsAddress] = 0x40; })
        << ImageEdit([](ImageBytes &i) { i[SwitchSettingsAddress] = 0x00; })
        << QStringList{u"ОК01: ни ШС, ни ОК не привязаны; проверить, что ключ не срабатывает"_s};

    // БСПК
    QTest::newRow("device number and speed")
        << nothing << ImageEdit([](ImageBytes &i) {
               i[CommunicatorNumberAddress] = 5;
               i[CommunicatorSpeedAddress] = 0x34;
           })
        << QStringList{u"БСПК: проверить приём извещений на ПЦН с номером устройства 5"_s,
                       u"БСПК: проверить связь на скорости 9600"_s};
    QTest::newRow("modem connected")
        << nothing << ImageEdit([](ImageBytes &i) { i[CommunicatorFlagsAddress] = 0x80; })
        << QStringList{u"БСПК: модем подключён; проверить дозвон до ПЦН"_s};
    QTest::newRow("modem taken off")
        << ImageEdit([](ImageBytes &i) { i[CommunicatorFlagsAddress] = 0x80; })
        << ImageEdit([](ImageBytes &i) { i[CommunicatorFlagsAddress] = 0x00; })
        << QStringList{u"БСПК: модем не подключён; проверить, что прибор не пытается звонить"_s};
    QTest::newRow("dial type") << ImageEdit([](ImageBytes &i) {
        i[CommunicatorFlagsAddress] = 0x80;
    }) << ImageEdit([](ImageBytes &i) {
        i[CommunicatorFlagsAddress] = 0xC0;
    }) << QStringList{u"БСПК: проверить набор номера, тип набора «Импульсный»"_s};
    QTest::newRow("phone numbers")
        << ImageEdit([](ImageBytes &i) {
               i[CommunicatorFlagsAddress] = 0x80;
               setPhoneEntry(i, 1, "7654321W9W8");
           })
        << ImageEdit([](ImageBytes &i) {
               setPhoneEntry(i, 0, "4951234567");
               setPhoneEntry(i, 1, "7654321W0W8"); // only the line code
           })
        << QStringList{u"БСПК: проверить дозвон по номеру 1 (4951234567)"_s,
                       u"БСПК: проверить дозвон по номеру 2 (7654321)"_s};
    QTest::newRow("phone number taken off") << ImageEdit([](ImageBytes &i) {
        i[CommunicatorFlagsAddress] = 0x80;
        setPhoneEntry(i, 0, "123");
    }) << ImageEdit([](ImageBytes &i) {
        setPhoneEntry(i, 0, "");
    }) << QStringList{u"БСПК: номер 1 не задан; проверить, что прибор по нему не звонит"_s};
    QTest::newRow("phone number without a modem")
        << nothing << ImageEdit([](ImageBytes &i) { setPhoneEntry(i, 0, "123"); })
        << QStringList{u"БСПК: проверить дозвон по номеру 1 (123) после подключения модема"_s};

    // Пользователи: the password never in the line.
    QTest::newRow("password and access level")
        << nothing << ImageEdit([](ImageBytes &i) {
               setPassword(i, 2, 'z');
               i[AccessLevelsAddress + 7] = 3;
           })
        << QStringList{u"Пользователь 3: проверить вход по новому паролю"_s,
                       u"Пользователь 8: проверить доступ к меню с уровнем 2A"_s};

    // Several pages: in tab order, whatever order the bytes lie in.
    QTest::newRow("pages in tab order")
        << nothing << ImageEdit([](ImageBytes &i) {
               setPassword(i, 0, 'q');
               bindLoopToRelay(i, 0, 1);
               i[LoopModesAddress + 2] = 0x00;
               i[OutputsAddress] = 0x80;
           })
        << QStringList{u"Оповещение (О): выход отключён; проверить, что он не включается"_s,
                       u"ШС03: выключен; проверить, что прибор не выдаёт по нему извещений"_s,
                       u"Реле 1: проверить срабатывание от ШС01"_s,
                       u"Пользователь 1: проверить вход по новому паролю"_s};
}

void TestChangeChecks::linesForAChange()
{
    QFETCH(ImageEdit, both);
    QFETCH(ImageEdit, after);
    QFETCH(QStringList, lines);
    ImageBytes first = imageWithoutWarnings();
    both(first);
    ImageBytes second = first;
    after(second);
    const auto before = DecodedSettings(first);
    const auto changed = DecodedSettings(second);

    const QStringList checks = ChangeChecks(*before, *changed);
    QCOMPARE(checks, lines);
    for (const QByteArray &password : changed->copies.users.PasswordSlots)
        for (const QString &line : checks)
            QVERIFY2(!line.contains(QString::fromLatin1(password)), qPrintable(line));
    // The change taken back asks for checks of the same items.
    QCOMPARE(ChangeChecks(*changed, *before).size(), lines.size());
}

// The shown settings after edits, as the pages' close-up rules and the loop picker leave them,
// before any encode: the lines a write of them would call for.
void TestChangeChecks::editsOnThePages()
{
    const auto before = DecodedSettings(imageWithoutWarnings());
    SharedData after = *before;
    QVERIFY(after.copies.loops.chooseMode(8, LoopModeGuarded));
    QVERIFY(after.copies.loops.chooseEntryDelay(8, 1));
    QVERIFY(after.copies.loops.chooseExitDelay(8, 2));

    const LoopPickerRow relay1 = *LoopPickerRow::fromTag(Relay1);
    LoopChecks checks;
    LoadChecks(checks, after.SettingsImage, after.bindings, relay1);
    checks.items[1].checked = true;
    checks.items[6].checked = true;
    QVERIFY(StoreChecks(after.SettingsImage, after.bindings, relay1, checks,
                        after.copies.loopBindingLabel(relay1)));

    QVERIFY(after.copies.communicator.choose(CommunicatorRow::Modem, ModemConnected));
    QVERIFY(after.copies.communicator.choosePhoneField(0, 0, u"4951234567"_s));

    QCOMPARE(ChangeChecks(*before, after),
             (QStringList{u"ШС09: проверить срабатывание; задержки вход/выход 30/60 с"_s,
                          u"Реле 1: проверить срабатывание от ШС02, ШС07"_s,
                          u"БСПК: модем подключён; проверить дозвон до ПЦН"_s,
                          u"БСПК: проверить дозвон по номеру 1 (4951234567)"_s}));
    // An edit undone by the technician asks for nothing.
    QVERIFY(after.copies.loops.chooseMode(8, LoopModeFire1));
    QVERIFY(ChangeChecks(*before, after).filter(u"ШС09"_s).isEmpty());
}

// Over pairs of scrambled settings: every item the changes table lists (but a norm) has its
// line, headed by the item's title, one for each item; the communicator's lines are one per
// settings row and one per phone entry.
void TestChangeChecks::everyChangedItemHasOneLine()
{
    const QList<ImageBytes> images = catalogImages();
    for (qsizetype i = 0; i + 1 < images.size(); ++i) {
        const auto first = DecodedSettings(images[i]);
        const auto second = DecodedSettings(images[i + 1]);
        const QStringList lines = ChangeChecks(*first, *second);
        QMap<QString, int> expected; // a line's head, and how many lines have it
        QSet<QString> phoneEntries;
        for (const ShownDifference &difference : ShownDifferences(*first, *second, true)) {
            if (difference.page == PageId::Loops &&
                difference.cells == QList<int>{int(LoopColumn::Norm)})
                continue;
            const QString prefix = linePrefix(difference);
            if (difference.page != PageId::Communicator)
                expected[prefix] = 1;
            else if (difference.caption.isEmpty())
                ++expected[prefix];
            else
                phoneEntries.insert(difference.caption);
        }
        if (!phoneEntries.isEmpty())
            expected[CommunicatorTabCaption() + u": "_s] += int(phoneEntries.size());

        QMap<QString, int> found;
        for (const QString &line : lines) {
            const qsizetype colon = line.indexOf(u": "_s);
            QVERIFY2(colon > 0 && line.size() > colon + 2, qPrintable(line));
            ++found[line.left(colon + 2)];
        }
        QVERIFY2(found == expected,
                 qPrintable(u"images %1 and %2: "_s.arg(i).arg(i + 1) + lines.join(u" | "_s)));
    }
}

// A page whose settings a write sends, or whose items a changes table lists, has its rules; the
// provenance page has none.
void TestChangeChecks::everyPageAWriteChangesHasRules()
{
    for (const PageEntry &page : PageCatalog())
        QCOMPARE(page.changeChecks != nullptr, page.shownItems != nullptr);
    QVERIFY(!CatalogEntry(PageId::Provenance).changeChecks);
}

QTEST_GUILESS_MAIN(TestChangeChecks)
#include "tst_changechecks.moc"
