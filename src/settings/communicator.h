// The communicator page ("БСПК"): the communicator's device number, connection speed, modem
// and dial type, and its two phone entries.
#pragma once

#include "untTables.h"

#include <QByteArray>
#include <array>

namespace kliro {

// Byte 148: bit 7 modem, bit 6 dial type, bits 0..5 not ours. Byte 149: "0" + speed index.
// Byte 150: device number. Byte 151 is nobody's and travels with the page's blocks.
inline constexpr int CommunicatorFlagsAddress = 148;
inline constexpr int CommunicatorSpeedAddress = 149;
inline constexpr int CommunicatorNumberAddress = 150;
inline constexpr int CommunicatorUnusedAddress = 151;
inline constexpr int CommunicatorModemBit = 7;
inline constexpr int CommunicatorCallTypeBit = 6;
inline constexpr quint8 CommunicatorSpeedBase = 0x30;

// Two entries of 16 bytes: number, "W", line code, "W", long-distance code, then 0x00 fill.
inline constexpr int PhonesAddress = 152;
inline constexpr int PhoneEntryCount = 2;
inline constexpr int PhoneEntrySize = 16;
inline constexpr int PhoneFieldCount = 3;
inline constexpr char PhoneSeparator = 'W';
// The three fields of one entry together: 16 bytes less the two separators.
inline constexpr int PhoneEntryDigits = PhoneEntrySize - 2;

// "Записать" on the page: the settings and both phone entries.
inline constexpr AddressRange CommunicatorWriteRange{
    CommunicatorFlagsAddress, PhonesAddress + PhoneEntryCount *PhoneEntrySize - 1};

QString CommunicatorTabCaption(); // "БСПК"

// The four settings rows, top to bottom.
enum class CommunicatorRow
{
    Number,
    Speed,
    Modem,
    CallType,
};
inline constexpr int CommunicatorRowCount = 4;

// The choices of a row; a code is the index of its choice. The device number k is code k - 1.
const ChoiceList &CommunicatorChoices(CommunicatorRow row);
QString CommunicatorRowCaption(CommunicatorRow row); // "Номер:" .. "Тип набора:"

inline constexpr int ModemNotConnected = 0;
inline constexpr int ModemConnected = 1;

// The phone section: "Телефон 1:", "Телефон 2:" over the columns, the fields' captions and
// hints by row.
QString PhoneColumnHeading(int entry); // entry 0, 1
QString PhoneFieldCaption(int field);  // "Номер телефона:", ...
QString PhoneFieldHint(int field);

// The number a phone cell and the number editor share: 10 * entry number + field, so
// 10, 11, 12 for entry 1 and 20, 21, 22 for entry 2.
inline constexpr int PhoneCellTag(int entry, int field)
{
    return 10 * (entry + 1) + field;
}
inline constexpr bool IsPhoneCellTag(int tag)
{
    return tag >= 10 && tag / 10 <= PhoneEntryCount && tag % 10 < PhoneFieldCount;
}
inline constexpr int PhoneEntryOfTag(int tag)
{
    return tag / 10 - 1;
}
inline constexpr int PhoneFieldOfTag(int tag)
{
    return tag % 10;
}
// The number editor's title for a cell: "Телефон 2 - Межгород".
QString PhoneEditorTitle(int tag);

// A settings row as the page shows it. `code` is the list's selection (-1: none, for a
// byte no choice stands for); `text` is the label's.
struct CommunicatorCell
{
    int code = 0;
    QString text;
    bool enabled = true;

    bool operator==(const CommunicatorCell &) const = default;
};

// One phone entry: the bytes of its three fields, as read or as typed.
using PhoneFields = std::array<QByteArray, PhoneFieldCount>;

// The fields a phone entry's 16 bytes hold: an entry starting with 0x00 is empty; otherwise
// each field runs up to the next "W" or 0x00, which it skips.
PhoneFields DecodePhoneEntry(const quint8 *entry);

// The communicator page between a decode and the next encode, with its close-up rules.
struct CommunicatorWorkingCopy
{
    // Start-up: "1", "19200", "Не подключен", "Тоновый"; the phone cells show "00" .. "12";
    // the dial type and the phone section are disabled.
    CommunicatorWorkingCopy();

