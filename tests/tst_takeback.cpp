// Taking values back from other settings without a window: what the technician changed on the
// pages comes back as the panel (or a file) holds it, through the pages' own rules, so that the
// image a write would send is the other side's again; what the rules refuse stays as it is.
#include "loopPicker.h"
#include "switchPicker.h"
#include "takeBack.h"
#include "testImages.h"
#include "untPanelSim.h"

#include <QTest>

using namespace kliro;
using namespace Qt::StringLiterals;

using Edit = std::function<void(SharedData &)>;
Q_DECLARE_METATYPE(Edit)

namespace {

// The sample configuration, decoded as after "Считать".
std::unique_ptr<SharedData> sample(const Edit &imageEdit = {})
{
    const sim::PanelMemory memory = sim::PanelSim::sampleMemory();
    ImageBytes image{};
    std::copy(memory.begin(), memory.end(), image.begin());
    auto data = std::make_unique<SharedData>();
    data->SettingsImage = image;
    if (imageEdit)
        imageEdit(*data);
    DecodeAll(*data);
    data->dataPresent = true;
    return data;
}

// The image a "Записать все" of these settings would send.
ImageBytes encoded(const SharedData &data)
{
    return EncodedImage(data);
}

// A picker's "ОК" on binding row `tag` with exactly `numbers` checked where the picker lets them
// be, as the technician would leave it.
void pickLoops(SharedData &data, int tag, const QList<int> &numbers)
{
    const LoopPickerRow row = *LoopPickerRow::fromTag(tag);
    LoopChecks checks;
    LoadChecks(checks, data.copies.bindings, row);
    for (int item = 0; item < LoopCount; ++item)
        ToggleCheck(checks, row.mode, item, numbers.contains(item + 1));
    QVERIFY(StoreChecks(data.copies.bindings, row, checks, data.copies.loopBindingLabel(row)));
}

void pickSwitches(SharedData &data, int k, const QList<int> &numbers)
{
    SwitchChecks checks;
    LoadChecks(checks, data.copies.bindings, k);
    for (int m = 0; m < SwitchCount; ++m)
        ToggleCheck(checks, m, numbers.contains(m + 1));
    QVERIFY(StoreChecks(data.copies.bindings, k, checks, data.copies.switchBindingLabel(k)));
}

// The "И" pair of switch output `k` as the panel stores it: loop numbers `first`, `second`.
void storePair(SharedData &data, int k, int first, int second)
{
    const int a = SwitchSettingsAddress + 2 * k;
    data.SettingsImage[a] = quint8((data.SettingsImage[a] & 0x80) | 0x60 | (first - 1));
    data.SettingsImage[a + 1] = quint8((data.SettingsImage[a + 1] & 0xE0) | (second - 1));
}

QStringList lines(const QList<ShownDifference> &differences)
{
    QStringList texts;
    for (const ShownDifference &difference : differences)
        texts << DifferenceLine(difference);
    return texts;
}

// Every byte but the loop picker's LoopOrSwitch, which only its own store may change.
bool sameOutsidePickerBytes(const ImageBytes &a, const ImageBytes &b)
{
    for (int address = 0; address < ImageSize; ++address)
        if (a[size_t(address)] != b[size_t(address)] &&
            (address < LoopOrSwitchAddress || address >= LoopOrSwitchAddress + LoopCount))
            return false;
    return true;
}

} // namespace

class TestTakeBack : public QObject
{
    Q_OBJECT

private slots:
    void everyPageTakesBackItsOwn_data();
    void everyPageTakesBackItsOwn();
    void pageComesBack_data();
    void pageComesBack();
    void oneCellOnly();
    void refusedByTheRules_data();
    void refusedByTheRules();
    void pairInThePanelsOrder();
    void namesInWords_data();
    void namesInWords();
};

// Whatever page the catalogue holds: what "Записать" there can change, taking the page back can
// undo; taking it back brings some of another panel's values and leaves every other page as
// it was; a page that writes nothing takes nothing.
void TestTakeBack::everyPageTakesBackItsOwn_data()
{
    QTest::addColumn<PageId>("page");
    for (const PageEntry &page : PageCatalog())
        QTest::newRow(qPrintable(page.caption)) << page.id;
}

