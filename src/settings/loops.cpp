/*
 * Keeps the loops as list codes with matching label texts between reading the image and writing it
 * back. DecodeLoops and chooseMode both go through showMode, so the rule that only a guarded loop
 * has delays is kept in one place. EncodeLoops reads the codes, not the texts, and merges them
 * into the bytes already in the image, so bits that belong to others survive. LoopColumns wraps
 * the cells in a table from which the shown items and the check lines are built. A mode has to be
 * set before its delays, because a delay is refused while the loop is not guarded.
 */
#include "loops.h"

#include "untFunc.h"

#include <QLocale>

namespace kliro {

namespace {

// Loop mode byte: bit 0 = switched on, bit 1 always written 0, bits 2..5 belong to the
// relays, bits 7 and 6 the type of a switched-on loop.
constexpr int LoopOnBit = 0;
constexpr int LoopClearedBit = 1;
constexpr int LoopTypeHighBit = 7;
constexpr int LoopTypeLowBit = 6;

// One row serves both directions: the decoder looks up the mode by its bits, the encoder the bits
// by the mode. The four rows cover every combination of the two bits, so a switched-on loop always
// finds one. LoopModeOff has no row.
struct LoopType
{
    int mode;
    bool high; // bit 7
    bool low;  // bit 6
};
// (1, 1) is no mode of the list; it is kept as it was read.
constexpr std::array<LoopType, 4> LoopTypes = {{{LoopModeFire1, true, false},
                                                {LoopModeFire2, false, true},
                                                {LoopModeGuarded, false, false},
                                                {LoopModeUnknown, true, true}}};

// Loop delay byte: entry code in bits 3..5, exit code in bits 0..2, bits 6..7 not ours.
constexpr int EntryDelayLow = 3;
constexpr int ExitDelayLow = 0;
constexpr int DelayWidth = 3;

// The position in the list is the delay code, so code 0 reads "0", code 1 "30" and code 7 "210".
QStringList delayChoices()
{
    QStringList choices;
    for (int code = 0; code < LoopDelayCodes; ++code)
        choices << QString::number(30 * code);
    return choices;
}

} // namespace

QString LoopsTabCaption()
{
    return QStringLiteral(u"Шлейфы");
}

QString LoopModeUnknownText()
{
    return QStringLiteral(u"Неизвестный");
}

// The order of the texts must match LoopModeOff to LoopModeGuarded, 0 to 3, because the mode code
// selects the entry.
const ChoiceList &LoopModeChoices()
{
    static const ChoiceList list{{QStringLiteral(u"Выключен"), QStringLiteral(u"Пожарный 1"),
                                  QStringLiteral(u"Пожарный 2"), QStringLiteral(u"Охранный")},
                                 QStringLiteral(u"Режим работы ШС")};
    return list;
}

const ChoiceList &LoopEntryDelayChoices()
{
    static const ChoiceList list{delayChoices(),
                                 QStringLiteral(u"Время задержки по входу охранных ШС")};
    return list;
}

const ChoiceList &LoopExitDelayChoices()
{
    static const ChoiceList list{delayChoices(),
                                 QStringLiteral(u"Время задержки по выходу охранных ШС")};
    return list;
}

QString LoopName(int loop)
{
    // The index is zero-based and the name one-based, padded to two digits: 0 gives "ШС01:", 31
    // gives "ШС32:".
    return QStringLiteral(u"ШС%1:").arg(loop + 1, 2, 10, QLatin1Char('0'));
}

QString LoopNameHint(int loop)
{
    return loop < LoopsPerColumn ? QString()
                                 : QStringLiteral(u"Щелкните для сброса или нормирования");
}

QString LoopNormHint()
{
    return QStringLiteral(u"Норма ШС. Для обновления данных нажмите кнопку \"Обновить\"");
}

QString LoopSeparatorText()
{
    return QStringLiteral("/");
}

// LoopColumns picks its headings from this list by position, so a caption inserted or moved here
// shifts the columns' titles.
const QStringList &LoopsColumnCaptions()
{
    static const QStringList captions = {
        QStringLiteral(u"Шлейфы:"), QStringLiteral(u"Режим работы:"),
        QStringLiteral(u"Задержки - вход/выход:"), QStringLiteral(u"Норма, mA:")};
    return captions;
}

LoopsWorkingCopy::LoopsWorkingCopy()
{
    for (int loop = 0; loop < LoopCount; ++loop) {
        // Going through showMode fills the texts too and leaves the delays disabled, as the
        // start-up mode is not guarded; the zero delays passed are not used.
        showMode(loop, LoopModeFire1, 0, 0);
        loops[loop].normText = QStringLiteral("0");
    }
}

void LoopsWorkingCopy::showMode(int loop, int mode, int entryDelay, int exitDelay)
{
    LoopCells &cells = loops[loop];
    cells.mode = mode;
    // LoopModeUnknown is -1 and has no entry in the list, so its text must come from elsewhere.
    cells.modeText = mode == LoopModeUnknown ? LoopModeUnknownText() : LoopModeChoices().text(mode);
    cells.delaysEnabled = mode == LoopModeGuarded;
    // Codes and texts of the delays are set together only for a guarded loop. Otherwise the old
    // codes stay behind the placeholder text, and the encoder does not read them.
    if (cells.delaysEnabled) {
        cells.entryDelay = entryDelay;
        cells.exitDelay = exitDelay;
        cells.entryText = LoopEntryDelayChoices().text(entryDelay);
        cells.exitText = LoopExitDelayChoices().text(exitDelay);
    } else {
        cells.entryText = NotApplicableText();
        cells.exitText = NotApplicableText();
    }
}

// Returns false both for a code outside the list and for a choice that leaves the cells equal, so
// a true result means the loop really differs.
bool LoopsWorkingCopy::chooseMode(int loop, int code)
{
    if (!LoopModeChoices().holds(code))
        return false;
    const LoopCells before = loops[loop];
    // A loop that was guarded already keeps its delays: opening its list and choosing the
    // same mode again must not lose what the technician set.
    if (code == LoopModeGuarded && before.mode == LoopModeGuarded)
        return false;
    // The zeros matter only when the loop becomes guarded, which then starts with both delays at
    // "0"; for other modes showMode ignores them.
    showMode(loop, code, 0, 0);
    return loops[loop] != before;
}

// The member pointers name the code and the text to set, so both delays share one check and one
// comparison. They must name the same delay, or label and code would part.
bool LoopsWorkingCopy::chooseDelay(int loop, int code, int LoopCells::*delay,
                                   QString LoopCells::*text, const ChoiceList &choices)
{
    LoopCells &cells = loops[loop];
    if (!cells.delaysEnabled || !choices.holds(code))
        return false;
    const LoopCells before = cells;
    cells.*delay = code;
    cells.*text = choices.text(code);
    return cells != before;
}

bool LoopsWorkingCopy::chooseEntryDelay(int loop, int code)
{
    return chooseDelay(loop, code, &LoopCells::entryDelay, &LoopCells::entryText,
                       LoopEntryDelayChoices());
}

bool LoopsWorkingCopy::chooseExitDelay(int loop, int code)
{
    return chooseDelay(loop, code, &LoopCells::exitDelay, &LoopCells::exitText,
                       LoopExitDelayChoices());
}

void DecodeLoops(const ImageBytes &image, LoopsWorkingCopy &loops)
{
    for (int loop = 0; loop < LoopCount; ++loop) {
        const ByteBits mode(image[LoopModesAddress + loop]);
        const ByteBits delays(image[LoopDelaysAddress + loop]);
        // A loop whose on bit is clear stays at this value whatever its type bits hold. With the
        // bit set, 0x81 decodes to LoopModeFire1, 0x41 to LoopModeFire2, 0x01 to LoopModeGuarded
        // and 0xC1 to LoopModeUnknown.
        int code = LoopModeOff;
        if (mode.bit(LoopOnBit)) {
            for (const LoopType &type : LoopTypes)
                if (type.high == mode.bit(LoopTypeHighBit) && type.low == mode.bit(LoopTypeLowBit))
                    code = type.mode;
        }
        // A delay byte of 0x0A holds entry code 1 and exit code 2, shown as 30 and 60 if the loop
        // is guarded; for any other mode showMode drops both codes.
        loops.showMode(loop, code, delays.field(EntryDelayLow, DelayWidth),
                       delays.field(ExitDelayLow, DelayWidth));
        loops.loops[loop].normText = LoopNormText(image[LoopNormsAddress + loop]);
    }
}

void EncodeLoops(ImageBytes &image, const LoopsWorkingCopy &loops)
{
    for (int loop = 0; loop < LoopCount; ++loop) {
        const LoopCells &cells = loops.loops[loop];
        // Starts from the byte in the image so that the relay bits 2..5 pass through: a guarded
        // loop read as 0x3D and changed to LoopModeFire1 is written as 0xBD.
        ByteBits mode(image[LoopModesAddress + loop]);
        mode.setBit(LoopClearedBit, false);
        mode.setBit(LoopOnBit, cells.mode != LoopModeOff);
        // A switched-off loop matches no row, so its type bits stay as they were in the image.
        for (const LoopType &type : LoopTypes) {
            if (type.mode == cells.mode) {
                mode.setBit(LoopTypeHighBit, type.high);
                mode.setBit(LoopTypeLowBit, type.low);
            }
        }
        image[LoopModesAddress + loop] = mode.byte();

        // Only a guarded loop's delays mean anything; any other loop's byte stays as read.
        if (cells.mode == LoopModeGuarded) {
            // Bits 6..7 are carried over from the image: entry code 1 and exit code 2 over 0xC0
            // give 0xCA.
            ByteBits delays(image[LoopDelaysAddress + loop]);
            delays.setField(EntryDelayLow, DelayWidth, cells.entryDelay);
            delays.setField(ExitDelayLow, DelayWidth, cells.exitDelay);
            image[LoopDelaysAddress + loop] = delays.byte();
        }
    }
}

QString LoopNormText(quint8 value)
{
    // v * 125 / 1024 is exact in a double and has at most 12 significant digits, so "%g" with
    // 15 gives its exact shortest form. Digits stay ASCII whatever the locale; only the
    // separator is the user's.
    QString text = QString::number(value * 125.0 / 1024.0, 'g', 15);
    text.replace(u'.', QLocale().decimalPoint());
    // The separator counts among the 7 characters: 255 gives 31.1279296875, cut to "31.1279", and
    // 1 gives 0.1220703125, cut to "0.12207".
    return text.left(7);
}

namespace {

bool delaysEnabled(const LoopsWorkingCopy &copy, int loop)
{
    return copy.loops[loop].delaysEnabled;
}

} // namespace

// Built once, on the first call, with its rows in the order of LoopColumn. The choose functions go
// through the working copy's own rules, so an edit by way of the table is checked like any other.
// The norm has no choices, code or choose function, as it is only shown.
const LoopColumnTable &LoopColumns()
{
    const QStringList &headings = LoopsColumnCaptions();
    static const LoopColumnTable table{{{
        {.id = LoopColumn::Mode,
         .caption = headings[1],
         .text = [](const LoopsWorkingCopy &copy, int loop) { return copy.loops[loop].modeText; },
         .choices = [](int) -> const ChoiceList & { return LoopModeChoices(); },
         .code = [](const LoopsWorkingCopy &copy, int loop) { return copy.loops[loop].mode; },
         .choose = [](LoopsWorkingCopy &copy, int loop,
                      int code) { return copy.chooseMode(loop, code); }},
        {.id = LoopColumn::EntryDelay,
         .caption = headings[2],
         .text = [](const LoopsWorkingCopy &copy, int loop) { return copy.loops[loop].entryText; },
         .choices = [](int) -> const ChoiceList & { return LoopEntryDelayChoices(); },
         .code = [](const LoopsWorkingCopy &copy, int loop) { return copy.loops[loop].entryDelay; },
         .choose = [](LoopsWorkingCopy &copy, int loop,
                      int code) { return copy.chooseEntryDelay(loop, code); },
         .enabled = &delaysEnabled},
        {.id = LoopColumn::ExitDelay,
         .caption = headings[2],
         .text = [](const LoopsWorkingCopy &copy, int loop) { return copy.loops[loop].exitText; },
         .choices = [](int) -> const ChoiceList & { return LoopExitDelayChoices(); },
         .code = [](const LoopsWorkingCopy &copy, int loop) { return copy.loops[loop].exitDelay; },
         .choose = [](LoopsWorkingCopy &copy, int loop,
                      int code) { return copy.chooseExitDelay(loop, code); },
         .enabled = &delaysEnabled},
        {.id = LoopColumn::Norm,
         .caption = headings[3],
         .text = [](const LoopsWorkingCopy &copy, int loop) { return copy.loops[loop].normText; },
         .hint = [](int) { return LoopNormHint(); }},
    }}};
    return table;
}

QList<ShownItem> LoopsShownItems(const LoopsWorkingCopy &loops)
{
    QList<ShownItem> items;
    for (int loop = 0; loop < LoopCount; ++loop)
        items.append(LoopColumns().item(LoopName(loop), loops, loop));
    return items;
}

// Finds each run of consecutive numbers and shortens it if it has at least three: 1, 2, 3, 7, 8
// gives "ШС01–ШС03, ШС07, ШС08". The numbers must come in ascending order, since a run grows only
// while the next number is exactly one higher.
QString LoopListText(const QList<int> &numbers)
{
    const auto name = [](int number) { return TitleInSentence(LoopName(number - 1)); };
    QStringList runs;
    for (qsizetype i = 0; i < numbers.size();) {
        qsizetype j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1)
            ++j;
        // j is the last index of the run, so a difference of 2 means three loops; shorter runs are
        // named one by one.
        if (j - i >= 2) {
            runs << name(numbers[i]) + u'–' + name(numbers[j]);
        } else {
            for (qsizetype k = i; k <= j; ++k)
                runs << name(numbers[k]);
        }
        i = j + 1;
    }
    return runs.join(QStringLiteral(", "));
}

