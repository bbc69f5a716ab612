// The communicator, phone and users codecs and their close-up rules on the working copies,
// without a window.
#include "communicatorCases.h"
#include "testImages.h"

#include <QRandomGenerator>
#include <QTest>

using namespace kliro;
using namespace kliro::test;

namespace {

// Exercises the byte codecs by writing known bytes into a settings image, decoding them into
// working copies, applying choices or text edits there, and encoding back to compare with the
// expected bytes. A working copy is the link between the two directions: edits touch it alone, and
// the image changes only when an encoder runs. Data functions supply table rows that the test of
// the same name fetches by column name. The class holds no fields, so tests share no state and
// build the data they need. NoChoice stands in a choice list for a drop-down closed without
// picking an entry.
constexpr int NoChoice = -1;

// Overwrites as many bytes as the array holds, without checking the range, so the caller must keep
// address plus size inside the image.
void putBytes(ImageBytes &image, int address, const QByteArray &bytes)
{
    std::copy(bytes.begin(), bytes.end(), image.begin() + address);
}

// Builds the array from a pointer and a count, so zero bytes are included and the result is a copy
// that later image changes do not affect.
QByteArray bytesAt(const ImageBytes &image, int address, int count)
{
    return QByteArray(reinterpret_cast<const char *>(image.data()) + address, count);
}

// Every byte that differs, so a failure names them.
QString differences(const ImageBytes &actual, const ImageBytes &expected)
{
    QStringList list;
    // Addresses are decimal and values two hex digits, so a wrong device number at 150 reads "150:
    // 2a (expected 01)". Equal images give an empty string.
    for (int address = 0; address < ImageSize; ++address)
        if (actual[address] != expected[address])
            list << QStringLiteral("%1: %2 (expected %3)")
                        .arg(address)
                        .arg(actual[address], 2, 16, QLatin1Char('0'))
                        .arg(expected[address], 2, 16, QLatin1Char('0'));
    return list.join(u", ");
}

QStringList shownLines(const QList<ShownItem> &items)
{
    // Flattens each item to one tab-separated line, title first, so a whole page can be compared
    // with one string list. A phone row with two cells becomes title, tab, cell, tab, cell.
    QStringList lines;
    for (const ShownItem &item : items)
        lines << QStringList{item.title, item.cells.join(u'\t')}.join(u'\t');
    return lines;
}

// The four settings rows and the phone entries have separate encoders that read the same working
// copy. Both must run before a test compares the page's bytes.
void encodeCommunicatorPage(SharedData &data)
{
    EncodeCommunicator(data.SettingsImage, data.copies.communicator);
    EncodePhones(data.SettingsImage, data.copies.communicator);
}

} // namespace

// Qt Test runs the private slots as tests and calls a slot ending in _data first to fill the table
// for its namesake, which then runs once per row. Renaming one of such a pair without the other
// breaks that link.
class TestCommunicator : public QObject
{
    Q_OBJECT

private slots:
    void startupPages();
    void decodeShowsAndEncodeKeeps_data();
    void decodeShowsAndEncodeKeeps();
    void settingsChoices_data();
    void settingsChoices();
    void phoneEdits_data();
    void phoneEdits();
    void modemChoiceGreysButKeeps();
    void decodeEncodeIsFixedPoint_data();
    void decodeEncodeIsFixedPoint();
    void encodersWriteOnlyTheirBytes();
    void editorTitles();
    void accessLevels_data();
    void accessLevels();
    void passwords_data();
    void passwords();
    void passwordsMaskedUntilShown();
};

