/*
 * Translates the switch outputs between the panel's image bytes, the page's working copy and the
 * binding tables, and describes them in words. Decoding fills the codes and label texts of
 * SwitchCells and the rows of the tables; edits then go through the choose methods or the pickers,
 * and encoding packs codes and rows back into the image. The "ИЛИ" loops are the exception: they
 * are read from LoopOrSwitch in the image itself, so code that needs them takes the image as well.
 * The column table links each page column to its text and its way of editing, and serves both the
 * shown items and the change checks. Switch output indexes k run from 0 to 15, while titles and
 * lists count from 1.
 */
#include "switches.h"

#include "loopPicker.h"
#include "loops.h"
#include "switchPicker.h"
#include "untFunc.h"

namespace kliro {

namespace {

// Byte A = 104 + 2k.
constexpr int ModeBit = 7;
constexpr int FirstLoopPresentBit = 6;
// Both presence bits sit in byte A, although the second loop's index is in byte B.
constexpr int SecondLoopPresentBit = 5;
// Byte B = 105 + 2k.
constexpr int DelayLow = 5;
// Three bits hold 0..7, exactly the SwitchDelayCodes entries of the delay list.
constexpr int DelayWidth = 3;
// Both bytes.
constexpr int LoopIndexLow = 0;
// Five bits hold a zero-based loop index 0..31; the page shows it plus one.
constexpr int LoopIndexWidth = 5;

constexpr int SwitchesPerByte = 8;

int firstAddress(int k)
{
    // Two bytes per switch output: k = 3 gives 110 here and 111 for byte B.
    return SwitchSettingsAddress + 2 * k;
}
int secondAddress(int k)
{
    return firstAddress(k) + 1;
}
// The "ИЛИ" word's high byte (ОК09..ОК16) comes first.
int orHighAddress(int k)
{
    // For k = 2 the high byte is at 292 and the low byte at 293.
    return SwitchOrSwitchesAddress + 2 * k;
}
int orLowAddress(int k)
{
    return orHighAddress(k) + 1;
}

} // namespace

QString SwitchesTabCaption()
{
    return QStringLiteral(u"Ключи");
}

const ChoiceList &SwitchModeChoices()
{
    static const ChoiceList list{{QStringLiteral(u"Прямой"), QStringLiteral(u"Инверсный")},
                                 QStringLiteral(u"Режим работы ОК")};
    return list;
}

const ChoiceList &SwitchDelayChoices()
{
    static const ChoiceList list = [] {
        ChoiceList delays{{}, QStringLiteral(u"Время задержки по включению ОК")};
        // The position in the list is the code stored in the image, so the order must not change:
        // code 3 shows "90", code 7 shows "210".
        for (int code = 0; code < SwitchDelayCodes; ++code)
            delays.choices << QString::number(30 * code);
        return delays;
    }();
    return list;
}

QString SwitchTitle(int k)
{
    return QStringLiteral(u"ОК%1:").arg(k + 1, 2, 10, QLatin1Char('0'));
}

const QStringList &SwitchesColumnCaptions()
{
    static const QStringList captions = {
        QStringLiteral(u"Ключи:"),         QStringLiteral(u"Режим:"),
        QStringLiteral(u"Задержка:"),      QStringLiteral(u"ШС по \"И\":"),
        QStringLiteral(u"ОК по \"ИЛИ\":"), QStringLiteral(u"ШС по \"ИЛИ\":")};
    return captions;
}

QString SwitchAndLoopsHint()
{
    return QStringLiteral(u"Привязка двух ШС к ОК по \"И\"");
}

QString SwitchAndBracketsHint()
{
    return QStringLiteral(u"Привязка одного или двух ШС к ОК по \"И\"");
}

QString SwitchOrSwitchesHint()
{
    return QStringLiteral(u"Привязка любых ОК к выбранному ОК по \"ИЛИ\"");
}

QString SwitchOrLoopsHint()
{
    return QStringLiteral(u"Привязка любых ШС к выбранному ОК по \"ИЛИ\"");
}

QString SwitchNoAndLoopsText()
{
    return QStringLiteral(u"нет");
}

QString SwitchLoopPickerCaption(int k)
{
    return QStringLiteral(u"Привязка ШС к ОК%1").arg(k + 1, 2, 10, QLatin1Char('0'));
}

QString SwitchSwitchPickerCaption(int k)
{
    return QStringLiteral(u"Привязка ОК к ОК%1").arg(k + 1, 2, 10, QLatin1Char('0'));
}

SwitchesWorkingCopy::SwitchesWorkingCopy()
{
    for (SwitchCells &cells : switches) {
        cells.modeText = SwitchModeChoices().text(cells.mode);
        cells.delayText = SwitchDelayChoices().text(cells.delay);
        // These are the picker's words for an empty list, not SwitchNoAndLoopsText(), so an
        // unbound "И" label can read differently before and after a decode.
        cells.andLoopsText = FormatRangeList({});
        cells.orSwitchesText = FormatRangeList({});
        cells.orLoopsText = FormatRangeList({});
    }
}

namespace {

// Sets a code and its label text together through member pointers, so that the two cannot drift
// apart. A code the list does not hold leaves both untouched.
bool choose(SwitchCells &cells, const ChoiceList &choices, int code, int SwitchCells::*field,
            QString SwitchCells::*text)
{
    if (!choices.holds(code))
        return false;
    const SwitchCells before = cells;
    cells.*field = code;
    cells.*text = choices.text(code);
    // The whole of the cells is compared, so a text that was out of step with an unchanged code
    // also counts as a change.
    return cells != before;
}

} // namespace

bool SwitchesWorkingCopy::chooseMode(int k, int code)
{
    // k is not checked here or in chooseDelay; it must be 0..15.
    return choose(switches[size_t(k)], SwitchModeChoices(), code, &SwitchCells::mode,
                  &SwitchCells::modeText);
}

bool SwitchesWorkingCopy::chooseDelay(int k, int code)
{
    return choose(switches[size_t(k)], SwitchDelayChoices(), code, &SwitchCells::delay,
                  &SwitchCells::delayText);
}

void DecodeSwitches(const ImageBytes &image, SwitchesWorkingCopy &switches, BindingTables &bindings)
{
    for (int k = 0; k < SwitchCount; ++k) {
        SwitchCells &cells = switches.switches[size_t(k)];
        // The bytes are copied into ByteBits, so decoding reads the image without altering it.
        const ByteBits a(image[firstAddress(k)]);
        const ByteBits b(image[secondAddress(k)]);

        cells.mode = a.bit(ModeBit) ? SwitchModeInverse : SwitchModeDirect;
        cells.modeText = SwitchModeChoices().text(cells.mode);
        cells.delay = b.field(DelayLow, DelayWidth);
        cells.delayText = SwitchDelayChoices().text(cells.delay);

        // Either presence bit makes a pair, shown in the order the panel stored it; two equal
        // indexes are one loop in the table.
        LoopRow &pair = bindings.SwitchAndLoopBindings[size_t(k)];
        // Clears what an earlier decode or edit left, since only the bound loops are set below.
        pair.fill(0);
        if (!a.bit(FirstLoopPresentBit) && !a.bit(SecondLoopPresentBit)) {
            cells.andLoopsText = SwitchNoAndLoopsText();
        } else {
            // Indexes 7 and 2 set entries 7 and 2 of the row and show as "8, 3": the label keeps
            // the stored order, which the table cannot hold.
            const int first = a.field(LoopIndexLow, LoopIndexWidth);
            const int second = b.field(LoopIndexLow, LoopIndexWidth);
            pair[size_t(first)] = 1;
            pair[size_t(second)] = 1;
            cells.andLoopsText = QStringLiteral("%1, %2").arg(first + 1).arg(second + 1);
        }

        const ByteBits high(image[orHighAddress(k)]);
        const ByteBits low(image[orLowAddress(k)]);
        SwitchRow &bound = bindings.SwitchOrSwitchBindings[size_t(k)];
        for (int m = 0; m < SwitchesPerByte; ++m) {
            // Bit 0 of the low byte is ОК01 and bit 0 of the high byte is ОК09. A high byte of
            // 0x80 with a low byte of 0x01 binds ОК16 and ОК01.
            bound[size_t(m)] = low.bit(m) ? 1 : 0;
            bound[size_t(m + SwitchesPerByte)] = high.bit(m) ? 1 : 0;
        }
        // The row must be filled before this call, which builds the label from it.
        RenderSwitchBinding(bindings, k, cells.orSwitchesText);
    }

    // These labels come from LoopOrSwitch in the image, not from the "ИЛИ" words read above. The
    // result of fromTag is dereferenced unchecked, which relies on SwitchOrLoopsTag(k) being a tag
    // it accepts.
    for (int k = 0; k < SwitchCount; ++k)
        RenderLoopBinding(image, bindings, *LoopPickerRow::fromTag(SwitchOrLoopsTag(k)),
                          switches.switches[size_t(k)].orLoopsText);
}

void EncodeSwitches(ImageBytes &image, const SwitchesWorkingCopy &switches,
                    const BindingTables &bindings)
{
    for (int k = 0; k < SwitchCount; ++k) {
        const SwitchCells &cells = switches.switches[size_t(k)];
        // Starts from the bytes already in the image, so bits not set below survive the write.
        ByteBits a(image[firstAddress(k)]);
        ByteBits b(image[secondAddress(k)]);
        // Any code other than SwitchModeDirect is written as inverse.
        a.setBit(ModeBit, cells.mode != SwitchModeDirect);
        // Both presence bits are cleared first and set again only for loops found in the row;
        // otherwise a removed loop would stay marked as present.
        a.setBit(FirstLoopPresentBit, false);
        a.setBit(SecondLoopPresentBit, false);
        b.setField(DelayLow, DelayWidth, cells.delay);

        // The pair in ascending order; an index not written keeps its old bits, so a switch
        // output bound to no loop keeps the indexes it last had.
        const LoopRow &pair = bindings.SwitchAndLoopBindings[size_t(k)];
        int found = 0;
        // The search ends at the second bound loop, as the bytes have room for two indexes;
        // further entries of the row would not be written. Loops 2 and 7 give index 2 in byte A
        // and 7 in byte B. A pair decoded as 7, 2 is therefore written back as 2, 7, so the bytes
        // can change without an edit.
        for (int loop = 0; loop < LoopCount && found < 2; ++loop) {
            if (pair[size_t(loop)] == 0)
                continue;
            // The increment happens after the test, so the first loop found takes the first branch
            // and the second one the other.
            if (found++ == 0) {
                a.setBit(FirstLoopPresentBit, true);
                a.setField(LoopIndexLow, LoopIndexWidth, loop);
            } else {
                a.setBit(SecondLoopPresentBit, true);
                b.setField(LoopIndexLow, LoopIndexWidth, loop);
            }
        }
        image[firstAddress(k)] = a.byte();
        image[secondAddress(k)] = b.byte();

        const SwitchRow &bound = bindings.SwitchOrSwitchBindings[size_t(k)];
        // Unlike bytes A and B, these start from zero: the row supplies all sixteen bits, so there
        // is nothing old to keep.
        ByteBits high(0);
        ByteBits low(0);
        for (int m = 0; m < SwitchesPerByte; ++m) {
            low.setBit(m, bound[size_t(m)] != 0);
            high.setBit(m, bound[size_t(m + SwitchesPerByte)] != 0);
        }
        image[orHighAddress(k)] = high.byte();
        image[orLowAddress(k)] = low.byte();
    }
    // LoopOrSwitch (256..287) is the loop picker's: written when its "ОК" is pressed.
}

const SwitchColumnTable &SwitchColumns()
{
    // Heading 0 belongs to the switch output's title, so a column's caption is at its SwitchColumn
    // value plus one. Mode and Delay carry a list with its code and choose functions; the three
    // binding columns carry a picker tag and a hint instead. A new column needs its place in the
    // enum, the count, the captions and this table.
    const QStringList &headings = SwitchesColumnCaptions();
    static const SwitchColumnTable table{{{
        {.id = SwitchColumn::Mode,
         .caption = headings[1],
         .text = [](const SwitchesWorkingCopy &copy,
                    int k) { return copy.switches[size_t(k)].modeText; },
         .choices = [](int) -> const ChoiceList & { return SwitchModeChoices(); },
         .code = [](const SwitchesWorkingCopy &copy,
                    int k) { return copy.switches[size_t(k)].mode; },
         .choose = [](SwitchesWorkingCopy &copy, int k,
                      int code) { return copy.chooseMode(k, code); }},
        {.id = SwitchColumn::Delay,
         .caption = headings[2],
         .text = [](const SwitchesWorkingCopy &copy,
                    int k) { return copy.switches[size_t(k)].delayText; },
         .choices = [](int) -> const ChoiceList & { return SwitchDelayChoices(); },
         .code = [](const SwitchesWorkingCopy &copy,
                    int k) { return copy.switches[size_t(k)].delay; },
         .choose = [](SwitchesWorkingCopy &copy, int k,
                      int code) { return copy.chooseDelay(k, code); }},
        {.id = SwitchColumn::AndLoops,
         .caption = headings[3],
         .text = [](const SwitchesWorkingCopy &copy,
                    int k) { return copy.switches[size_t(k)].andLoopsText; },
         .tag = &SwitchAndLoopsTag,
         .hint = [](int) { return SwitchAndLoopsHint(); }},
        {.id = SwitchColumn::OrSwitches,
         .caption = headings[4],
         .text = [](const SwitchesWorkingCopy &copy,
                    int k) { return copy.switches[size_t(k)].orSwitchesText; },
         .tag = &SwitchOrSwitchesTag,
         .hint = [](int) { return SwitchOrSwitchesHint(); }},
        {.id = SwitchColumn::OrLoops,
         .caption = headings[5],
         .text = [](const SwitchesWorkingCopy &copy,
                    int k) { return copy.switches[size_t(k)].orLoopsText; },
         .tag = &SwitchOrLoopsTag,
         .hint = [](int) { return SwitchOrLoopsHint(); }},
    }}};
    return table;
}

QList<ShownItem> SwitchesShownItems(const SwitchesWorkingCopy &switches)
{
    QList<ShownItem> items;
    // Items follow k, so an item's place on the page is also its switch output index.
    for (int k = 0; k < SwitchCount; ++k)
        items.append(SwitchColumns().item(SwitchTitle(k), switches, k));
    return items;
}

namespace {

// The words of a switch output's line need its bindings besides the page.
struct SwitchFacts
{
    // The members are references, so a SwitchFacts must not outlive the settings it was built
    // from.
    const SwitchesWorkingCopy &switches;
    const ImageBytes &image;
    const BindingTables &bindings;
};

QString switchListText(const QList<int> &numbers)
{
    QStringList names;
    // The numbers count from 1 while SwitchTitle counts from 0, so number 5 gives the title of
    // ОК05.
    for (const int number : numbers)
        names << TitleInSentence(SwitchTitle(number - 1));
    return names.join(QStringLiteral(", "));
}

// A switch output is tried from everything that turns it on: its "И" pair, its "ИЛИ" loops and
// the switch outputs bound to it by "ИЛИ".
QString switchCheck(const SwitchFacts &facts, int k)
{
    const QString byAnd = QStringLiteral(u" по \"И\"");
    const QString byOr = QStringLiteral(u" по \"ИЛИ\"");
    QStringList sources;
    // Read from the table, so a loop stored twice in the image counts once and the text names a
    // single loop.
    const QList<int> pair = BoundNumbers(facts.bindings.SwitchAndLoopBindings[size_t(k)]);
    // Only a true pair is joined with "и", because both loops are needed together; a single loop
    // is named alone.
    if (pair.size() == 2)
        sources << LoopListText({pair[0]}) + QStringLiteral(u" и ") + LoopListText({pair[1]}) +
                       byAnd;
    else if (!pair.isEmpty())
        sources << LoopListText(pair) + byAnd;
    QList<int> orLoops;
    // A loop's LoopOrSwitch value names one switch output, so a loop turns up in this list for at
    // most one k.
    for (int loop = 0; loop < LoopCount; ++loop)
        if (LoopOrSwitch(facts.image, loop) == k)
            orLoops << loop + 1;
    if (!orLoops.isEmpty())
        sources << LoopListText(orLoops) + byOr;
    const QList<int> orSwitches = BoundNumbers(facts.bindings.SwitchOrSwitchBindings[size_t(k)]);
    if (!orSwitches.isEmpty())
        sources << switchListText(orSwitches) + byOr;
    // With nothing bound there is no source to try, so the text asks for the opposite check: that
    // the output stays off.
    if (sources.isEmpty())
        return QStringLiteral(u"ни ШС, ни ОК не привязаны; проверить, что ключ не срабатывает");
    return QStringLiteral(u"проверить срабатывание от ") + sources.join(QStringLiteral(u", от "));
}

} // namespace

QStringList SwitchesChangeChecks(const SwitchesWorkingCopy &before,
                                 const SwitchesWorkingCopy &after, const ImageBytes &afterImage,
                                 const BindingTables &afterBindings)
{
    using C = SwitchColumn;
    // Each rule pairs columns with the words for them. The first names all five columns, since the
    // sources are worth trying after any change; mode and delay add their new value. The lambdas
    // capture nothing and take their data from the facts, which lets the table be static.
    static const CheckRule<C, SwitchFacts> rules[] = {
        {{C::Mode, C::Delay, C::AndLoops, C::OrSwitches, C::OrLoops}, switchCheck},
        {{C::Mode},
         [](const SwitchFacts &facts, int k) {
             return QStringLiteral(u"режим «%1»").arg(facts.switches.switches[size_t(k)].modeText);
         }},
        {{C::Delay},
         [](const SwitchFacts &facts, int k) {
             return QStringLiteral(u"задержка включения %1 с")
                 .arg(facts.switches.switches[size_t(k)].delayText);
         }},
    };
    QStringList titles;
    for (int k = 0; k < SwitchCount; ++k)
        titles << SwitchTitle(k);
    // The facts hold the state after the change, so the words describe what the panel should now
    // do, not what it did before.
    return CheckLines(SwitchColumns(), titles, before, after,
                      SwitchFacts{after, afterImage, afterBindings}, rules);
}

bool SwitchesTakeCells(SwitchesWorkingCopy &mine, ImageBytes &image, BindingTables &bindings,
                       const SwitchesWorkingCopy &theirs, const ImageBytes &theirImage,
                       const BindingTables &theirBindings, int k, const QList<int> &cells)
{
    if (k < 0 || k >= SwitchCount)
        return false;
    SwitchCells &cellsOfMine = mine.switches[size_t(k)];
    const SwitchCells &from = theirs.switches[size_t(k)];
    // `cells` holds SwitchColumn values as numbers, 0 for Mode to 4 for OrLoops; other numbers
    // match nothing and are ignored.
    const auto has = [&](SwitchColumn column) { return cells.contains(int(column)); };
    // Serves both loop columns; the tag tells which row is meant. The image goes along with the
    // tables because the "ИЛИ" loops are kept there.
    const auto takeLoops = [&](int tag, QString &label, const QString &theirLabel) {
        return TakeLoopBinding(image, bindings, label, theirImage, theirBindings, theirLabel,
                               *LoopPickerRow::fromTag(tag));
    };
    // In each step below the call stands before `|| changed`. The other way round, the first
    // change would short-circuit the rest and the remaining cells would not be taken.
    bool changed = false;
    if (has(SwitchColumn::Mode))
        changed = mine.chooseMode(k, from.mode) || changed;
    if (has(SwitchColumn::Delay))
        changed = mine.chooseDelay(k, from.delay) || changed;
    if (has(SwitchColumn::AndLoops))
        changed =
            takeLoops(SwitchAndLoopsTag(k), cellsOfMine.andLoopsText, from.andLoopsText) || changed;
    // Our own-item flag stays as it is, so the row can still differ from theirs after this step.
    if (has(SwitchColumn::OrSwitches))
        changed =
            TakeSwitchBinding(bindings, cellsOfMine.orSwitchesText, theirBindings, k) || changed;
    if (has(SwitchColumn::OrLoops))
        changed =
            takeLoops(SwitchOrLoopsTag(k), cellsOfMine.orLoopsText, from.orLoopsText) || changed;
    return changed;
}

} // namespace kliro
