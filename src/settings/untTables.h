// What every page shares: the size and regions of the settings memory, its start-up
// contents, the choice-list type of the editable cells, and the texts the core reports.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <type_traits>

namespace kliro {

// The panel's settings memory as the configurator keeps it: bytes 0..333 are settings,
// 334 is their checksum, 335 travels with the last block of a read, 336 is never used.
inline constexpr int ImageSize = 337;
inline constexpr int ChecksumAddress = 334;
inline constexpr int LastSettingsAddress = 333;

using ImageBytes = std::array<quint8, ImageSize>;

// Boundaries that cut bytes 0..333 into the 14 regions a settings file writes one per line.
inline constexpr std::array<int, 15> ImageRegions = {0,   32,  64,  96,  104, 136, 148, 152,
                                                     184, 192, 256, 288, 320, 328, 334};
inline constexpr int RegionCount = int(ImageRegions.size()) - 1;

inline constexpr int RegionFirst(int region)
{
    return ImageRegions[region];
}
inline constexpr int RegionLast(int region)
{
    return ImageRegions[region + 1] - 1;
}

// Start-up contents of bytes 328..332; no page shows them.
inline constexpr int DefaultsAddress = 328;
inline constexpr std::array<quint8, 5> StartupDefaults = {10, 40, 183, 10, 180};

inline constexpr int LoopCount = 32;
inline constexpr int SwitchCount = 16;

// A run of image addresses, both ends included.
struct AddressRange
{
    int first = 0;
    int last = -1;

    bool contains(int address) const { return address >= first && address <= last; }
    bool operator==(const AddressRange &) const = default;
};

// The fixed choices of an editable cell. The index of a choice is the code the image stores;
// the cell shows the choice's text.
struct ChoiceList
{
    QStringList choices;
    QString hint; // of the cell

    QString text(int code) const
    {
        return code >= 0 && code < choices.size() ? choices[code] : QString();
    }
    bool holds(int code) const { return code >= 0 && code < choices.size(); }
};

// One item of a page (a loop, an output...) in words: its title, then what its cells show,
// left to right. kliro-tool prints these; they never carry a position on the screen.
struct ShownItem
{
    QString title;
    QStringList cells;
    // The caption over each cell, as the page heads its column; empty where the title is the
    // only caption (a row of one value). Cells under one caption belong together ("60", "150"
    // under "Задержки - вход/выход:").
    QStringList captions;
};

// A column of some page's items in words, by the page's own id (LoopColumn::Mode, ...). The
// value of a page's column id is the place of its cell in each item, left to right, so a cell
// found by its place (a difference, a mark) is named by its column again.
class ColumnId
{
public:
    template <typename Column>
    requires std::is_enum_v<Column>
    constexpr ColumnId(Column column) : place(int(column)) {}
    static constexpr ColumnId atCell(int cell) { return ColumnId(cell); }