void TestCommunicator::startupPages()
{
    SharedData data;
    // Nothing has been decoded yet, so these are the defaults of a fresh working copy. A phone
    // line is one field across both entries, hence 01 and 11 are the line field of entry 0 and
    // entry 1.
    QCOMPARE(shownLines(CommunicatorShownItems(data.copies.communicator)),
             (QStringList{u"Номер:\t1"_qs, u"Скорость:\t19200"_qs, u"Модем:\tНе подключен"_qs,
                          u"Тип набора:\tТоновый"_qs, u"Номер телефона:\t00\t10"_qs,
                          u"Выход на линию:\t01\t11"_qs, u"Выход на межгород:\t02\t12"_qs}));
    const CommunicatorWorkingCopy &page = data.copies.communicator;
    // Speed codes are list positions and the stored byte is 0x30 plus the code, so 6 corresponds
    // to 0x36, shown as 19200.
    QCOMPARE(page.row(CommunicatorRow::Speed).code, 6);
    QVERIFY(!page.row(CommunicatorRow::CallType).enabled);
    QVERIFY(!page.phonesEnabled);
    // The modem row stays enabled while the rows depending on it are greyed, otherwise there would
    // be no way to switch them on.
    QVERIFY(page.row(CommunicatorRow::Modem).enabled);

    for (int user = 0; user < UserCount; ++user) {
        QCOMPARE(data.copies.users.levelTexts[user], QStringLiteral("1"));
        QCOMPARE(data.copies.users.passwordText(user), QStringLiteral("********"));
        QCOMPARE(data.copies.users.PasswordSlots[user], FactoryDefaultPassword());
    }
    // Slots lie back to back in the image at PasswordSize intervals, so the default has to fill a
    // slot exactly.
    QCOMPARE(FactoryDefaultPassword().size(), PasswordSize);

    // A reset brings both pages back.
    data.copies.communicator.choose(CommunicatorRow::Modem, ModemConnected);
    // One value on each page is changed before the reset; without that, the checks below would
    // pass even if the reset did nothing.
    data.copies.users.PasswordSlots[2] = "1234";
    data.resetToStartup();
    QCOMPARE(data.copies.communicator.rows, CommunicatorWorkingCopy().rows);
    QCOMPARE(data.copies.users.PasswordSlots[2], FactoryDefaultPassword());
}

void TestCommunicator::decodeShowsAndEncodeKeeps_data()
{
    // The shared table must define the columns "bytes" and "shown", because the test fetches them
    // by those names.
    addCommunicatorCases();
}

void TestCommunicator::decodeShowsAndEncodeKeeps()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, shown);
    SharedData data;
    // The case bytes are laid over a scrambled image, so the comparison of the whole image at the
    // end can also reveal a write outside the page.
    data.SettingsImage = scrambledImage(5);
    putBytes(data.SettingsImage, CommunicatorFlagsAddress, bytes);
    const ImageBytes before = data.SettingsImage;

    DecodeAll(data);
    QCOMPARE(shownLines(CommunicatorShownItems(data.copies.communicator)), shown);
    // Bit 7 of the flags byte means a connected modem, and both the phone section and the dial
    // type row follow it: 0xC5 enables them, 0x45 does not.
    const bool modem = (quint8(bytes[0]) & 0x80) != 0;
    QCOMPARE(data.copies.communicator.phonesEnabled, modem);
    QCOMPARE(data.copies.communicator.row(CommunicatorRow::CallType).enabled, modem);

    // No choice was made in between, so encoding must reproduce even those bytes that match no
    // list entry.
    encodeCommunicatorPage(data);
    QVERIFY2(data.SettingsImage == before, qPrintable(differences(data.SettingsImage, before)));
}