void TestTakeBack::everyPageTakesBackItsOwn()
{
    QFETCH(PageId, page);
    const PageEntry &entry = CatalogEntry(page);
    QCOMPARE(entry.takeCells != nullptr, !entry.writeRanges.isEmpty());
    const QList<ImageBytes> images = test::catalogImages();
    bool taken = false; // something came back from one of the panels
    for (qsizetype i = 0; i + 1 < images.size(); ++i) {
        SharedData shown;
        test::decodeQuietly(shown, images[i]);
        SharedData other;
        test::decodeQuietly(other, images[i + 1]);
        const auto elsewhere = [page](const QList<ShownDifference> &differences) {
            QStringList texts;
            for (const ShownDifference &difference : differences)
                if (difference.page != page)
                    texts << DifferenceLine(difference);
            return texts;
        };
        const QList<ShownDifference> before = ShownDifferences(shown, other, true);
        const qsizetype onPage = PageDifferences(shown, other, page).size();
        const ImageBytes image = shown.SettingsImage;

        const qsizetype left = TakePage(shown, other, page).size();
        QVERIFY(left <= onPage);

        QCOMPARE(elsewhere(ShownDifferences(shown, other, true)), elsewhere(before));
        if (entry.takeCells) {
            taken = taken || left < onPage;
        } else {
            QCOMPARE(lines(ShownDifferences(shown, other, true)), lines(before));
            QVERIFY(shown.SettingsImage == image);
        }
    }
    QCOMPARE(taken, entry.takeCells != nullptr);
}

// Each edit, then its page taken back: nothing differs any more, the image a write would send is
// the panel's, and no byte was set but through the pages' codecs and the pickers' store.
void TestTakeBack::pageComesBack_data()
{
    QTest::addColumn<PageId>("page");
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<int>("differences"); // before the take, as a sanity check of the edit

    // "Охранный" → "Пожарный 1" hides the delays; back to guarded they reset to 0 first, so the
    // mode must come back before its delays.
    QTest::newRow("loop mode with delays") << PageId::Loops << Edit([](SharedData &d) {
        d.copies.loops.chooseMode(8, LoopModeFire1);
        d.copies.loops.chooseMode(20, LoopModeGuarded);
    }) << 4;
    QTest::newRow("loop delays") << PageId::Loops << Edit([](SharedData &d) {
        d.copies.loops.chooseEntryDelay(9, 7);
        d.copies.loops.chooseExitDelay(13, 0);
    }) << 2;
    QTest::newRow("output") << PageId::Outputs << Edit([](SharedData &d) {
        d.copies.outputs.chooseConnection(2, OutputConnected);
    }) << 1;
    QTest::newRow("relay lists and binding") << PageId::Relays << Edit([](SharedData &d) {
        d.copies.relays.chooseMode(1, RelayModeNormal);
        d.copies.relays.chooseActivity(0, 7);
        d.copies.relays.chooseBindingMode(7, RelayBindingOr);
        pickLoops(d, PickerTag::RelayFirst, {1, 2, 3, 30});
    }) << 4;
    QTest::newRow("switch lists") << PageId::Switches << Edit([](SharedData &d) {
        d.copies.switches.chooseMode(3, SwitchModeInverse);
        d.copies.switches.chooseDelay(15, 5);
    }) << 2;
    QTest::newRow("switch pair") << PageId::Switches << Edit([](SharedData &d) {
        pickLoops(d, SwitchAndLoopsTag(2), {4, 17});
    }) << 1;
    QTest::newRow("switch or switches") << PageId::Switches << Edit([](SharedData &d) {
        pickSwitches(d, 3, {});
        pickSwitches(d, 10, {1, 16});
    }) << 2;
    // Loop 1 moved from ОК01 to ОК02: ОК01 can take it only once ОК02 has let it go, which
    // comes later in the page's order.
    QTest::newRow("loop moved between switch outputs")
        << PageId::Switches << Edit([](SharedData &d) {
               pickLoops(d, SwitchOrLoopsTag(0), {2});
               pickLoops(d, SwitchOrLoopsTag(1), {1, 5});
           })
        << 2;
    // The modem's rule disables the dial type and the phones; taken back, they come with it.
    QTest::newRow("modem off") << PageId::Communicator << Edit([](SharedData &d) {
        d.copies.communicator.choose(CommunicatorRow::CallType, 1);
        d.copies.communicator.choose(CommunicatorRow::Modem, ModemNotConnected);
    }) << 2;
    // The long number fits only after the line code has shrunk back.
    QTest::newRow("phone fields") << PageId::Communicator << Edit([](SharedData &d) {
        QVERIFY(d.copies.communicator.choosePhoneField(0, 0, u"1"_qs));
        QVERIFY(d.copies.communicator.choosePhoneField(0, 1, u"123456789012"_qs));
        QVERIFY(d.copies.communicator.choosePhoneField(1, 2, u"77"_qs));
    }) << 3;
    QTest::newRow("settings rows") << PageId::Communicator << Edit([](SharedData &d) {
        d.copies.communicator.choose(CommunicatorRow::Number, 0);
        d.copies.communicator.choose(CommunicatorRow::Speed, 0);
    }) << 2;
}