    constexpr int cell() const { return place; }
    template <typename Column> constexpr Column as() const { return Column(place); }

private:
    constexpr explicit ColumnId(int cell) : place(cell) {}
    int place = 0;
};

// The view's choices, which are no settings: how the items in words show what a page holds.
struct ShownOptions
{
    bool passwordsShown = false; // "Показать" / "Скрыть"
};

// One column of a page: its id, the caption over it (as ShownItem::captions) and how its cell's
// text is taken from the page's working copy for item `item`; then what the page's cell needs
// to edit it. A cell chosen from a list has `choices`, the `code` it stands on and the rule for
// a choice (`choose`: whether the item changed; a code outside the list changes nothing). A
// cell edited in an editor of its own has the `tag` the editor knows it by (a PickerTag, a
// phone cell's number). A cell with neither only shows its text.
template <typename Column, typename Copy> struct PageColumn
{
    Column id;
    QString caption;
    QString (*text)(const Copy &copy, int item) = nullptr;

    const ChoiceList &(*choices)(int item) = nullptr;
    int (*code)(const Copy &copy, int item) = nullptr;
    bool (*choose)(Copy &copy, int item, int code) = nullptr;
    int (*tag)(int item) = nullptr;
    // The hint of a cell that is no list (a list's hint is its choices').
    QString (*hint)(int item) = nullptr;
    // Whether the item's cell reacts to the technician now; none: always.
    bool (*enabled)(const Copy &copy, int item) = nullptr;
    // Whether the item has the cell at all; none: every item has it. Where it has not, the
    // cell shows its text, disabled, for good.
    bool (*applies)(int item) = nullptr;
    // What the cell shows instead of its text while the view hides passwords; none: the text
    // always shows.
    QString (*masked)() = nullptr;

    // The text as the view shows it.
    QString shown(const Copy &copy, int item, const ShownOptions &options) const
    {
        return masked && !options.passwordsShown ? masked() : text(copy, item);
    }

    bool chosen() const { return choices != nullptr; }
    bool editedInDialog() const { return tag != nullptr; }
    bool appliesTo(int item) const { return !applies || applies(item); }
    bool enabledFor(const Copy &copy, int item) const { return !enabled || enabled(copy, item); }
    QString hintFor(int item) const { return hint ? hint(item) : QString(); }
};

// The columns of a page's items, left to right: the one table the core's items in words and
// the page widget's rows are both built from. The column with id `c` stands at place int(c).
template <typename Column, typename Copy, std::size_t Count> struct ColumnTable
{
    std::array<PageColumn<Column, Copy>, Count> columns;

    static constexpr int size() { return int(Count); }
    const PageColumn<Column, Copy> &operator[](Column id) const { return columns[std::size_t(id)]; }
    auto begin() const { return columns.begin(); }
    auto end() const { return columns.end(); }

    // Whether every column stands at the place its id names.
    bool inIdOrder() const
    {
        for (std::size_t place = 0; place < Count; ++place)
            if (std::size_t(columns[place].id) != place)
                return false;
        return true;
    }

    // The item at `place` (top to bottom) in words: its title, then each column's text as the
    // view shows it, and caption.
    ShownItem item(const QString &title, const Copy &copy, int place,
                   const ShownOptions &options = {}) const
    {
        ShownItem shown{title, {}, {}};
        for (const PageColumn<Column, Copy> &column : columns) {
            shown.cells << column.shown(copy, place, options);
            shown.captions << column.caption;
        }
        return shown;
    }
};

// What to check on the panel after an item of a page has changed, as one rule of the page's
// table: the columns whose change calls for it, and its words, phrased from the settings after
// the change (`After`: the page's working copy, or that with the binding tables or the image
// where the words need them). An empty text says nothing.
template <typename Column, typename After> struct CheckRule
{
    QList<Column> columns;
    QString (*text)(const After &after, int item) = nullptr;
};

// A title without its closing colon, to stand before the words of a line: "ШС09", "Реле 1".
QString TitleInSentence(const QString &title);

// A page's check lines: one for each item whose cells under some rule's columns differ between
// `before` and `after` (their texts, passwords in the open), "title: " and the words of every rule
// whose columns changed, in the table's order, joined by "; ". Items top to bottom, titled by
// `titles`.
template <typename Column, typename Copy, std::size_t Count, typename After>
QStringList CheckLines(const ColumnTable<Column, Copy, Count> &table, const QStringList &titles,
                       const Copy &before, const Copy &after, const After &facts,
                       std::type_identity_t<std::span<const CheckRule<Column, After>>> rules)
{
    QStringList lines;
    for (int item = 0; item < int(titles.size()); ++item) {
        QStringList words;
        for (const CheckRule<Column, After> &rule : rules) {
            const bool changed =
                std::any_of(rule.columns.begin(), rule.columns.end(), [&](Column column) {
                    return table[column].text(before, item) != table[column].text(after, item);
                });
            const QString text = changed ? rule.text(facts, item) : QString();
            if (!text.isEmpty())
                words << text;
        }
        if (!words.isEmpty())
            lines << TitleInSentence(titles[item]) + QStringLiteral(": ") +
                         words.join(QStringLiteral("; "));
    }
    return lines;
}

// What a cell that does not apply shows, disabled.
QString NotApplicableText(); // "---"

// Where the program keeps its own settings (QSettings): the organisation and the program's name.
inline constexpr auto ProgramSettingsOrganisation = u"KLIRO";
inline constexpr auto ProgramSettingsName = u"kliro-configurator";

// Texts the core hands to the error sink.
QString ChecksumMismatchText();                  // "Несоответствие чек-суммы"
QString FileCorruptText();                       // "Файл испорчен!"
QString InvalidIntegerText(const QString &text); // "'%s' is not a valid integer value"

} // namespace kliro