void TestCommunicator::settingsChoices_data()
{
    // In order: flags, speed, device number, and a fourth byte that the encoders leave alone. In
    // the flags, bit 7 is the modem, bit 6 pulse dialling, and bits 0 to 5 are preserved. Literals
    // containing a zero byte need the explicit length 4, because QByteArray otherwise stops at the
    // first zero.
    QTest::addColumn<QByteArray>("before");  // bytes 148..151
    // A code is a zero-based list position, not the byte to store. The pairs are applied from left
    // to right, which matters when one choice enables the next row.
    QTest::addColumn<QList<int>>("choices"); // row, code, row, code, ...
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QStringList>("texts"); // number, speed, modem, dial type

    // The list column holds plain integers, so the row enum is converted here and cast back in the
    // test.
    const auto row = [](CommunicatorRow r) { return int(r); };
    const int number = row(CommunicatorRow::Number);
    const int speed = row(CommunicatorRow::Speed);
    const int modem = row(CommunicatorRow::Modem);
    const int dial = row(CommunicatorRow::CallType);

    // The device number list starts at 1, so code 0 stores 0x01. The flags 0xC5 have bits 7 and 6
    // set, which gives a connected modem with pulse dialling.
    QTest::newRow("device number 255 to 1")
        << QByteArray("\xC5\x36\xFF\x11") << QList<int>{number, 0} << QByteArray("\xC5\x36\x01\x11")
        << QStringList{"1", "19200", u"Подключен"_qs, u"Импульсный"_qs};
    // Zero lies below the first list entry, yet it is shown as it is and survives encoding until a
    // number is picked.
    QTest::newRow("device number 0: no choice keeps 0, a choice writes it")
        << QByteArray("\x00\x36\x00\x11", 4) << QList<int>{number, NoChoice}
        << QByteArray("\x00\x36\x00\x11", 4)
        << QStringList{"0", "19200", u"Не подключен"_qs, u"Тоновый"_qs};
    // Code 41 is the number 42, stored as 0x2A.
    QTest::newRow("device number 0 then 42")
        << QByteArray("\x00\x36\x00\x11", 4) << QList<int>{number, 41}
        << QByteArray("\x00\x36\x2A\x11", 4)
        << QStringList{"42", "19200", u"Не подключен"_qs, u"Тоновый"_qs};
    // 0x40 is one past the last listed speed, 0x3F. The text is then empty, but the byte must not
    // be replaced by a default.
    QTest::newRow("unknown speed 0x40 kept without a choice")
        << QByteArray("\x00\x40\x01\x11", 4) << QList<int>{speed, NoChoice}
        << QByteArray("\x00\x40\x01\x11", 4)
        << QStringList{"1", "", u"Не подключен"_qs, u"Тоновый"_qs};
    // 0x2F is one below the first listed speed. Picking code 15 stores 0x30 + 15 = 0x3F.
    QTest::newRow("unknown speed 0x2F, then 115200")
        << QByteArray("\x00\x2F\x01\x11", 4) << QList<int>{speed, 15}
        << QByteArray("\x00\x3F\x01\x11", 4)
        << QStringList{"1", "115200", u"Не подключен"_qs, u"Тоновый"_qs};
    QTest::newRow("600 is 0x30") << QByteArray("\x00\x3F\x01\x11", 4) << QList<int>{speed, 0}
                                 << QByteArray("\x00\x30\x01\x11", 4)
                                 << QStringList{"1", "600", u"Не подключен"_qs, u"Тоновый"_qs};
    // Only bit 7 is added: 0x3F becomes 0xBF. Bit 6 stays clear, so the dial type is still tone.
    QTest::newRow("modem over 0x3F keeps bits 0..5")
        << QByteArray("\x3F\x36\x01\x11", 4) << QList<int>{modem, ModemConnected}
        << QByteArray("\xBF\x36\x01\x11", 4)
        << QStringList{"1", "19200", u"Подключен"_qs, u"Тоновый"_qs};
    // Bit 7 is clear in 0x05, so the dial type row is disabled and the choice has to be refused
    // without touching bit 6.
    QTest::newRow("dial type cannot be chosen without a modem")
        << QByteArray("\x05\x36\x01\x11", 4) << QList<int>{dial, 1}
        << QByteArray("\x05\x36\x01\x11", 4)
        << QStringList{"1", "19200", u"Не подключен"_qs, u"Тоновый"_qs};
    // The modem must come first, since it enables the dial type row. The flags go from 0x05 with
    // bit 7 and then bit 6 added to 0xC5.
    QTest::newRow("modem, then pulse")
        << QByteArray("\x05\x36\x01\x11", 4) << QList<int>{modem, ModemConnected, dial, 1}
        << QByteArray("\xC5\x36\x01\x11", 4)
        << QStringList{"1", "19200", u"Подключен"_qs, u"Импульсный"_qs};
    // Clearing bit 7 turns 0xC5 into 0x45. Bit 6 remains, so pulse is still shown in the greyed
    // row.
    QTest::newRow("modem off keeps the dial type")
        << QByteArray("\xC5\x36\x01\x11", 4) << QList<int>{modem, ModemNotConnected}
        << QByteArray("\x45\x36\x01\x11", 4)
        << QStringList{"1", "19200", u"Не подключен"_qs, u"Импульсный"_qs};
    QTest::newRow("modem list closed without a choice")
        << QByteArray("\xC5\x36\x01\x11", 4) << QList<int>{modem, NoChoice}
        << QByteArray("\xC5\x36\x01\x11", 4)
        << QStringList{"1", "19200", u"Подключен"_qs, u"Импульсный"_qs};
}