void TestTakeBack::pageComesBack()
{
    QFETCH(PageId, page);
    QFETCH(Edit, edit);
    QFETCH(int, differences);
    const auto panel = sample();
    const auto shown = sample();
    edit(*shown);
    QCOMPARE(PageDifferences(*shown, *panel, page).size(), differences);
    // Nothing else differs: the take cannot hide behind another page.
    QCOMPARE(ShownDifferences(*shown, *panel, true).size(), differences);
    const ImageBytes before = shown->SettingsImage;

    QCOMPARE(lines(TakePage(*shown, *panel, page)), QStringList());
    QCOMPARE(lines(ShownDifferences(*shown, *panel, true)), QStringList());
    QVERIFY(encoded(*shown) == encoded(*panel));
    QVERIFY(sameOutsidePickerBytes(shown->SettingsImage, before));
}

// One cell of a pair under one caption is taken alone; the other keeps the technician's value.
void TestTakeBack::oneCellOnly()
{
    const auto panel = sample();
    const auto shown = sample();
    shown->copies.loops.chooseEntryDelay(8, 5);
    shown->copies.loops.chooseExitDelay(8, 5);
    shown->copies.outputs.chooseConnection(0, OutputDisconnected);

    QVERIFY(TakeCells(*shown, *panel, PageId::Loops, 8, {int(LoopColumn::EntryDelay)}));
    QCOMPARE(lines(ShownDifferences(*shown, *panel, true)),
             (QStringList{u"Шлейфы\tШС09:\tЗадержки - вход/выход:\t30/150\t30/60"_qs,
                          u"Выходы\tЗвук (З):\tПодключение:\tОтключен\tПодключен"_qs}));
    // Taking what is already the same changes nothing.
    QVERIFY(!TakeCells(*shown, *panel, PageId::Loops, 8, {int(LoopColumn::EntryDelay)}));
}

void TestTakeBack::refusedByTheRules_data()
{
    QTest::addColumn<Edit>("panelEdit"); // on the panel's image, before it is decoded
    QTest::addColumn<Edit>("shownEdit");
    QTest::addColumn<PageId>("page");
    QTest::addColumn<QStringList>("left");

    // The users page edits nothing, and a loop's norm is measured by the panel.
    QTest::newRow("password")
        << Edit([](SharedData &d) { d.SettingsImage[PasswordsAddress] = '9'; }) << Edit()
        << PageId::Users << QStringList{u"Пользователи\tПользователь 1:\tПароль:\t1470\t9470"_qs};
    QTest::newRow("norm") << Edit([](SharedData &d) { d.SettingsImage[0] = 0; }) << Edit()
                          << PageId::Loops
                          << QStringList{u"Шлейфы\tШС01:\tНорма, mA:\t10.0097\t0"_qs};
    // Two equal indexes are one loop: the pair's picker would not confirm it.
    QTest::newRow("pair of one loop")
        << Edit([](SharedData &d) { storePair(d, 4, 6, 6); }) << Edit() << PageId::Switches
        << QStringList{u"Ключи\tОК05:\tШС по \"И\":\tнет\t6, 6"_qs};
    // A list has no choice for type bits (1, 1).
    QTest::newRow("unknown loop mode")
        << Edit([](SharedData &d) { d.SettingsImage[LoopModesAddress + 30] |= 0xC3; }) << Edit()
        << PageId::Loops << QStringList{u"Шлейфы\tШС31:\tРежим работы:\tВыключен\tНеизвестный"_qs};
}

