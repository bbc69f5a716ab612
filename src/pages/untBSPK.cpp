/*
 * Lays out the communicator settings and the phone entries, and passes the technician's edits to
 * the shared working copy. The page keeps no settings of its own: an edit goes into the copy,
 * refresh() draws the copy again, and modified() follows only if the copy reports a change. A
 * setting's choice arrives directly from its cell. A phone field takes a longer way: a click emits
 * editRequested, and the result returns through editAccepted and editEnded, matched to its cell by
 * the tag.
 */
#include "untBSPK.h"

#include "choiceCell.h"
#include "dialogCell.h"
#include "shapes.h"

#include <QLabel>
#include <QSignalBlocker>

namespace kliro {

namespace {

namespace Layout {
constexpr int CaptionLeft = 8;
// By CommunicatorRow: the value label, then the list that opens over it.
constexpr std::array<CellPlace, CommunicatorRowCount> Settings = {{
    {82, 55, 80, 57},
    {82, 63, 80, 73},
    {82, 80, 80, 105},
    {82, 80, 80, 105},
}};
// How many entries an open list shows, by CommunicatorRow.
constexpr std::array<int, CommunicatorRowCount> VisibleItems = {10, 20, 8, 8};

constexpr QRect DividingLine{2, 160, 768, 2};

// Two groups of four bands: the settings rows, then the phone section's heading and rows.
// Each group starts on the button face.
constexpr std::array<int, 2> BandGroupRows = {0, 5};
// With first rows 0 and 5, the bands cover rows 0 to 3 and 5 to 8, leaving row 4 without one.
constexpr int BandsPerGroup = 4;

constexpr int HeadingTop = 176;
constexpr std::array<int, PhoneEntryCount> HeadingLefts = {180, 300};
constexpr int FirstPhoneRow = 6; // the number field's row
// The phone cells' column of each entry.
constexpr ColumnPlaces<PhoneColumn, CellPlace, PhoneEntryCount> PhoneCells{{{
    {PhoneColumn::FirstEntry, {158, 90}},
    {PhoneColumn::SecondEntry, {278, 90}},
}}};
// A column listed out of id order stops the build here.
static_assert(PhoneCells.inIdOrder());
} // namespace Layout

} // namespace

BSPKPage::BSPKPage(SharedData &data, QWidget *parent) : PageWidget(parent), data(data)
{
    for (const int firstRow : Layout::BandGroupRows) {
        for (int n = 0; n < Layout::BandsPerGroup; ++n) {
            const int top = PageRows::baseLine(firstRow + n) + PageRows::BandTopOffset;
            // The colour follows n, which restarts in each group: rows 0, 2, 5 and 7 get the
            // button face, rows 1, 3, 6 and 8 silver. The parity of the row itself would start the
            // second group on silver.
            new Band(QRect(PageRows::BandLeft, top, PageRows::BandWidth, PageRows::BandHeight),
                     n % 2 == 0 ? Colors::buttonFace : Colors::silver, this);
        }
    }

    for (int r = 0; r < CommunicatorRowCount; ++r) {
        const auto row = CommunicatorRow(r);
        lblBSPKCaption[r] = AddCaption(this, CommunicatorRowCaption(row), Layout::CaptionLeft,
                                       PageRows::labelTop(r));
        auto *cell = new ChoiceCell(CommunicatorChoices(row), Layout::Settings[r], r, 0, r, this);
        cell->list->setMaxVisibleItems(Layout::VisibleItems[r]);
        // The signal brings only the code, so the row is captured with it, by value because the
        // loop's variable is gone when the signal comes.
        connect(cell, &ChoiceCell::chosen, this,
                [this, row](int code) { cbxBSPKCloseUp(row, code); });
        cellBSPK[r] = cell;
        shown.set(r, CommunicatorColumn::Value, cell->label);
    }

    Bevel2 = new Bevel(Bevel::Shape::BottomLine, Layout::DividingLine, this);

    for (int entry = 0; entry < PhoneEntryCount; ++entry)
        lblPhoneHeading[entry] = AddCaption(this, PhoneColumnHeading(entry),
                                            Layout::HeadingLefts[entry], Layout::HeadingTop);
    for (int field = 0; field < PhoneFieldCount; ++field)
        lblPhoneCaption[field] = AddCaption(this, PhoneFieldCaption(field), Layout::CaptionLeft,
                                            PageRows::labelTop(Layout::FirstPhoneRow + field));
    // Created column by column, one column an entry, so Tab goes down one entry's fields, then
    // the next entry's.
    for (const auto &column : PhoneColumns()) {
        // The column's id doubles as the index into cellPhone and has to stay below
        // PhoneEntryCount.
        const int entry = int(column.id);
        const CellPlace &place = Layout::PhoneCells[column.id];
        for (int field = 0; field < PhoneFieldCount; ++field) {
            auto *cell = new DialogCell(PhoneCellTag(entry, field), PhoneFieldHint(field), this);
            cell->setAlignment(Qt::AlignCenter);
            cell->setFixedWidth(place.labelWidth);
            cell->move(place.labelLeft, PageRows::labelTop(Layout::FirstPhoneRow + field));
            connect(cell, &DialogCell::opened, this, &BSPKPage::PhoneCellClick);
            cellPhone[entry][field] = cell;
            // Phone fields are numbered on from the settings rows, so field 1 is item
            // CommunicatorRowCount + 1. This is not the row on the screen, which is 7 for that
            // field, counted from FirstPhoneRow.
            shown.set(CommunicatorRowCount + field, column.id, cell);
        }
    }
}

// Checks the tag before splitting it into array indexes; a tag that names no phone cell gives
// null, which callers have to test.
DialogCell *BSPKPage::phoneCell(int tag) const
{
    return IsPhoneCellTag(tag) ? cellPhone[PhoneEntryOfTag(tag)][PhoneFieldOfTag(tag)] : nullptr;
}

QWidget *BSPKPage::shownCell(int item, ColumnId column) const
{
    return shown.at(item, column);
}

void BSPKPage::refresh()
{
    // Silences signals of the page itself, not those of its cells, and only until this method
    // returns.
    const QSignalBlocker blocker(this);
    const CommunicatorWorkingCopy &page = data.copies.communicator;
    for (int r = 0; r < CommunicatorRowCount; ++r) {
        // Each setting carries its own enabled state, whereas the phone headings, captions and
        // cells all follow the single phonesEnabled flag.
        const CommunicatorCell &cell = page.rows[r];
        cellBSPK[r]->render(cell.code, cell.text, cell.enabled);
        lblBSPKCaption[r]->setEnabled(cell.enabled);
    }
    for (QLabel *label : lblPhoneHeading)
        label->setEnabled(page.phonesEnabled);
    for (QLabel *label : lblPhoneCaption)
        label->setEnabled(page.phonesEnabled);
    for (int entry = 0; entry < PhoneEntryCount; ++entry)
        for (int field = 0; field < PhoneFieldCount; ++field)
            cellPhone[entry][field]->render(page.phoneText(entry, field), page.phonesEnabled);
}

void BSPKPage::cbxBSPKCloseUp(CommunicatorRow row, int code)
{
    // The modem's close-up applies the modem choice to the dial type and the phone section.
    const bool changed = data.copies.communicator.choose(row, code);
    // Runs even when nothing changed, so the cell shows what the copy holds rather than what was
    // picked. It comes before the signal, so listeners find the page up to date, and its signal
    // blocker is gone by the time modified() is emitted.
    refresh();
    if (changed)
        emit modified();
}

void BSPKPage::PhoneCellClick(int tag)
{
    DialogCell *cell = phoneCell(tag);
    // The flag is read from the working copy, not from the cell, so no editor is requested while
    // the phone section is off, whatever the cell shows.
    if (!cell || !data.copies.communicator.phonesEnabled)
        return;
    const int entry = PhoneEntryOfTag(tag);
    const int field = PhoneFieldOfTag(tag);
    // The number editor edits the cell named by `tag`, within the length the entry has left.
    emit editRequested({.editor = CellEditor::NumberEditor,
                        .tag = tag,
                        .text = data.copies.communicator.phoneText(entry, field),
                        .limit = data.copies.communicator.phoneFieldLimit(entry, field),
                        .place = cell->mapToGlobal(QPoint(0, 0))});
}

// The last argument is ignored: this editor only hands over text, and phoneEdited learns from the
// working copy whether that changed anything.
void BSPKPage::editAccepted(CellEditor editor, int tag, const QString &text, bool)
{
    if (editor == CellEditor::NumberEditor)
        phoneEdited(tag, text);
}

void BSPKPage::editEnded(CellEditor editor, int tag)
{
    if (editor == CellEditor::NumberEditor)
        phoneEditEnded(tag);
}

// Brings the keyboard back to the cell that was edited, whether the text was accepted or not. The
// window is activated first, since a widget receives key presses only while its window is active.
void BSPKPage::phoneEditEnded(int tag)
{
    if (DialogCell *cell = phoneCell(tag)) {
        window()->activateWindow();
        cell->setFocus(Qt::OtherFocusReason);
    }
}

void BSPKPage::phoneEdited(int tag, const QString &text)
{
    if (!IsPhoneCellTag(tag))
        return;
    const bool changed =
        data.copies.communicator.choosePhoneField(PhoneEntryOfTag(tag), PhoneFieldOfTag(tag), text);
    // Draws every cell again, not just the edited one, so the page shows the text as the copy
    // holds it, even if the edit changed nothing.
    refresh();
    if (changed)
        emit modified();
}

} // namespace kliro