void TestCommunicator::settingsChoices()
{
    QFETCH(QByteArray, before);
    QFETCH(QList<int>, choices);
    QFETCH(QByteArray, after);
    QFETCH(QStringList, texts);

    SharedData data;
    data.SettingsImage = scrambledImage(9);
    putBytes(data.SettingsImage, CommunicatorFlagsAddress, before);
    ImageBytes expected = data.SettingsImage;
    putBytes(expected, CommunicatorFlagsAddress, after);
    DecodeAll(data);
    for (int i = 0; i + 1 < choices.size(); i += 2) {
        const auto row = CommunicatorRow(choices[i]);
        // A copy, not a reference: choose may alter the row, and the old cell is needed to check
        // that the return value reports a change exactly when the cell differs.
        const CommunicatorCell was = data.copies.communicator.row(row);
        const bool changed = data.copies.communicator.choose(row, choices[i + 1]);
        QCOMPARE(changed, data.copies.communicator.row(row) != was);
    }
    // The texts are collected in the order the rows are stored, which the "texts" column has to
    // follow: number, speed, modem, dial type.
    QStringList shown;
    for (const CommunicatorCell &cell : data.copies.communicator.rows)
        shown << cell.text;
    QCOMPARE(shown, texts);

    encodeCommunicatorPage(data);
    QVERIFY2(data.SettingsImage == expected, qPrintable(differences(data.SettingsImage, expected)));
}

