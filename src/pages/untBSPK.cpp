#include "untBSPK.h"

#include "shapes.h"

#include <QLabel>
#include <QSignalBlocker>

namespace kliro {

namespace {

namespace Layout {
constexpr int CaptionLeft = 8;
// The settings rows' one column; its place differs by row.
constexpr ColumnPlaces<CommunicatorColumn, CellPlace, 1> SettingsColumn{{{
    {CommunicatorColumn::Value, u"Value", {}},
}}};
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
    {PhoneColumn::FirstEntry, u"Phone1", {158, 90}},
    {PhoneColumn::SecondEntry, u"Phone2", {278, 90}},
}}};
// A column listed out of id order stops the build here.
static_assert(PhoneCells.inIdOrder());
} // namespace Layout

} // namespace

BSPKPage::BSPKPage(SharedData &data, QWidget *parent)
    : PageWidget(parent), data(data),
      settings(this, QStringLiteral("BSPK"), CommunicatorColumns(), Layout::SettingsColumn,
               data.copies.communicator, CommunicatorRowCount,
               [](int row) { return CommunicatorRowCaption(CommunicatorRow(row)); }),
      phones(this, QStringLiteral("BSPK"), PhoneColumns(), Layout::PhoneCells,
             data.copies.communicator, PhoneFieldCount, &PhoneFieldCaption)
{
    for (const int firstRow : Layout::BandGroupRows) {
        for (int n = 0; n < Layout::BandsPerGroup; ++n) {
            const int top = PageRows::baseLine(firstRow + n) + PageRows::BandTopOffset;
            new Band(QRect(PageRows::BandLeft, top, PageRows::BandWidth, PageRows::BandHeight),
                     n % 2 == 0 ? Colors::buttonFace : Colors::silver, this);
        }
    }

    // The modem's close-up applies the modem choice to the dial type and the phone section.
    settings.shownAgain = [this](int) { refresh(); };
    for (int r = 0; r < CommunicatorRowCount; ++r) {
        const auto row = CommunicatorRow(r);
        rowCaptions[r] = AddCaption(this, CommunicatorRowCaption(row), Layout::CaptionLeft,
                                    PageRows::labelTop(r));
        rowCaptions[r]->setObjectName(CellName(u"lbl", u"BSPK", u"Caption", r));
        settings.build(CommunicatorColumn::Value, r, r, 0, Layout::Settings[r]);
        settings.choice(r, CommunicatorColumn::Value)
            ->list->setMaxVisibleItems(Layout::VisibleItems[r]);
    }

    new Bevel(Bevel::Shape::BottomLine, Layout::DividingLine, this);

    for (int entry = 0; entry < PhoneEntryCount; ++entry) {
        QLabel *heading = AddCaption(this, PhoneColumnHeading(entry), Layout::HeadingLefts[entry],
                                     Layout::HeadingTop);
        heading->setObjectName(CellName(u"lbl", u"BSPK", u"PhoneHeading", entry));
        phoneCaptions[entry] = heading;
    }
    for (int field = 0; field < PhoneFieldCount; ++field) {
        QLabel *caption = AddCaption(this, PhoneFieldCaption(field), Layout::CaptionLeft,
                                     PageRows::labelTop(Layout::FirstPhoneRow + field));
        caption->setObjectName(CellName(u"lbl", u"BSPK", u"PhoneCaption", field));
        phoneCaptions[PhoneEntryCount + field] = caption;
    }
    // Created column by column, one column an entry, so Tab goes down one entry's fields, then
    // the next entry's.
    phones.opened = [this](PhoneColumn, int, const DialogCell *cell) {
        PhoneCellClick(cell->tag());
    };
    for (const auto &column : PhoneColumns())
        for (int field = 0; field < PhoneFieldCount; ++field)
            phones.build(column.id, field, Layout::FirstPhoneRow + field);
}

DialogCell *BSPKPage::phoneCell(int tag)
{
    return IsPhoneCellTag(tag)
               ? phones.dialog(PhoneFieldOfTag(tag), PhoneColumn(PhoneEntryOfTag(tag)))
               : nullptr;
}

QWidget *BSPKPage::shownCell(int item, ColumnId column) const
{
    return item < CommunicatorRowCount ? settings.shown(item, column)
                                       : phones.shown(item - CommunicatorRowCount, column);
}

void BSPKPage::refresh()
{
    const QSignalBlocker blocker(this);
    settings.renderAll();
    for (int r = 0; r < CommunicatorRowCount; ++r)
        rowCaptions[r]->setEnabled(settings.enabled(r, CommunicatorColumn::Value));
    const bool phonesEnabled = phones.enabled(0, PhoneColumn::FirstEntry);
    for (QLabel *label : phoneCaptions)
        label->setEnabled(phonesEnabled);
    phones.renderAll();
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
