/*
 * Builds the nine relay rows once, in the constructor, and afterwards only draws them again from
 * the relays working copy in SharedData. buildCell() decides per row and column whether the
 * setting exists; where it does not, a fixed disabled label takes the place and the cell pointer
 * stays null, which refreshRow() relies on. A choice from a list goes through closeUp() into the
 * working copy, and the row is then drawn from there. The binding list is not edited here: a click
 * emits editRequested(), and the outcome comes back through editAccepted().
 */
#include "untRelay.h"

#include "choiceCell.h"
#include "dialogCell.h"
#include "style.h"

#include <QLabel>
#include <QSignalBlocker>

namespace kliro {

namespace {

namespace Layout {
constexpr int TitleLeft = 8;
// The binding list is sized to its text.
constexpr ColumnPlaces<RelayColumn, CellPlace, RelayColumnCount> Cells{{{
    {RelayColumn::Mode, {115, 70, 110, 100}},
    {RelayColumn::Activity, {207, 52, 207, 52}},
    {RelayColumn::BindingMode, {290, 62, 290, 62, PageRows::LabelTopOffset}},
    {RelayColumn::BindingList, {388, 0}},
}}};
// Cells are looked up by column id below, so entries listed out of id order stop the build here.
static_assert(Cells.inIdOrder());
constexpr int BracketTopOffset = -5;
constexpr int BracketPointSize = 12;
constexpr int OpenBracketLeft = 380;
// The picker opens this far below the main window's top plus the label's top: over the
// label, below the window's caption and the tabs.
constexpr int PickerTopOffset = 51;

// In the order of RelayColumnCaptions().
constexpr std::array<int, 5> CaptionLefts = {8, 115, 203, 285, 380};
} // namespace Layout

// A fixed cell of a row: a disabled label at a value label's place.
QLabel *notApplicable(QWidget *page, const QString &text, int left, int width, int row)
{
    auto *label = new QLabel(text, page);
    label->setTextFormat(Qt::PlainText);
    SetTextColour(label, Qt::black);
    // A width of 0 asks for a label sized to its text, as the binding column passes it; the other
    // columns centre theirs in a fixed width.
    if (width > 0) {
        label->setAlignment(Qt::AlignCenter);
        label->setFixedWidth(width);
    } else {
        label->adjustSize();
    }
    label->move(left, PageRows::labelTop(row));
    label->setEnabled(false);
    return label;
}

QLabel *bracket(QWidget *page, const QString &text, int left, int row)
{
    auto *label = new QLabel(text, page);
    label->setTextFormat(Qt::PlainText);
    SetTextColour(label, Qt::black);
    QFont font = label->font();
    font.setPointSize(Layout::BracketPointSize);
    label->setFont(font);
    // Sized only after the font is set, or the width would be measured in the previous font and
    // the ")" cut or misplaced.
    label->adjustSize();
    label->move(left, PageRows::baseLine(row) + Layout::BracketTopOffset);
    return label;
}

} // namespace

RelayPage::RelayPage(SharedData &data, QWidget *parent) : PageWidget(parent), data(data)
{
    AddColumnCaptions(this, RelayColumnCaptions(), Layout::CaptionLefts);
    for (int row = 0; row < RelayCount; ++row)
        buildRow(row);
}

void RelayPage::buildRow(int row)
{
    AddRowBand(this, row);
    lblRelayTitle[row] =
        AddCaption(this, RelayTitles()[row], Layout::TitleLeft, PageRows::labelTop(row));

    // The cells left to right, as the relay's item reads.
    for (const auto &column : RelayColumns())
        shown.set(row, column.id, buildCell(column.id, row));
}

QWidget *RelayPage::buildCell(RelayColumn column, int row)
{
    const CellPlace &place = Layout::Cells[column];
    // A list where the row has the setting, a "---" label where it has not.
    const auto cell = [&](bool exists, const ChoiceList &choices,
                          bool (RelaysWorkingCopy::*choose)(int, int), ChoiceCell *&cell,
                          QLabel *&label) -> QWidget * {
        // The cell pointer keeps the null it got from the header's initialiser; refreshRow() tests
        // it and leaves this label alone.
        if (!exists) {
            label =
                notApplicable(this, NotApplicableText(), place.labelLeft, place.labelWidth, row);
            return label;
        }
        cell = new ChoiceCell(choices, place, row, 0, row, this);
        // `row` and `choose` are captured by value because the connection outlives this call.
        // `choose` names the working copy's setter for the column, so one closeUp() serves all
        // three lists.
        connect(cell, &ChoiceCell::chosen, this,
                [this, row, choose](int code) { closeUp(row, choose, code); });
        label = cell->label;
        return label;
    };

    switch (column) {
    case RelayColumn::Mode:
        return cell(RelayHasMode(row), RelayModeChoices(), &RelaysWorkingCopy::chooseMode,
                    cellMode[row], lblMode[row]);
    case RelayColumn::Activity:
        return cell(RelayHasActivity(row), RelayActivityChoices(),
                    &RelaysWorkingCopy::chooseActivity, cellActivity[row], lblActivity[row]);
    case RelayColumn::BindingMode:
        return cell(RelayHasBindingMode(row), RelayBindingModeChoices(),
                    &RelaysWorkingCopy::chooseBindingMode, cellBindingMode[row],
                    lblBindingMode[row]);
    // This column needs brackets and a dialog instead of a choice list, so it is built after the
    // switch.
    case RelayColumn::BindingList:
        break;
    }

    const bool hasList = RelayHasBindingList(row);
    lblOpenBracket[row] = bracket(this, QStringLiteral("("), Layout::OpenBracketLeft, row);
    lblOpenBracket[row]->setEnabled(hasList);
    if (hasList) {
        // The row doubles as the tag: it comes back in opened(), indexes lblBindingList there and
        // travels on in the edit request.
        auto *list = new DialogCell(row, RelayBindingListHint(), this);
        list->move(place.labelLeft, PageRows::labelTop(row));
        connect(list, &DialogCell::opened, this, &RelayPage::lblBindingListClick);
        cellBindingList[row] = list;
        lblBindingList[row] = list;
    } else {
        lblBindingList[row] =
            notApplicable(this, RelayNoBindingListText(), place.labelLeft, 0, row);
    }
    // The ")" follows the list's text; a binding list moves it whenever its text changes.
    QLabel *list = lblBindingList[row];
    // With the list at x 388 and, say, 60 pixels wide, the bracket lands at 448. refreshRow()
    // repeats the same sum.
    lblCloseBracket[row] = bracket(this, QStringLiteral(")"), list->x() + list->width(), row);
    lblCloseBracket[row]->setEnabled(hasList);
    return list;
}

QWidget *RelayPage::shownCell(int item, ColumnId column) const
{
    return shown.at(item, column);
}

void RelayPage::refresh()
{
    // Holds back this page's own signals only; the cells are separate objects and still emit
    // theirs.
    const QSignalBlocker blocker(this);
    for (int row = 0; row < RelayCount; ++row)
        refreshRow(row);
}

void RelayPage::refreshRow(int row)
{
    const RelayCells &cells = data.copies.relays.relays[row];
    if (cellMode[row])
        cellMode[row]->render(cells.mode, cells.modeText);
    if (cellActivity[row])
        cellActivity[row]->render(cells.activity, cells.activityText);
    if (cellBindingMode[row])
        cellBindingMode[row]->render(cells.bindingMode, cells.bindingModeText);
    if (DialogCell *list = cellBindingList[row]) {
        list->render(cells.bindingText, true, true);
        // Has to follow render(), since the new text decides the width that is read here. Only x
        // changes.
        lblCloseBracket[row]->move(list->x() + list->width(), lblCloseBracket[row]->y());
    }
}

void RelayPage::closeUp(int row, bool (RelaysWorkingCopy::*choose)(int, int), int code)
{
    // The setter's result tells whether the choice changed anything. The row is drawn again either
    // way, so the cell shows what the working copy holds, and modified() goes out only after that.
    const bool changed = (data.copies.relays.*choose)(row, code);
    refreshRow(row);
    if (changed)
        emit modified();
}

void RelayPage::lblBindingListClick(int tag)
{
    const QLabel *list = lblBindingList[tag];
    // The frame's corner is in screen coordinates and the label's position is relative to the
    // page. With the window at (100, 50) and the label at (388, 200), the picker opens at (488,
    // 301), as 50 + 200 + 51 = 301.
    const QPoint place = window()->frameGeometry().topLeft() +
                         QPoint(list->x(), list->y() + Layout::PickerTopOffset);
    emit editRequested({.editor = CellEditor::LoopPicker,
                        .tag = tag,
                        .caption = RelayPickerCaption(tag),
                        .place = place});
}

void RelayPage::editAccepted(CellEditor editor, int tag, const QString &, bool changed)
{
    if (editor == CellEditor::LoopPicker)
        loopBindingStored(tag, changed);
}

void RelayPage::loopBindingStored(int tag, bool changed)
{
    // The loop picker also serves rows of the Switches page; a tag outside the relay rows is
    // dropped before anything is drawn or reported.
    if (tag < RelayCentralStation || tag > Relay3)
        return;
    // The signal blocker inside refresh() is gone once it returns, so the modified() below does go
    // out.
    refresh();
    if (changed)
        emit modified();
}

} // namespace kliro