void TestCommunicator::phoneEdits_data()
{
    QTest::addColumn<int>("entry");
    // An entry is three fields, number, line and long-distance code, joined by two W characters
    // and padded with zero bytes. "123W9W8" takes 7 bytes and leaves 9 zeros. With both separators
    // written, the fields can share at most 14 digits.
    QTest::addColumn<QByteArray>("before"); // the entry's 16 bytes
    // "field:text:taken" for each "ОК" of the number editor, in order
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<QByteArray>("after");

    const QByteArray empty = phoneEntry({});
    QTest::newRow("123 / 9 / 8 typed into an empty entry")
        << 0 << empty << QStringList{"0:123:1", "1:9:1", "2:8:1"} << phoneEntry("123W9W8");
    // Both separators are written even around empty fields, because the position of the 9 between
    // them is what marks it as the line code.
    QTest::newRow("the line code alone") << 0 << empty << QStringList{"1:9:1"} << phoneEntry("W9W");
    // By the usual rule three empty fields would give "WW"; this entry is written as zeros
    // instead, the same as one that was not filled in.
    QTest::newRow("all three emptied: sixteen zeros, not WW")
        << 1 << phoneEntry("123W9W8") << QStringList{"0::1", "1::1", "2::1"} << empty;
    // 14 digits and two separators use all 16 bytes, so the end of a full entry is not marked by a
    // zero.
    QTest::newRow("10 + 2 + 2 digits fill the 16 bytes")
        << 1 << empty << QStringList{"0:1234567890:1", "1:12:1", "2:34:1"}
        << QByteArray("1234567890W12W34");
    // The stored text has one separator, but a rewrite needs two, so 12 + 2 digits already reach
    // the limit of 14. Hence a third field is refused, 13 digits in the first are refused, and 12
    // are accepted.
    QTest::newRow("12 + 2 digits leave the third field nothing; the first up to 12")
        << 0 << phoneEntry("123456789012W34")
        << QStringList{"2:5:0", "0:1234567890123:0", "0:999999999999:1"}
        << QByteArray("999999999999W34W");
    // A W accepted as text would act as a separator and shift the following fields, so only digits
    // may get through.
    QTest::newRow("letters, signs, spaces and W refused")
        << 0 << phoneEntry("1W2W3") << QStringList{"0:12a:0", "0:+7:0", "0: 1:0", "0:1W2:0"}
        << phoneEntry("1W2W3");
    // Reading stops at the zero byte, so the z characters are not part of a field. A real edit
    // rebuilds all 16 bytes and replaces them with zeros.
    QTest::newRow("an edit rewrites the entry; bytes after its end are cleared")
        << 0 << QByteArray("12W3W4\0zzzzzzzzz", 16) << QStringList{"2:5:1"} << phoneEntry("12W3W5");
    // Giving back the shown text counts as no change, so the entry is not rebuilt and its original
    // bytes are encoded again.
    QTest::newRow("same text again changes nothing, the bytes after the end stay")
        << 0 << QByteArray("12W3W4\0zzzzzzzzz", 16) << QStringList{"2:4:0"}
        << QByteArray("12W3W4\0zzzzzzzzz", 16);
    // Without separators all 16 digits belong to the first field, already over the limit of 14.
    // Cutting it to 14 leaves exactly enough room for the two separators.
    QTest::newRow("16 digits: the others take nothing, the number shortened to 14")
        << 1 << QByteArray("1234567890123456") << QStringList{"1:1:0", "0:12345678901234:1"}
        << QByteArray("12345678901234WW");
    // The byte 0x01 is shown as "?". Returning "?*" equals the shown text and is treated as
    // unchanged, so the original byte survives instead of becoming a question mark.
    QTest::newRow("a foreign field given back unchanged stays; then replaced by digits")
        << 0 << phoneEntry("1W\x01*W2") << QStringList{"1:?*:0", "1:5:1"} << phoneEntry("1W5W2");
    // Only the first three fields are read from "12W3W4W5". The rebuilt entry therefore loses the
    // trailing W5.
    QTest::newRow("more than two separators: an edit keeps the three fields")
        << 0 << QByteArray("12W3W4W5\0\0\0\0\0\0\0\0", 16) << QStringList{"0:7:1"}
        << phoneEntry("7W3W4");
}

void TestCommunicator::phoneEdits()
{
    QFETCH(int, entry);
    QFETCH(QByteArray, before);
    QFETCH(QStringList, edits);
    QFETCH(QByteArray, after);

    SharedData data;
    data.SettingsImage = scrambledImage(3);
    data.SettingsImage[CommunicatorFlagsAddress] = 0x80; // modem: the section is enabled
    const int address = PhonesAddress + entry * PhoneEntrySize;
    putBytes(data.SettingsImage, address, before);
    ImageBytes expected = data.SettingsImage;
    putBytes(expected, address, after);
    DecodeAll(data);

    for (const QString &edit : edits) {
        // Splitting keeps empty parts, so "0::1" yields field 0, an empty text and the flag 1,
        // which is how a row clears a field.
        const QStringList parts = edit.split(u':');
        const int field = parts[0].toInt();
        const QString shownBefore = data.copies.communicator.phoneText(entry, field);
        // The return value must match the flag, and the shown text must then be the new one if
        // taken or the previous one if refused.
        QCOMPARE(data.copies.communicator.choosePhoneField(entry, field, parts[1]),
                 parts[2] == u"1");
        QCOMPARE(data.copies.communicator.phoneText(entry, field),
                 parts[2] == u"1" ? parts[1] : shownBefore);
    }
    // Only the phone encoder runs here, so the comparison of the whole image also requires it to
    // leave the settings bytes alone.
    EncodePhones(data.SettingsImage, data.copies.communicator);
    QVERIFY2(data.SettingsImage == expected, qPrintable(differences(data.SettingsImage, expected)));

    // What was written reads back as the cells show it.
    const CommunicatorWorkingCopy shown = data.copies.communicator;
    // This overwrites the phones in the working copy from the encoded bytes; the copy taken just
    // before keeps the edited state to compare with.
    DecodePhones(data.SettingsImage, data.copies.communicator);
    QCOMPARE(data.copies.communicator.phones, shown.phones);
}

