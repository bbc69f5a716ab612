/*
 * Translates the relay settings between the panel's bytes and the codes and texts the page shows,
 * and describes the page's columns. One layout table drives both directions, so decoding and
 * encoding agree on where each field lies. Loop bindings are kept apart from the page, as bits in
 * the loops' mode bytes and as rows of the shared binding tables; the page holds only their text.
 * Edits and values taken from other settings go through the same choose methods, which refuse a
 * field the relay lacks. The change lines are worded from the state after the change.
 */
#include "relays.h"

#include "loopPicker.h"
#include "untFunc.h"

namespace kliro {

namespace {

// Where a relay's fields lie in bytes 96..99; -1: the relay has no such field.
struct RelayFields
{
    int address;
    int modeBit;
    // The field's lowest bit: 4 means bits 4 to 6.
    int activityLow; // of a 3-bit field
};
constexpr int NoField = -1;
constexpr int ActivityWidth = 3;

// Byte 97 packs Неисправность with the two single-field relays: Звук's activity and Свет's
// mode. ПЦН has an activity only; bit 7 of byte 99 belongs to nobody and is written 0.
constexpr std::array<RelayFields, RelayCount> Fields = {{
    {96, 3, 0},       // Пожар
    {96, 7, 4},       // Охрана
    {97, 3, 0},       // Неисправность
    {97, 7, NoField}, // Свет
    {97, NoField, 4}, // Звук
    {99, NoField, 4}, // ПЦН (18 КГц)
    {98, 3, 0},       // Реле 1
    {98, 7, 4},       // Реле 2
    {99, 3, 0},       // Реле 3
}};
constexpr int PackedRelayBytes = 4; // 96..99
constexpr int CentralStationAddress = 99;
constexpr int UnownedBitOf99 = 7;
constexpr int FirstZeroedAddress = 101; // 101..103

// Bit 2 + r of a loop's mode byte binds the loop to RelayLoopBindings row r.
constexpr int FirstRelayLoopBit = 2;

} // namespace

QString RelayTabCaption()
{
    return QStringLiteral(u"Реле");
}

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. The other lists here work the same way.
const ChoiceList &RelayModeChoices()
{
    static const ChoiceList list{{QStringLiteral(u"Нормальный"), QStringLiteral(u"Инверсный")},
                                 QStringLiteral(u"Режим работы реле")};
    return list;
}

const ChoiceList &RelayActivityChoices()
{
    // Eight texts for the eight values of the 3-bit field, so whatever a decoded byte holds has a
    // text. Their order is the panel's code and must not change.
    static const ChoiceList list{{QStringLiteral(u"01м."), QStringLiteral(u"03м."),
                                  QStringLiteral(u"05м."), QStringLiteral(u"10м."),
                                  QStringLiteral(u"20м."), QStringLiteral(u"30м."),
                                  QStringLiteral(u"60м."), QStringLiteral(u"Н.О.")},
                                 QStringLiteral(u"Время активного состояния реле")};
    return list;
}

const ChoiceList &RelayBindingModeChoices()
{
    static const ChoiceList list{{QStringLiteral(u"\"И\""), QStringLiteral(u"\"ИЛИ\"")},
                                 QStringLiteral(u"Режим привязки ШС к реле")};
    return list;
}

const QStringList &RelayTitles()
{
    // In the same order as Fields: a row number indexes both, and the relays of the working copy
    // too.
    static const QStringList titles = {
        QStringLiteral(u"Пожар:"),  QStringLiteral(u"Охрана:"), QStringLiteral(u"Неисправность:"),
        QStringLiteral(u"Свет:"),   QStringLiteral(u"Звук:"),   QStringLiteral(u"ПЦН (18 КГц):"),
        QStringLiteral(u"Реле 1:"), QStringLiteral(u"Реле 2:"), QStringLiteral(u"Реле 3:")};
    return titles;
}

const QStringList &RelayColumnCaptions()
{
    // Caption 0 stands over the titles; RelayColumns takes captions 1 to 4 by index, so a new
    // caption in between shifts them.
    static const QStringList captions = {
        QStringLiteral(u"Реле:"), QStringLiteral(u"Режим работы:"), QStringLiteral(u"Активность:"),
        QStringLiteral(u"Режим привязки:"), QStringLiteral(u"Привязка ШС:")};
    return captions;
}

QString RelayBindingListHint()
{
    return QStringLiteral(u"Привязка ШС к реле");
}

QString RelayNoBindingListText()
{
    return QStringLiteral("--- --- ---");
}

// Meant for rows with a binding list. The numbered relays follow RelayCentralStation directly, so
// the difference is the relay's number: the second row after it gives "Реле 2".
QString RelayPickerCaption(int row)
{
    const QString relay = row == RelayCentralStation
                              ? QStringLiteral(u"ПЦН (18 КГц)")
                              : QStringLiteral(u"Реле %1").arg(row - RelayCentralStation);
    return QStringLiteral(u"Привязка ШС к ") + relay;
}

// The row indexes the table unchecked and must be from 0 to RelayCount - 1; the same holds for
// RelayHasActivity.
bool RelayHasMode(int row)
{
    return Fields[size_t(row)].modeBit != NoField;
}

bool RelayHasActivity(int row)
{
    return Fields[size_t(row)].activityLow != NoField;
}

// Narrower than RelayHasBindingList: the central station row has a list of loops but no "И"/"ИЛИ"
// choice.
bool RelayHasBindingMode(int row)
{
    return row >= Relay1 && row <= Relay3;
}

bool RelayHasBindingList(int row)
{
    return row >= RelayCentralStation && row <= Relay3;
}

// Gives each cell a text before any image is decoded. Cells a relay lacks get their fixed text
// here, and neither decoding nor choosing touches them later.
RelaysWorkingCopy::RelaysWorkingCopy()
{
    for (int row = 0; row < RelayCount; ++row) {
        RelayCells &cells = relays[size_t(row)];
        cells.modeText =
            RelayHasMode(row) ? RelayModeChoices().text(cells.mode) : NotApplicableText();
        cells.activityText = RelayHasActivity(row) ? RelayActivityChoices().text(cells.activity)
                                                   : NotApplicableText();
        cells.bindingModeText = RelayHasBindingMode(row)
                                    ? RelayBindingModeChoices().text(cells.bindingMode)
                                    : NotApplicableText();
        cells.bindingText =
            RelayHasBindingList(row) ? FormatRangeList({}) : RelayNoBindingListText();
    }
}

namespace {

// The common path of the three choose methods. The member pointers name a code and its text, which
// are set together so that they cannot drift apart. A missing field or a code outside the list
// leaves the cells as they were.
bool choose(RelayCells &cells, bool exists, const ChoiceList &choices, int code,
            int RelayCells::*field, QString RelayCells::*text)
{
    if (!exists || !choices.holds(code))
        return false;
    // Comparing with a copy makes choosing the present value again return false.
    const RelayCells before = cells;
    cells.*field = code;
    cells.*text = choices.text(code);
    return cells != before;
}

} // namespace

bool RelaysWorkingCopy::chooseMode(int row, int code)
{
    return choose(relays[size_t(row)], RelayHasMode(row), RelayModeChoices(), code,
                  &RelayCells::mode, &RelayCells::modeText);
}

bool RelaysWorkingCopy::chooseActivity(int row, int code)
{
    return choose(relays[size_t(row)], RelayHasActivity(row), RelayActivityChoices(), code,
                  &RelayCells::activity, &RelayCells::activityText);
}

bool RelaysWorkingCopy::chooseBindingMode(int row, int code)
{
    return choose(relays[size_t(row)], RelayHasBindingMode(row), RelayBindingModeChoices(), code,
                  &RelayCells::bindingMode, &RelayCells::bindingModeText);
}

// Fills the page and the relay rows of the binding tables from the image. The binding texts come
// last, because they are rendered from the tables filled just before.
void DecodeRelays(const ImageBytes &image, RelaysWorkingCopy &relays, BindingTables &bindings)
{
    for (int row = 0; row < RelayCount; ++row) {
        const RelayFields &fields = Fields[size_t(row)];
        RelayCells &cells = relays.relays[size_t(row)];
        // Two relays can share a byte. With bit 0 lowest, byte 96 = 0x2B gives row 0 activity 3
        // and inverse mode (bit 3 set), and row 1 activity 2 and normal mode (bit 7 clear).
        const ByteBits bits(image[fields.address]);
        if (fields.modeBit != NoField) {
            cells.mode = bits.bit(fields.modeBit) ? RelayModeInverse : RelayModeNormal;
            cells.modeText = RelayModeChoices().text(cells.mode);
        }
        if (fields.activityLow != NoField) {
            cells.activity = bits.field(fields.activityLow, ActivityWidth);
            cells.activityText = RelayActivityChoices().text(cells.activity);
        }
    }

    // One bit per numbered relay, counted from Relay1: a byte of 5 (bits 0 and 2) means "ИЛИ" for
    // Реле 1 and Реле 3 and "И" for Реле 2.
    const ByteBits modes(image[RelayBindingModesAddress]);
    for (int row = Relay1; row <= Relay3; ++row) {
        RelayCells &cells = relays.relays[size_t(row)];
        cells.bindingMode = modes.bit(row - Relay1) ? RelayBindingOr : RelayBindingAnd;
        cells.bindingModeText = RelayBindingModeChoices().text(cells.bindingMode);
    }

    // The image keeps bindings by loop, the tables by relay, so the indexes swap here. A mode byte
    // with bits 2 and 4 set binds its loop to binding rows 0 and 2.
    for (int loop = 0; loop < LoopCount; ++loop) {
        const ByteBits bits(image[LoopModesAddress + loop]);
        for (int r = 0; r < RelayBindingRows; ++r)
            bindings.RelayLoopBindings[size_t(r)][size_t(loop)] =
                bits.bit(FirstRelayLoopBit + r) ? 1 : 0;
    }

    // The labels get their texts the way the picker gives them.
    for (int row = RelayCentralStation; row <= Relay3; ++row)
        RenderLoopBinding(image, bindings, *LoopPickerRow::fromTag(row),
                          relays.relays[size_t(row)].bindingText);
}

// The reverse of DecodeRelays. The loop bits come from the binding tables, not from the page's
// binding text, so a changed binding must be in the tables before this runs.
void EncodeRelays(ImageBytes &image, const RelaysWorkingCopy &relays, const BindingTables &bindings)
{
    for (int address = RelaySettingsAddress; address < RelaySettingsAddress + PackedRelayBytes;
         ++address) {
        // The relays' fields and the cleared bit 7 of byte 99 together cover all 32 bits of these
        // four bytes, so nothing of their old contents remains.
        ByteBits bits(image[address]);
        if (address == CentralStationAddress)
            bits.setBit(UnownedBitOf99, false);
        // Goes through all rows for each address, since a byte collects fields of two or three
        // relays; byte 97 takes rows 2, 3 and 4.
        for (int row = 0; row < RelayCount; ++row) {
            const RelayFields &fields = Fields[size_t(row)];
            if (fields.address != address)
                continue;
            const RelayCells &cells = relays.relays[size_t(row)];
            if (fields.modeBit != NoField)
                bits.setBit(fields.modeBit, cells.mode != RelayModeNormal);
            if (fields.activityLow != NoField)
                bits.setField(fields.activityLow, ActivityWidth, cells.activity);
        }
        image[address] = bits.byte();
    }

    // Starts from the old byte, so the bits beyond the three relays' stay as they were.
    ByteBits modes(image[RelayBindingModesAddress]);
    for (int row = Relay1; row <= Relay3; ++row)
        modes.setBit(row - Relay1, relays.relays[size_t(row)].bindingMode != RelayBindingAnd);
    image[RelayBindingModesAddress] = modes.byte();

    // Unlike the spare bits of the binding modes byte, whatever stood in these bytes is lost.
    for (int address = FirstZeroedAddress; address <= RelaySettingsRange.last; ++address)
        image[address] = 0;

    // Only the relay bits change. Bits 0 and 1 of a loop's mode byte are not the relays' and must
    // survive, so the byte is read before it is written.
    for (int loop = 0; loop < LoopCount; ++loop) {
        ByteBits bits(image[LoopModesAddress + loop]);
        for (int r = 0; r < RelayBindingRows; ++r)
            bits.setBit(FirstRelayLoopBit + r,
                        bindings.RelayLoopBindings[size_t(r)][size_t(loop)] != 0);
        image[LoopModesAddress + loop] = bits.byte();
    }
}

// Ties each column to its text, choices, code and edit, so that generic code can show, compare and
// edit a relay without knowing its fields. `applies` tells which rows have the column at all. The
// binding list has no choices or code, since it is not one value out of a list.
const RelayColumnTable &RelayColumns()
{
    const QStringList &headings = RelayColumnCaptions();
    static const RelayColumnTable table{{{
        {.id = RelayColumn::Mode,
         .caption = headings[1],
         .text = [](const RelaysWorkingCopy &copy,
                    int row) { return copy.relays[size_t(row)].modeText; },
         .choices = [](int) -> const ChoiceList & { return RelayModeChoices(); },
         .code = [](const RelaysWorkingCopy &copy,
                    int row) { return copy.relays[size_t(row)].mode; },
         .choose = [](RelaysWorkingCopy &copy, int row,
                      int code) { return copy.chooseMode(row, code); },
         .applies = &RelayHasMode},
        {.id = RelayColumn::Activity,
         .caption = headings[2],
         .text = [](const RelaysWorkingCopy &copy,
                    int row) { return copy.relays[size_t(row)].activityText; },
         .choices = [](int) -> const ChoiceList & { return RelayActivityChoices(); },
         .code = [](const RelaysWorkingCopy &copy,
                    int row) { return copy.relays[size_t(row)].activity; },
         .choose = [](RelaysWorkingCopy &copy, int row,
                      int code) { return copy.chooseActivity(row, code); },
         .applies = &RelayHasActivity},
        {.id = RelayColumn::BindingMode,
         .caption = headings[3],
         .text = [](const RelaysWorkingCopy &copy,
                    int row) { return copy.relays[size_t(row)].bindingModeText; },
         .choices = [](int) -> const ChoiceList & { return RelayBindingModeChoices(); },
         .code = [](const RelaysWorkingCopy &copy,
                    int row) { return copy.relays[size_t(row)].bindingMode; },
         .choose = [](RelaysWorkingCopy &copy, int row,
                      int code) { return copy.chooseBindingMode(row, code); },
         .applies = &RelayHasBindingMode},
        // Edited in the loop picker, whose tag for a relay's row is the row.
        {.id = RelayColumn::BindingList,
         .caption = headings[4],
         .text = [](const RelaysWorkingCopy &copy,
                    int row) { return copy.relays[size_t(row)].bindingText; },
         .tag = [](int row) { return row; },
         .hint = [](int) { return RelayBindingListHint(); },
         .applies = &RelayHasBindingList},
    }}};
    return table;
}

QList<ShownItem> RelaysShownItems(const RelaysWorkingCopy &relays)
{
    QList<ShownItem> items;
    for (int row = 0; row < RelayCount; ++row)
        items.append(RelayColumns().item(RelayTitles()[row], relays, row));
    return items;
}

namespace {

// The words of a relay's line need its binding row besides the page.
struct RelayFacts
{
    // References only: the facts must not outlive the page and the tables they were made from.
    const RelaysWorkingCopy &relays;
    const BindingTables &bindings;
};

const RelayCells &cellsOf(const RelayFacts &facts, int row)
{
    return facts.relays.relays[size_t(row)];
}

// A relay with a binding list is tried from the loops it is bound to.
QString relayCheck(const RelayFacts &facts, int row)
{
    // This test also guards the lookup below, which needs a relay that has a binding row.
    if (!RelayHasBindingList(row))
        return QStringLiteral(u"проверить срабатывание");
    const QList<int> loops =
        BoundNumbers(facts.bindings.RelayLoopBindings[size_t(RelayBindingRow(row))]);
    // With no loops bound there is nothing to trigger the relay from, so the check is turned
    // round: the loops must leave it alone.
    if (loops.isEmpty())
        return QStringLiteral(u"ШС не привязаны; проверить, что реле не срабатывает от шлейфов");
    return QStringLiteral(u"проверить срабатывание от ") + LoopListText(loops);
}

} // namespace

// Compares two states of the page and words the lines from the later one. Only the later binding
// tables are needed, because relayCheck names the loops bound now.
QStringList RelaysChangeChecks(const RelaysWorkingCopy &before, const RelaysWorkingCopy &after,
                               const BindingTables &afterBindings)
{
    using C = RelayColumn;
    // The first rule covers every column, as any change calls for trying the relay; the others add
    // the new value of their own column. The lambdas capture nothing and get the facts as an
    // argument, which lets the rules be static.
    static const CheckRule<C, RelayFacts> rules[] = {
        {{C::Mode, C::Activity, C::BindingMode, C::BindingList}, relayCheck},
        {{C::Mode},
         [](const RelayFacts &facts, int row) {
             return QStringLiteral(u"режим работы «%1»").arg(cellsOf(facts, row).modeText);
         }},
        {{C::Activity},
         [](const RelayFacts &facts, int row) {
             return QStringLiteral(u"время активного состояния ") +
                    cellsOf(facts, row).activityText;
         }},
        {{C::BindingMode},
         [](const RelayFacts &facts, int row) {
             return QStringLiteral(u"режим привязки ") + cellsOf(facts, row).bindingModeText;
         }},
    };
    return CheckLines(RelayColumns(), RelayTitles(), before, after,
                      RelayFacts{after, afterBindings}, rules);
}

// Copies the named cells of one relay from `theirs`. Codes pass through the choose methods, so a
// cell the relay lacks changes nothing even when `cells` names it. A relay number out of range is
// refused before it is used as an index.
bool RelaysTakeCells(RelaysWorkingCopy &mine, ImageBytes &image, BindingTables &bindings,
                     const RelaysWorkingCopy &theirs, const ImageBytes &theirImage,
                     const BindingTables &theirBindings, int relay, const QList<int> &cells)
{
    if (relay < 0 || relay >= RelayCount)
        return false;
    const RelayCells &from = theirs.relays[size_t(relay)];
    const auto has = [&](RelayColumn column) { return cells.contains(int(column)); };
    bool changed = false;
    // The call stands left of || here and below: the other way round, a first change would
    // short-circuit the later calls and their cells would not be taken.
    if (has(RelayColumn::Mode))
        changed = mine.chooseMode(relay, from.mode) || changed;
    if (has(RelayColumn::Activity))
        changed = mine.chooseActivity(relay, from.activity) || changed;
    if (has(RelayColumn::BindingMode))
        changed = mine.chooseBindingMode(relay, from.bindingMode) || changed;
    // The binding lives in the tables, not only in the text, so this cell takes both sides' tables
    // and images along. The row test comes first because RelayBindingRow is meant for relays with
    // a list.
    if (has(RelayColumn::BindingList) && RelayHasBindingList(relay)) {
        const LoopPickerRow row{PickerTag::LoopPickerMode::Free, RelayBindingRow(relay)};
        changed = TakeLoopBinding(image, bindings, mine.relays[size_t(relay)].bindingText,
                                  theirImage, theirBindings, from.bindingText, row) ||
                  changed;
    }
    return changed;
}

} // namespace kliro