namespace {

// A loop is tried the way its mode works; a guarded one's delays are what the technician times.
QString loopCheck(const LoopsWorkingCopy &after, int loop)
{
    const LoopCells &cells = after.loops[size_t(loop)];
    switch (cells.mode) {
    case LoopModeOff:
        return QStringLiteral(u"выключен; проверить, что прибор не выдаёт по нему извещений");
    case LoopModeGuarded:
        return QStringLiteral(u"проверить срабатывание; задержки вход/выход %1/%2 с")
            .arg(cells.entryText, cells.exitText);
    case LoopModeUnknown:
        return QStringLiteral(u"режим «%1»; проверить срабатывание").arg(cells.modeText);
    default:
        return QStringLiteral(u"проверить срабатывание; режим «%1»").arg(cells.modeText);
    }
}

} // namespace

QStringList LoopsChangeChecks(const LoopsWorkingCopy &before, const LoopsWorkingCopy &after)
{
    // Mode and both delays share one rule because loopCheck words them together, so a loop that
    // changed in several of them needs one line, not three.
    static const CheckRule<LoopColumn, LoopsWorkingCopy> rules[] = {
        {{LoopColumn::Mode, LoopColumn::EntryDelay, LoopColumn::ExitDelay}, loopCheck},
    };
    QStringList titles;
    // Titles are added in loop order, so that a title's position is the index of its loop.
    for (int loop = 0; loop < LoopCount; ++loop)
        titles << LoopName(loop);
    return CheckLines(LoopColumns(), titles, before, after, after, rules);
}