void TestCommunicator::modemChoiceGreysButKeeps()
{
    SharedData data;
    putBytes(data.SettingsImage, CommunicatorFlagsAddress,
             communicatorBytes(0x00, 0x36, 1, 0, "123W9W8", ""));
    DecodeAll(data);
    // A reference, so the checks after the second decode see the newly decoded state rather than
    // an old copy.
    CommunicatorWorkingCopy &page = data.copies.communicator;
    QVERIFY(!page.phonesEnabled);
    QVERIFY(!page.row(CommunicatorRow::CallType).enabled);
    QVERIFY(!page.choosePhoneField(1, 0, QStringLiteral("5"))); // greyed cells take nothing

    QVERIFY(page.choose(CommunicatorRow::Modem, ModemConnected));
    QVERIFY(page.phonesEnabled);
    QVERIFY(page.row(CommunicatorRow::CallType).enabled);
    // The same edit was refused a moment ago; the only thing that has changed is the modem choice.
    QVERIFY(page.choosePhoneField(1, 0, QStringLiteral("5")));

    // Back to "Не подключен": greyed, nothing cleared, everything still encoded.
    QVERIFY(page.choose(CommunicatorRow::Modem, ModemNotConnected));
    QVERIFY(!page.phonesEnabled);
    QVERIFY(!page.row(CommunicatorRow::CallType).enabled);
    QCOMPARE(page.phoneText(0, 0), QStringLiteral("123"));
    QCOMPARE(page.phoneText(1, 0), QStringLiteral("5"));
    encodeCommunicatorPage(data);
    // The second entry was typed while the modem was connected and is still written after it was
    // switched off. Its single digit is followed by both separators.
    QCOMPARE(bytesAt(data.SettingsImage, PhonesAddress, 2 * PhoneEntrySize),
             phoneEntry("123W9W8") + phoneEntry("5WW"));
    QCOMPARE(data.SettingsImage[CommunicatorFlagsAddress], quint8(0x00));

    // The next decode applies the rule again from bit 7.
    data.SettingsImage[CommunicatorFlagsAddress] = 0x80;
    DecodeAll(data);
    QVERIFY(page.phonesEnabled);
}

void TestCommunicator::decodeEncodeIsFixedPoint_data()
{
    QTest::addColumn<quint32>("seed");
    for (quint32 seed : {1u, 2u, 3u, 42u, 1000u, 4242u})
        QTest::addRow("seed %u", seed) << seed;
}

void TestCommunicator::decodeEncodeIsFixedPoint()
{
    QFETCH(quint32, seed);
    SharedData data;
    data.SettingsImage = scrambledImage(seed);
    const ImageBytes before = data.SettingsImage;
    DecodeAll(data);
    // Both copies are taken before encoding, because the second decode overwrites the originals
    // they are compared with.
    const CommunicatorWorkingCopy communicator = data.copies.communicator;
    const UsersWorkingCopy users = data.copies.users;
    QCOMPARE(data.SettingsImage, before); // decoders never write

    EncodeAll(data);
    // The communicator's and users' bytes, and what lies between, come back unchanged.
    for (int address = CommunicatorFlagsAddress; address <= UsersRange.last; ++address)
        QCOMPARE(data.SettingsImage[address], before[address]);
    DecodeAll(data);
    QCOMPARE(data.copies.communicator.rows, communicator.rows);
    QCOMPARE(data.copies.communicator.phones, communicator.phones);
    QCOMPARE(data.copies.users.PasswordSlots, users.PasswordSlots);
    QCOMPARE(data.copies.users.levelTexts, users.levelTexts);
}