    std::array<CommunicatorCell, CommunicatorRowCount> rows;
    std::array<PhoneFields, PhoneEntryCount> phones;
    bool phonesEnabled = false; // the phone section, by the modem choice

    CommunicatorCell &row(CommunicatorRow r) { return rows[size_t(r)]; }
    const CommunicatorCell &row(CommunicatorRow r) const { return rows[size_t(r)]; }

    // A close-up: the chosen code and its text; returns whether the row changed. A code
    // outside the list (the list closed without a choice) changes nothing; the modem row
    // applies the modem choice either way.
    bool choose(CommunicatorRow r, int code);

    // What a phone cell shows.
    QString phoneText(int entry, int field) const;
    // How many characters the number editor lets the field hold: 14 less the other two
    // fields of the entry, never below 0.
    int phoneFieldLimit(int entry, int field) const;
    // "ОК" in the number editor. Takes digits only, within the field's limit; the field's
    // own text given back unchanged changes nothing. Returns whether the field changed.
    bool choosePhoneField(int entry, int field, const QString &text);
};

// The page's items are of two kinds. A settings row has one column, its value, with no caption
// over it (the row's own caption is its title).
enum class CommunicatorColumn
{
    Value,
};
inline constexpr int CommunicatorColumnCount = 1;
using CommunicatorColumnTable =
    ColumnTable<CommunicatorColumn, CommunicatorWorkingCopy, CommunicatorColumnCount>;
const CommunicatorColumnTable &CommunicatorColumns(); // item: the CommunicatorRow

// A phone field's item has one column per entry, headed "Телефон 1:", "Телефон 2:".
enum class PhoneColumn
{
    FirstEntry,
    SecondEntry,
};
using PhoneColumnTable = ColumnTable<PhoneColumn, CommunicatorWorkingCopy, PhoneEntryCount>;
const PhoneColumnTable &PhoneColumns(); // item: the field

// Enables the dial-type row and the phone section when the modem is "Подключен" and
// disables them otherwise; clears nothing.
void ApplyModemChoice(CommunicatorWorkingCopy &page);

// Bytes 148..150 into the page and back. A speed byte no choice stands for shows an empty
// speed and a device number 0 shows "0"; encoding keeps such a byte as it is until a choice
// is made. Bits 0..5 of byte 148 are kept.
void DecodeCommunicator(const ImageBytes &image, CommunicatorWorkingCopy &page);
void EncodeCommunicator(ImageBytes &image, const CommunicatorWorkingCopy &page);

// Bytes 152..183 into the phone cells and back. An entry whose fields still say what its
// bytes say is left as it is, so bytes after the fields and entries the format cannot hold
// are never rewritten unless the technician edits the entry.
void DecodePhones(const ImageBytes &image, CommunicatorWorkingCopy &page);
void EncodePhones(ImageBytes &image, const CommunicatorWorkingCopy &page);

// The settings rows, then one item per phone field, each by its columns.
QList<ShownItem> CommunicatorShownItems(const CommunicatorWorkingCopy &page);

// What to check on the panel after a change, every line headed "БСПК:": one per settings row
// that differs, then one per phone entry any field of which differs ("БСПК: проверить дозвон
// по номеру 1 (4951234567)"), in the words of `after`.
QStringList CommunicatorChangeChecks(const CommunicatorWorkingCopy &before,
                                     const CommunicatorWorkingCopy &after);

// Taking back from other settings: a settings row's value (CommunicatorColumn::Value) chosen as
// theirs, the modem's choice bringing its rule with it; or, for item CommunicatorRowCount +
// field, the entries `cells` of one phone field typed as theirs. Returns whether the page
// changed.
bool CommunicatorTakeCells(CommunicatorWorkingCopy &mine, const CommunicatorWorkingCopy &theirs,
                           int item, const QList<int> &cells);

} // namespace kliro