void TestTakeBack::refusedByTheRules()
{
    QFETCH(Edit, panelEdit);
    QFETCH(Edit, shownEdit);
    QFETCH(PageId, page);
    QFETCH(QStringList, left);
    const auto panel = sample(panelEdit);
    const auto shown = sample();
    if (shownEdit)
        shownEdit(*shown);
    const ImageBytes image = shown->SettingsImage;
    const Settings copies = shown->copies;

    QCOMPARE(lines(TakePage(*shown, *panel, page)), left);
    QVERIFY(shown->SettingsImage == image);
    QVERIFY(shown->copies.loops.loops == copies.loops.loops);
    QVERIFY(shown->copies.switches.switches == copies.switches.switches);
}

// The panel's pair "8, 3" taken into settings showing none: the label says it as the panel
// does, so no mark stays; taken while another switch output holds the loop the panel binds to
// this one by "ИЛИ", the loop stays where it is until that one lets it go.
void TestTakeBack::pairInThePanelsOrder()
{
    const auto panel = sample([](SharedData &d) { storePair(d, 2, 8, 3); });
    const auto shown = sample();
    QCOMPARE(shown->copies.switches.switches[2].andLoopsText, u"нет"_qs);
    QVERIFY(TakeCells(*shown, *panel, PageId::Switches, 2, {int(SwitchColumn::AndLoops)}));
    QCOMPARE(shown->copies.switches.switches[2].andLoopsText, u"8, 3"_qs);
    QCOMPARE(lines(ShownDifferences(*shown, *panel, true)), QStringList());
    QVERIFY(encoded(*shown) == encoded(*panel));

    const auto held = sample();
    pickLoops(*held, SwitchOrLoopsTag(0), {});
    pickLoops(*held, SwitchOrLoopsTag(6), {1});
    const ShownDifference first = PageDifferences(*held, *panel, PageId::Switches).first();
    QCOMPARE(first.item, 0);
    QCOMPARE(lines(TakeDifferences(*held, *panel, {first})),
             QStringList{u"Ключи\tОК01:\tШС по \"ИЛИ\":\t2 \t1, 2 "_qs});
    const ImageBytes sent = encoded(*held);
    QCOMPARE(LoopOrSwitch(sent, 0), quint8(6));
}

void TestTakeBack::namesInWords_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("name");

    QTest::newRow("lower case after the item")
        << u"ШС09:"_qs << u"Режим работы:"_qs << u"ШС09 — режим работы"_qs;
    QTest::newRow("capitals kept") << u"ОК05:"_qs << u"ШС по \"И\":"_qs << u"ОК05 — ШС по \"И\""_qs;
    QTest::newRow("row of one value") << u"Номер:"_qs << QString() << u"Номер"_qs;
    QTest::newRow("no colon") << u"Авария (А)"_qs << u"Подключение:"_qs
                              << u"Авария (А) — подключение"_qs;
}

void TestTakeBack::namesInWords()
{
    QFETCH(QString, title);
    QFETCH(QString, caption);
    QFETCH(QString, name);
    QCOMPARE(DifferenceName({PageId::Loops, 0, {0}, title, caption, {}, {}}), name);
}

QTEST_GUILESS_MAIN(TestTakeBack)
#include "tst_takeback.moc"