bool LoopsTakableCell(int cell)
{
    return cell != int(LoopColumn::Norm);
}

bool LoopsTakeCells(LoopsWorkingCopy &mine, const LoopsWorkingCopy &theirs, int loop,
                    const QList<int> &cells)
{
    if (loop < 0 || loop >= LoopCount)
        return false;
    const LoopCells &from = theirs.loops[size_t(loop)];
    const auto has = [&](LoopColumn column) { return cells.contains(int(column)); };
    bool changed = false;
    // The call stands before || changed, so an earlier change never short-circuits it. Their
    // LoopModeUnknown is not in the list, so chooseMode refuses it and our mode stays.
    if (has(LoopColumn::Mode))
        changed = mine.chooseMode(loop, from.mode) || changed;
    // Their delays count only if their loop is guarded. With ours at LoopModeFire1 and theirs
    // guarded with codes 2 and 3, taking all the cells first resets ours to 0 and 0, then sets 2
    // and 3. If the mode is not taken and ours is not guarded, chooseDelay refuses both.
    if (from.delaysEnabled) {
        if (has(LoopColumn::EntryDelay))
            changed = mine.chooseEntryDelay(loop, from.entryDelay) || changed;
        if (has(LoopColumn::ExitDelay))
            changed = mine.chooseExitDelay(loop, from.exitDelay) || changed;
    }
    return changed;
}

} // namespace kliro