void TestCommunicator::encodersWriteOnlyTheirBytes()
{
    for (quint32 seed : {7u, 8u, 9u}) {
        SharedData data;
        data.SettingsImage = scrambledImage(seed);
        const ImageBytes before = data.SettingsImage;
        DecodeAll(data);
        CommunicatorWorkingCopy &page = data.copies.communicator;
        // The modem has to be chosen first, since the dial type and the phone fields refuse edits
        // while it is off.
        page.choose(CommunicatorRow::Modem, ModemConnected);
        page.choose(CommunicatorRow::Number, 16);
        page.choose(CommunicatorRow::Speed, 3);
        page.choose(CommunicatorRow::CallType, 1);
        // The texts are the digits 0 to 5, one per field, so swapped fields or entries would show.
        // An unchanged text returns false, so with a new seed the decoded field must differ from
        // the digit written here.
        for (int entry = 0; entry < PhoneEntryCount; ++entry)
            for (int field = 0; field < PhoneFieldCount; ++field)
                QVERIFY(page.choosePhoneField(entry, field, QString::number(entry * 3 + field)));
        encodeCommunicatorPage(data);

        // 36 bytes are the four settings bytes followed by two phone entries of 16.
        const QByteArray written = bytesAt(data.SettingsImage, CommunicatorFlagsAddress, 36);
        // Speed code 3 gives 0x33, and number code 16 gives 17, which is 0x11.
        QCOMPARE(written.mid(1, 2), QByteArray("\x33\x11"));
        // Setting modem and pulse may only add bits 7 and 6; the low six bits must still come from
        // the seed.
        QCOMPARE(quint8(written[0]), quint8(before[CommunicatorFlagsAddress] | 0xC0));
        QCOMPARE(written.mid(4), phoneEntry("0W1W2") + phoneEntry("3W4W5"));
        // The fourth settings byte lies inside the write range but is not the encoder's to change,
        // so it is checked together with everything outside the range.
        for (int address = 0; address < ImageSize; ++address)
            if (address < CommunicatorFlagsAddress || address > CommunicatorWriteRange.last ||
                address == CommunicatorFlagsAddress + 3)
                QCOMPARE(data.SettingsImage[address], before[address]);
    }
}

void TestCommunicator::editorTitles()
{
    // The tag is the phone number, counted from 1, times ten plus the field from 0 to 2: 22 is
    // phone 2, field 2.
    QCOMPARE(PhoneEditorTitle(10), u"Телефон 1 - Номер"_qs);
    QCOMPARE(PhoneEditorTitle(11), u"Телефон 1 - Линия"_qs);
    QCOMPARE(PhoneEditorTitle(22), u"Телефон 2 - Межгород"_qs);
    // These tags have no valid phone or field, for example 13 would be a fourth field and 30 a
    // third phone. They must give an empty title.
    for (int tag : {0, 9, 13, 19, 23, 30, -10})
        QCOMPARE(PhoneEditorTitle(tag), QString());
}

void TestCommunicator::accessLevels_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << "4";
    QTest::newRow("1") << 1 << "3";
    QTest::newRow("2, Latin B") << 2 << "2B";
    QTest::newRow("3, Latin A") << 3 << "2A";
    // 4 is the first code past the known ones and 0xFF the largest a byte can hold; both fall back
    // to a question mark.
    QTest::newRow("4") << 4 << "?";
    QTest::newRow("0xFF") << 0xFF << "?";
}

void TestCommunicator::accessLevels()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(AccessLevelText(quint8(code)), text);
    // A Cyrillic letter becomes "?" in Latin-1 but two bytes in UTF-8, so the two conversions
    // agree only for plain ASCII text.
    QVERIFY(text.toLatin1() == text.toUtf8()); // no Cyrillic look-alikes

    // Each user reads its own byte: user u gets the code, the others 0 ("4").
    for (int user = 0; user < UserCount; ++user) {
        // A new image for each user keeps the code set in the previous round from remaining in
        // that user's byte.
        SharedData data;
        data.SettingsImage[AccessLevelsAddress + user] = quint8(code);
        DecodeAll(data);
        for (int other = 0; other < UserCount; ++other)
            QCOMPARE(data.copies.users.levelTexts[other],
                     other == user ? text : QStringLiteral("4"));
    }
}

