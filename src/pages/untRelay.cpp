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
constexpr CellPlace Mode{115, 70, 110, 100};
constexpr CellPlace Activity{207, 52, 207, 52};
constexpr CellPlace BindingMode{290, 62, 290, 62, PageRows::LabelTopOffset};
constexpr int BracketTopOffset = -5;
constexpr int BracketPointSize = 12;
constexpr int OpenBracketLeft = 380;
constexpr int BindingListLeft = 388;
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

    const auto cell = [&](bool exists, const ChoiceList &choices, const CellPlace &place,
                          bool (RelaysWorkingCopy::*choose)(int, int),
                          QLabel *&label) -> ChoiceCell * {
        if (!exists) {
            label =
                notApplicable(this, NotApplicableText(), place.labelLeft, place.labelWidth, row);
            return nullptr;
        }
        auto *cell = new ChoiceCell(choices, place, row, 0, row, this);
        connect(cell, &ChoiceCell::chosen, this,
                [this, row, choose](int code) { closeUp(row, choose, code); });
        label = cell->label;
        return cell;
    };
    cellMode[row] = cell(RelayHasMode(row), RelayModeChoices(), Layout::Mode,
                         &RelaysWorkingCopy::chooseMode, lblMode[row]);
    cellActivity[row] = cell(RelayHasActivity(row), RelayActivityChoices(), Layout::Activity,
                             &RelaysWorkingCopy::chooseActivity, lblActivity[row]);
    cellBindingMode[row] =
        cell(RelayHasBindingMode(row), RelayBindingModeChoices(), Layout::BindingMode,
             &RelaysWorkingCopy::chooseBindingMode, lblBindingMode[row]);

    const bool hasList = RelayHasBindingList(row);
    lblOpenBracket[row] = bracket(this, QStringLiteral("("), Layout::OpenBracketLeft, row);
    lblOpenBracket[row]->setEnabled(hasList);
    if (hasList) {
        auto *list = new DialogCell(row, RelayBindingListHint(), this);
        list->move(Layout::BindingListLeft, PageRows::labelTop(row));
        connect(list, &DialogCell::opened, this, &RelayPage::lblBindingListClick);
        cellBindingList[row] = list;
        lblBindingList[row] = list;
    } else {
        lblBindingList[row] =
            notApplicable(this, RelayNoBindingListText(), Layout::BindingListLeft, 0, row);
    }
    // The ")" follows the list's text; a binding list moves it whenever its text changes.
    QLabel *list = lblBindingList[row];
    lblCloseBracket[row] = bracket(this, QStringLiteral(")"), list->x() + list->width(), row);
    lblCloseBracket[row]->setEnabled(hasList);
}

QWidget *RelayPage::shownCell(int item, int cell) const
{
    // One item per relay: mode, activity, binding mode, binding list; a "---" label where the
    // relay has no such setting.
    if (item < 0 || item >= RelayCount)
        return nullptr;
    switch (cell) {
    case 0:
        return lblMode[item];
    case 1:
        return lblActivity[item];
    case 2:
        return lblBindingMode[item];
    case 3:
        return lblBindingList[item];
    default:
        return nullptr;
    }
}

void RelayPage::refresh()
{
    const QSignalBlocker blocker(this);
    for (int row = 0; row < RelayCount; ++row)
        refreshRow(row);
}

void RelayPage::refreshRow(int row)
{
    const RelayCells &cells = data.relays.relays[row];
    if (cellMode[row])
        cellMode[row]->render(cells.mode, cells.modeText);
    if (cellActivity[row])
        cellActivity[row]->render(cells.activity, cells.activityText);
    if (cellBindingMode[row])
        cellBindingMode[row]->render(cells.bindingMode, cells.bindingModeText);
    if (DialogCell *list = cellBindingList[row]) {
        list->render(cells.bindingText, true, true);
        lblCloseBracket[row]->move(list->x() + list->width(), lblCloseBracket[row]->y());
    }
}

void RelayPage::closeUp(int row, bool (RelaysWorkingCopy::*choose)(int, int), int code)
{
    const bool changed = (data.relays.*choose)(row, code);
    refreshRow(row);
    if (changed)
        emit modified();
}

void RelayPage::lblBindingListClick(int tag)
{
    const QLabel *list = lblBindingList[tag];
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
    if (tag < RelayCentralStation || tag > Relay3)
        return;
    refresh();
    if (changed)
        emit modified();
}

} // namespace kliro
