/*
 * Moves the communicator settings between the panel image and a working copy, and holds the rules
 * for editing that copy. Decoding fills the cells, choose and choosePhoneField change them, and
 * encoding writes them back over the image, keeping bytes that no choice stands for. The modem row
 * governs the dial type and the phones, so ApplyModemChoice has to run whenever the modem's code
 * changes. The column tables lead to the same methods, while the change checks and the taking back
 * of cells compare or join two working copies without touching the image.
 */
#include "communicator.h"

#include "untFunc.h"

#include <algorithm>

namespace kliro {

namespace {

// Indexed by the CommunicatorRow value, so the order here must follow the enum.
constexpr std::array<const char16_t *, CommunicatorRowCount> RowCaptions = {
    u"Номер:", u"Скорость:", u"Модем:", u"Тип набора:"};

constexpr std::array<const char16_t *, PhoneFieldCount> FieldCaptions = {
    u"Номер телефона:", u"Выход на линию:", u"Выход на межгород:"};
constexpr std::array<const char16_t *, PhoneFieldCount> FieldHints = {
    u"Номер телефона", u"Код выхода на линию", u"Код выхода на межгородскую линию"};
constexpr std::array<const char16_t *, PhoneFieldCount> EditorTitleEnds = {u" - Номер", u" - Линия",
                                                                           u" - Межгород"};

// The index is the code, so code 0 is "1" and code 254 is "255"; encoding adds 1 and still fits a
// byte.
QStringList numberChoices()
{
    QStringList choices;
    for (int number = 1; number <= 255; ++number)
        choices << QString::number(number);
    return choices;
}

// Counts the characters alone; the two separators are left out, which is why limits are taken
// against PhoneEntryDigits and not PhoneEntrySize.
int totalLength(const PhoneFields &fields)
{
    int total = 0;
    for (const QByteArray &field : fields)
        total += int(field.size());
    return total;
}

// Only ASCII digits pass, so the later toLatin1 loses nothing. Empty text passes too, which lets a
// field be cleared.
bool isDigits(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

QString CommunicatorTabCaption()
{
    return QStringLiteral(u"БСПК");
}

const ChoiceList &CommunicatorChoices(CommunicatorRow row)
{
    // Built once, so the returned references stay valid. Both orders matter: the lists follow
    // CommunicatorRow, and a choice's position is what goes into the image, so inserting a speed
    // would shift the codes after it.
    static const std::array<ChoiceList, CommunicatorRowCount> lists = {{
        {numberChoices(), QStringLiteral(u"Номер устройства")},
        {{QStringLiteral("600"), QStringLiteral("1200"), QStringLiteral("2400"),
          QStringLiteral("4800"), QStringLiteral("9600"), QStringLiteral("14400"),
          QStringLiteral("19200"), QStringLiteral("28800"), QStringLiteral("33600"),
          QStringLiteral("38400"), QStringLiteral("43200"), QStringLiteral("57600"),
          QStringLiteral("67200"), QStringLiteral("76800"), QStringLiteral("86400"),
          QStringLiteral("115200")},
         QStringLiteral(u"Скорость подключения")},
        {{QStringLiteral(u"Не подключен"), QStringLiteral(u"Подключен")},
         QStringLiteral(u"Наличие подключенного модема")},
        {{QStringLiteral(u"Тоновый"), QStringLiteral(u"Импульсный")},
         QStringLiteral(u"Тип набора номера")},
    }};
    return lists[size_t(row)];
}

QString CommunicatorRowCaption(CommunicatorRow row)
{
    return QString::fromUtf16(RowCaptions[size_t(row)]);
}

QString PhoneColumnHeading(int entry)
{
    return QStringLiteral(u"Телефон ") + QString::number(entry + 1) + u':';
}

QString PhoneFieldCaption(int field)
{
    return QString::fromUtf16(FieldCaptions[size_t(field)]);
}

QString PhoneFieldHint(int field)
{
    return QString::fromUtf16(FieldHints[size_t(field)]);
}

QString PhoneEditorTitle(int tag)
{
    // The check comes before the array is indexed: tag 13 would give field 3, past the last title.
    if (!IsPhoneCellTag(tag))
        return {};
    return QStringLiteral(u"Телефон ") + QString::number(tag / 10) +
           QString::fromUtf16(EditorTitleEnds[size_t(PhoneFieldOfTag(tag))]);
}

// "123W9W8" followed by zeros gives "123", "9" and "8"; "123" followed by zeros gives "123" and
// two empty fields.
PhoneFields DecodePhoneEntry(const quint8 *entry)
{
    PhoneFields fields;
    if (entry[0] == 0x00)
        return fields;
    // One position through all three fields: each ends at "W" or 0x00, which it passes.
    int position = 0;
    for (QByteArray &field : fields) {
        // The bound is tested before the byte is read. Sixteen characters with no separator all go
        // to the first field and leave the position at 17, so the other two fields come out empty
        // without reading past the entry.
        while (position < PhoneEntrySize && entry[position] != PhoneSeparator &&
               entry[position] != 0x00)
            field += char(entry[position++]);
        ++position;
    }
    return fields;
}

CommunicatorWorkingCopy::CommunicatorWorkingCopy()
{
    // Device number 1, 19200, no modem, tone dialling.
    const std::array<int, CommunicatorRowCount> codes = {0, 6, ModemNotConnected, 0};
    for (int r = 0; r < CommunicatorRowCount; ++r) {
        rows[r].code = codes[r];
        rows[r].text = CommunicatorChoices(CommunicatorRow(r)).text(codes[r]);
    }
    // Until the first decode a cell shows its entry's index and its field's: "00" .. "12".
    for (int entry = 0; entry < PhoneEntryCount; ++entry)
        for (int field = 0; field < PhoneFieldCount; ++field)
            phones[entry][field] = QByteArray::number(entry) + QByteArray::number(field);
    ApplyModemChoice(*this);
}

// A disabled row refuses a choice just as it refuses a code outside the list. The result compares
// the whole cell, so choosing the present value again returns false.
bool CommunicatorWorkingCopy::choose(CommunicatorRow r, int code)
{
    const ChoiceList &choices = CommunicatorChoices(r);
    CommunicatorCell &cell = row(r);
    const CommunicatorCell before = cell;
    if (choices.holds(code) && cell.enabled) {
        cell.code = code;
        cell.text = choices.text(code);
    }
    if (r == CommunicatorRow::Modem)
        ApplyModemChoice(*this);
    return cell != before;
}

QString CommunicatorWorkingCopy::phoneText(int entry, int field) const
{
    return PanelCharactersText(phones[entry][field]);
}

int CommunicatorWorkingCopy::phoneFieldLimit(int entry, int field) const
{
    const PhoneFields &fields = phones[entry];
    // With a 10-digit number and a 1-digit line code, the long-distance code may hold 14 - 11 = 3
    // digits.
    const int others = totalLength(fields) - int(fields[field].size());
    // A decoded entry without separators can hold 16 characters in one field, which would make the
    // limit of the others -2.
    return std::max(0, PhoneEntryDigits - others);
}

// Nothing is cut to fit: text that is too long or has a character other than a digit is refused
// whole, and the field keeps what it had.
bool CommunicatorWorkingCopy::choosePhoneField(int entry, int field, const QString &text)
{
    if (!phonesEnabled || text == phoneText(entry, field) || !isDigits(text) ||
        text.size() > phoneFieldLimit(entry, field))
        return false;
    phones[entry][field] = text.toLatin1();
    return true;
}

// Codes, texts and phone fields stay, so connecting the modem again brings back the earlier
// values, and encoding still writes the dial type of a disabled row.
void ApplyModemChoice(CommunicatorWorkingCopy &page)
{
    const bool connected = page.row(CommunicatorRow::Modem).code == ModemConnected;
    page.row(CommunicatorRow::CallType).enabled = connected;
    page.phonesEnabled = connected;
}

void DecodeCommunicator(const ImageBytes &image, CommunicatorWorkingCopy &page)
{
    // Number k is choice k - 1; a 0 has no choice and shows as it is.
    const int number = image[CommunicatorNumberAddress];
    // A byte of 5 becomes code 4 with the text "5"; a byte of 0 becomes code -1, which the encoder
    // recognises as no choice.
    page.row(CommunicatorRow::Number) = {number - 1, QString::number(number), true};

    // Byte 0x36 gives 6, "19200". A byte below the base gives a negative index, and it ends as -1
    // like one beyond the list.
    const int speed = image[CommunicatorSpeedAddress] - CommunicatorSpeedBase;
    const ChoiceList &speeds = CommunicatorChoices(CommunicatorRow::Speed);
    const int speedCode = speeds.holds(speed) ? speed : -1;
    page.row(CommunicatorRow::Speed) = {speedCode, speeds.text(speedCode), true};

    const ByteBits flags(image[CommunicatorFlagsAddress]);
    // The cells are set directly and not through choose, which would refuse the dial type while
    // its row is disabled from an earlier state.
    for (const auto &[r, bit] : {std::pair{CommunicatorRow::Modem, CommunicatorModemBit},
                                 std::pair{CommunicatorRow::CallType, CommunicatorCallTypeBit}}) {
        const int code = flags.bit(bit) ? 1 : 0;
        page.row(r).code = code;
        page.row(r).text = CommunicatorChoices(r).text(code);
    }
    page.row(CommunicatorRow::Modem).enabled = true;
    // Must follow the loop, since it reads the modem code just decoded to enable the dial type and
    // the phones.
    ApplyModemChoice(page);
}

// The image must still hold the bytes that were read, because whatever is not overwritten here is
// kept from it.
void EncodeCommunicator(ImageBytes &image, const CommunicatorWorkingCopy &page)
{
    // A byte that no choice stood for stays as read until the technician picks a value.
    const CommunicatorCell &number = page.row(CommunicatorRow::Number);
    if (CommunicatorChoices(CommunicatorRow::Number).holds(number.code))
        image[CommunicatorNumberAddress] = quint8(number.code + 1);
    const CommunicatorCell &speed = page.row(CommunicatorRow::Speed);
    if (CommunicatorChoices(CommunicatorRow::Speed).holds(speed.code))
        image[CommunicatorSpeedAddress] = quint8(CommunicatorSpeedBase + speed.code);

    // Starting from the present byte carries bits 0..5 through; only the modem and dial type bits
    // are replaced.
    ByteBits flags(image[CommunicatorFlagsAddress]);
    flags.setBit(CommunicatorModemBit, page.row(CommunicatorRow::Modem).code == 1);
    flags.setBit(CommunicatorCallTypeBit, page.row(CommunicatorRow::CallType).code == 1);
    image[CommunicatorFlagsAddress] = flags.byte();
}

void DecodePhones(const ImageBytes &image, CommunicatorWorkingCopy &page)
{
    for (int entry = 0; entry < PhoneEntryCount; ++entry)
        page.phones[entry] = DecodePhoneEntry(&image[PhonesAddress + entry * PhoneEntrySize]);
}

// Each entry is handled on its own, so editing one leaves the other's bytes alone.
void EncodePhones(ImageBytes &image, const CommunicatorWorkingCopy &page)
{
    for (int entry = 0; entry < PhoneEntryCount; ++entry) {
        quint8 *bytes = &image[PhonesAddress + entry * PhoneEntrySize];
        const PhoneFields &fields = page.phones[entry];
        // The comparison is of decoded fields, not bytes: "123" with no separators equals the
        // fields "123", "", "" and is not rewritten as "123WW".
        if (fields == DecodePhoneEntry(bytes))
            continue;
        QByteArray text = fields[0] + PhoneSeparator + fields[1] + PhoneSeparator + fields[2];
        // Three empty fields are an empty entry, not "WW".
        if (totalLength(fields) == 0)
            text.clear();
        // The close-up rules keep every edited entry within its bytes; one that is not is
        // left as it was rather than cut.
        if (text.size() > PhoneEntrySize)
            continue;
        // Zeroing first removes the tail of a longer old entry. Fourteen digits with two
        // separators fill all 16 bytes and leave no closing 0x00, which the decoder's bound allows
        // for.
        std::fill(bytes, bytes + PhoneEntrySize, quint8(0));
        std::copy(text.begin(), text.end(), bytes);
    }
}

namespace {

// The phone section follows the modem.
bool phonesEnabled(const CommunicatorWorkingCopy &copy, int)
{
    return copy.phonesEnabled;
}

} // namespace

const CommunicatorColumnTable &CommunicatorColumns()
{
    // Choices go through the working copy's own choose, so a change made by way of the table obeys
    // the disabled state and the modem rule.
    static const CommunicatorColumnTable table{{{
        {.id = CommunicatorColumn::Value,
         .caption = QString(),
         .text = [](const CommunicatorWorkingCopy &copy,
                    int row) { return copy.rows[size_t(row)].text; },
         .choices = [](int row) -> const ChoiceList & {
             return CommunicatorChoices(CommunicatorRow(row));
         },
         .code = [](const CommunicatorWorkingCopy &copy,
                    int row) { return copy.rows[size_t(row)].code; },
         .choose = [](CommunicatorWorkingCopy &copy, int row,
                      int code) { return copy.choose(CommunicatorRow(row), code); },
         .enabled = [](const CommunicatorWorkingCopy &copy,
                       int row) { return copy.rows[size_t(row)].enabled; }},
    }}};
    return table;
}

const PhoneColumnTable &PhoneColumns()
{
    // Here the columns are the phone entries and the item is the field, so field 2 has tag 12 in
    // the first column and 22 in the second.
    static const PhoneColumnTable table{{{
        {.id = PhoneColumn::FirstEntry,
         .caption = PhoneColumnHeading(0),
         .text = [](const CommunicatorWorkingCopy &copy,
                    int field) { return copy.phoneText(0, field); },
         .tag = [](int field) { return PhoneCellTag(0, field); },
         .hint = &PhoneFieldHint,
         .enabled = &phonesEnabled},
        {.id = PhoneColumn::SecondEntry,
         .caption = PhoneColumnHeading(1),
         .text = [](const CommunicatorWorkingCopy &copy,
                    int field) { return copy.phoneText(1, field); },
         .tag = [](int field) { return PhoneCellTag(1, field); },
         .hint = &PhoneFieldHint,
         .enabled = &phonesEnabled},
    }}};
    return table;
}

// CommunicatorTakeCells counts items in this same order: 0..3 are the settings rows and 4..6 the
// phone fields. Changing one order means changing the other.
QList<ShownItem> CommunicatorShownItems(const CommunicatorWorkingCopy &page)
{
    QList<ShownItem> items;
    for (int r = 0; r < CommunicatorRowCount; ++r)
        items.append(
            CommunicatorColumns().item(CommunicatorRowCaption(CommunicatorRow(r)), page, r));
    for (int field = 0; field < PhoneFieldCount; ++field)
        items.append(PhoneColumns().item(PhoneFieldCaption(field), page, field));
    return items;
}

namespace {

bool modemConnected(const CommunicatorWorkingCopy &page)
{
    return page.row(CommunicatorRow::Modem).code == ModemConnected;
}

// Each settings row's check, by row: how the monitoring station must see the change.
constexpr std::array<QString (*)(const CommunicatorWorkingCopy &), CommunicatorRowCount> RowChecks =
    {
        [](const CommunicatorWorkingCopy &page) {
            return QStringLiteral(u"проверить приём извещений на ПЦН с номером устройства ") +
                   page.row(CommunicatorRow::Number).text;
        },
        [](const CommunicatorWorkingCopy &page) {
            const QString speed = page.row(CommunicatorRow::Speed).text;
            // The text is empty when the speed byte matched no choice, so the line then names no
            // speed.
            return speed.isEmpty() ? QStringLiteral(u"проверить связь с ПЦН")
                                   : QStringLiteral(u"проверить связь на скорости ") + speed;
        },
        [](const CommunicatorWorkingCopy &page) {
            return modemConnected(page)
                       ? QStringLiteral(u"модем подключён; проверить дозвон до ПЦН")
                       : QStringLiteral(
                             u"модем не подключён; проверить, что прибор не пытается звонить");
        },
        [](const CommunicatorWorkingCopy &page) {
            return QStringLiteral(u"проверить набор номера, тип набора «%1»")
                .arg(page.row(CommunicatorRow::CallType).text);
        },
};

// An empty number is tested first, so it decides the wording even when the modem is not connected.
// The line and long-distance codes play no part in it.
QString phoneCheck(const CommunicatorWorkingCopy &page, int entry)
{
    const QString number = page.phoneText(entry, 0);
    const QString which = QString::number(entry + 1);
    if (number.isEmpty())
        return QStringLiteral(u"номер %1 не задан; проверить, что прибор по нему не звонит")
            .arg(which);
    if (!modemConnected(page))
        return QStringLiteral(u"проверить дозвон по номеру %1 (%2) после подключения модема")
            .arg(which, number);
    // Both arguments go in one call, which substitutes them in a single pass; a "%" within the
    // number is not taken for a placeholder.
    return QStringLiteral(u"проверить дозвон по номеру %1 (%2)").arg(which, number);
}

} // namespace

QStringList CommunicatorChangeChecks(const CommunicatorWorkingCopy &before,
                                     const CommunicatorWorkingCopy &after)
{
    static const CheckRule<CommunicatorColumn, CommunicatorWorkingCopy> rules[] = {
        {{CommunicatorColumn::Value},
         [](const CommunicatorWorkingCopy &page, int row) { return RowChecks[size_t(row)](page); }},
    };
    // The lines name the page: a row's own caption ("Номер:") says nothing on its own.
    const QString title = CommunicatorTabCaption();
    // One title for each settings row, all alike.
    QStringList titles;
    for (int r = 0; r < CommunicatorRowCount; ++r)
        titles << title;
    QStringList lines = CheckLines(CommunicatorColumns(), titles, before, after, after, rules);
    // A phone entry is dialled whole: one line for it, whichever of its fields changed.
    for (int entry = 0; entry < PhoneEntryCount; ++entry) {
        // Gathered over the three fields before a line is added, so an entry with both its number
        // and line code changed gives one line.
        bool changed = false;
        for (int field = 0; field < PhoneFieldCount; ++field)
            changed = changed || before.phoneText(entry, field) != after.phoneText(entry, field);
        if (changed)
            lines << title + QStringLiteral(": ") + phoneCheck(after, entry);
    }
    return lines;
}

// Values pass through choose and choosePhoneField, so their refusals hold here. The dial type and
// phone fields can be taken only while the modem of `mine` is connected; where both differ, the
// modem row has to be taken first.
bool CommunicatorTakeCells(CommunicatorWorkingCopy &mine, const CommunicatorWorkingCopy &theirs,
                           int item, const QList<int> &cells)
{
    if (item >= 0 && item < CommunicatorRowCount) {
        const auto row = CommunicatorRow(item);
        // A code of -1 in `theirs`, standing for a byte without a choice, is not taken over.
        return cells.contains(int(CommunicatorColumn::Value)) &&
               mine.choose(row, theirs.row(row).code);
    }
    // Item 4 is field 0 and item 6 is field 2; a negative item or one from 7 up is turned away
    // before any cell is read.
    const int field = item - CommunicatorRowCount;
    if (field < 0 || field >= PhoneFieldCount)
        return false;
    // In the loop the call stands before `|| changed`; the other way round, a change in the first
    // entry would skip the second.
    bool changed = false;
    for (int entry = 0; entry < PhoneEntryCount; ++entry)
        if (cells.contains(entry))
            changed =
                mine.choosePhoneField(entry, field, theirs.phoneText(entry, field)) || changed;
    return changed;
}

} // namespace kliro