void TestCommunicator::passwords_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::newRow("four digits padded") << QByteArray("1234    ") << "1234";
    // Spaces are removed wherever they stand, not just at the end, so this slot reads the same as
    // the padded one above.
    QTest::newRow("spaces between characters dropped") << QByteArray(" 1 2 3 4") << "1234";
    QTest::newRow("eight spaces: empty") << QByteArray("        ") << "";
    QTest::newRow("eight digits") << QByteArray("87654321") << "87654321";
    // A zero byte does not end the password. The explicit length 8 is needed to get both zeros
    // into the array.
    QTest::newRow("0x00 is a character, shown as ?") << QByteArray("12\0\0  34", 8) << "12??34";
    // The first two bytes and 0xFF decode to letters, and the space is dropped. 0x7F, the tab,
    // 0x01 and 0x02 each become a question mark, so a tab does not count as a space.
    QTest::newRow("windows-1251 bytes")
        << QByteArray("\xC0\xE1 \xFF\x7F\t\x01\x02") << u"Абя????"_qs;
}

void TestCommunicator::passwords()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    // User 6 holds the bytes; its neighbours hold digits that must not leak in.
    SharedData data;
    for (int user = 0; user < UserCount; ++user)
        putBytes(data.SettingsImage, PasswordsAddress + PasswordSize * user,
                 QByteArray(PasswordSize, char('0' + user)));
    // This has to follow the loop, which fills the slot at index 5 with digits as well.
    putBytes(data.SettingsImage, PasswordsAddress + PasswordSize * 5, bytes);
    DecodeAll(data);
    const ShownOptions open{.passwordsShown = true};
    QCOMPARE(data.copies.users.passwordText(5, open), shown);
    QCOMPARE(data.copies.users.passwordText(4, open), QStringLiteral("44444444"));
    QCOMPARE(data.copies.users.passwordText(6, open), QStringLiteral("66666666"));
    // The mask is eight asterisks for each row of the table, even the empty password, so it does
    // not reveal the length.
    QCOMPARE(data.copies.users.passwordText(5), QStringLiteral("********"));
}

void TestCommunicator::passwordsMaskedUntilShown()
{
    SharedData data;
    putBytes(data.SettingsImage, PasswordsAddress, QByteArray("1470    "));
    data.SettingsImage[AccessLevelsAddress] = 3;
    DecodeAll(data);
    QCOMPARE(UsersShownItems(data.copies.users).first().cells, (QStringList{"********", "2A"}));

    // Shown as the view asks; a decode while shown shows the new values.
    const ShownOptions open{.passwordsShown = true};
    // Showing is an option passed with the call and not kept in the working copy, so the same copy
    // can give open and masked text side by side.
    QCOMPARE(UsersShownItems(data.copies.users, open).first().cells, (QStringList{"1470", "2A"}));
    putBytes(data.SettingsImage, PasswordsAddress, QByteArray("2581    "));
    DecodeAll(data);
    QCOMPARE(UsersShownItems(data.copies.users, open).first().cells, (QStringList{"2581", "2A"}));
    QCOMPARE(UsersShownItems(data.copies.users).first().cells, (QStringList{"********", "2A"}));
    QCOMPARE(UsersShownItems(data.copies.users).size(), UserCount);
    // Titles count users from 1, while the list index starts at 0.
    QCOMPARE(UsersShownItems(data.copies.users)[7].title, u"Пользователь 8:"_qs);
}

// This main creates a QCoreApplication, so the test runs without a display but must not create
// widgets. The moc output is included after it because the Q_OBJECT class is defined in a source
// file.
QTEST_GUILESS_MAIN(TestCommunicator)
#include "tst_communicator.moc"
