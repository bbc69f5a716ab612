#include "untOK.h"

#include "choiceCell.h"
#include "dialogCell.h"
#include "loopPicker.h"
#include "style.h"

#include <QFontMetrics>
#include <QLabel>
#include <QSignalBlocker>

namespace kliro {

namespace {

namespace Layout {
constexpr int TitleLeft = 11;
constexpr int BracketTopOffset = -6;
constexpr int BracketPointSize = 12;
constexpr int AndOpenLeft = 180;
constexpr int AndLoopsLeft = 186;
constexpr int AndLoopsWidth = 35;
constexpr int OrSwitchesOpenLeft = 235;
constexpr int OrSwitchesLeft = 243;
constexpr int OrLoopsOpenLeft = 400;
constexpr int OrLoopsLeft = 406;
// The "И" label has a fixed width; the two "ИЛИ" labels are sized to their text.
constexpr ColumnPlaces<SwitchColumn, CellPlace, SwitchColumnCount> Cells{{{
    {SwitchColumn::Mode, {50, 60, 50, 85}},
    {SwitchColumn::Delay, {125, 30, 125, 45}},
    {SwitchColumn::AndLoops, {AndLoopsLeft, AndLoopsWidth}},
    {SwitchColumn::OrSwitches, {OrSwitchesLeft, 0}},
    {SwitchColumn::OrLoops, {OrLoopsLeft, 0}},
}}};
static_assert(Cells.inIdOrder());
// The picker opens over the label: below its top for ОК01..ОК09 (past the window's caption
// and the tabs), above it for ОК10..ОК16 so that it stays inside the window.
constexpr int FirstRowOpeningAbove = 9;
constexpr int PickerBelowOffset = 51;
constexpr int PickerAboveOffset = -188;

// In the order of SwitchesColumnCaptions(): each over its column's values, with room between
// captions that the column lefts alone would run together.
constexpr std::array<int, 6> CaptionLefts = {11, 58, 118, 177, 243, 406};
} // namespace Layout

QLabel *bracket(QWidget *page, const QString &text, const QString &hint, int left, int k)
{
    auto *label = new QLabel(text, page);
    label->setTextFormat(Qt::PlainText);
    SetTextColour(label, Qt::black);
    QFont font = label->font();
    font.setPointSize(Layout::BracketPointSize);
    label->setFont(font);
    label->setToolTip(hint);
    // As wide as the glyph's ink, not the label's usual margin: the columns leave the
    // brackets six pixels.
    const QFontMetrics metrics(font);
    label->resize(qMax(metrics.horizontalAdvance(text), metrics.boundingRect(text).right() + 1),
                  label->sizeHint().height());
    label->move(left, PageRows::baseLine(k) + Layout::BracketTopOffset);
    return label;
}

DialogCell *bindingLabel(QWidget *page, int tag, const QString &hint, int left, int k)
{
    auto *label = new DialogCell(tag, hint, page);
    label->move(left, PageRows::labelTop(k));
    return label;
}

} // namespace

OKPage::OKPage(SharedData &data, QWidget *parent) : PageWidget(parent), data(data)
{
    AddColumnCaptions(this, SwitchesColumnCaptions(), Layout::CaptionLefts);
    for (int k = 0; k < SwitchCount; ++k)
        buildRow(k);
}

void OKPage::buildRow(int k)
{
    AddRowBand(this, k);
    lblOKTitle[k] = AddCaption(this, SwitchTitle(k), Layout::TitleLeft, PageRows::labelTop(k));

    // Created left to right, as the switch output's item reads, so that Tab walks a row's
    // cells in order, then the next row's.
    for (const auto &column : SwitchColumns())
        shown.set(k, column.id, buildCell(column.id, k));
}

QWidget *OKPage::buildCell(SwitchColumn column, int k)
{
    const CellPlace &place = Layout::Cells[column];
    const auto cell = [&](const ChoiceList &choices,
                          bool (SwitchesWorkingCopy::*choose)(int, int)) {
        auto *cell = new ChoiceCell(choices, place, k, 0, k, this);
        connect(cell, &ChoiceCell::chosen, this,
                [this, k, choose](int code) { closeUp(k, choose, code); });
        return cell;
    };
    // A binding label in its brackets. The ")" stands right after the label: after the fixed
    // "И" label, which ends at 220 (a ")" at 220 would lie over its last column); a label sized
    // to its text moves it whenever its text changes.
    const auto binding = [&](int tag, const QString &labelHint, const QString &bracketsHint,
                             int openLeft, bool loops, QLabel *&open, DialogCell *&label,
                             QLabel *&close) {
        open = bracket(this, QStringLiteral("("), bracketsHint, openLeft, k);
        label = bindingLabel(this, tag, labelHint, place.labelLeft, k);
        if (place.labelWidth > 0) {
            label->setAlignment(Qt::AlignCenter);
            label->setFixedWidth(place.labelWidth);
        }
        close =
            bracket(this, QStringLiteral(")"), bracketsHint, place.labelLeft + place.labelWidth, k);
        connect(label, &DialogCell::opened, this,
                [this, k, label, loops](int tag) { bindingLabelClick(k, label, loops, tag); });
        return label;
    };

    switch (column) {
    case SwitchColumn::Mode:
        cellMode[k] = cell(SwitchModeChoices(), &SwitchesWorkingCopy::chooseMode);
        return cellMode[k]->label;
    case SwitchColumn::Delay:
        cellDelay[k] = cell(SwitchDelayChoices(), &SwitchesWorkingCopy::chooseDelay);
        return cellDelay[k]->label;
    case SwitchColumn::AndLoops:
        return binding(SwitchAndLoopsTag(k), SwitchAndLoopsHint(), SwitchAndBracketsHint(),
                       Layout::AndOpenLeft, true, lblAndOpen[k], lblAndLoops[k], lblAndClose[k]);
    case SwitchColumn::OrSwitches:
        return binding(SwitchOrSwitchesTag(k), SwitchOrSwitchesHint(), SwitchOrSwitchesHint(),
                       Layout::OrSwitchesOpenLeft, false, lblOrSwitchesOpen[k], lblOrSwitches[k],
                       lblOrSwitchesClose[k]);
    case SwitchColumn::OrLoops:
        return binding(SwitchOrLoopsTag(k), SwitchOrLoopsHint(), SwitchOrLoopsHint(),
                       Layout::OrLoopsOpenLeft, true, lblOrLoopsOpen[k], lblOrLoops[k],
                       lblOrLoopsClose[k]);
    }
    return nullptr;
}

void OKPage::refresh()
{
    const QSignalBlocker blocker(this);
    for (int k = 0; k < SwitchCount; ++k)
        refreshRow(k);
}

void OKPage::refreshRow(int k)
{
    const SwitchCells &cells = data.copies.switches.switches[size_t(k)];
    cellMode[k]->render(cells.mode, cells.modeText);
    cellDelay[k]->render(cells.delay, cells.delayText);
    lblAndLoops[k]->render(cells.andLoopsText);
    // The two "ИЛИ" labels size themselves to their text; each ")" follows its label. The
    // switch outputs' list stops short of the loops' "(": a list of ten or more separate
    // numbers is cut there and read whole in its hint.
    const auto fit = [](DialogCell *label, QLabel *close, const QString &text, int limit) {
        label->render(text, true, true, limit);
        close->move(label->x() + label->width(), close->y());
    };
    fit(lblOrSwitches[k], lblOrSwitchesClose[k], cells.orSwitchesText,
        Layout::OrLoopsOpenLeft - Layout::OrSwitchesLeft - lblOrSwitchesClose[k]->width());
    fit(lblOrLoops[k], lblOrLoopsClose[k], cells.orLoopsText, 0);
}

void OKPage::closeUp(int k, bool (SwitchesWorkingCopy::*choose)(int, int), int code)
{
    const bool changed = (data.copies.switches.*choose)(k, code);
    refreshRow(k);
    if (changed)
        emit modified();
}

void OKPage::bindingLabelClick(int k, const QLabel *label, bool loops, int tag)
{
    const int offset =
        k < Layout::FirstRowOpeningAbove ? Layout::PickerBelowOffset : Layout::PickerAboveOffset;
    const QPoint place =
        window()->frameGeometry().topLeft() + QPoint(label->x(), label->y() + offset);
    if (loops)
        emit editRequested({.editor = CellEditor::LoopPicker,
                            .tag = tag,
                            .caption = SwitchLoopPickerCaption(k),
                            .place = place});
    else
        emit editRequested({.editor = CellEditor::SwitchPicker,
                            .tag = tag,
                            .caption = SwitchSwitchPickerCaption(k),
                            .place = place});
}

void OKPage::editAccepted(CellEditor editor, int tag, const QString &, bool changed)
{
    if (editor == CellEditor::LoopPicker)
        loopBindingStored(tag, changed);
    else if (editor == CellEditor::SwitchPicker)
        switchBindingStored(tag, changed);
}

void OKPage::loopBindingStored(int tag, bool changed)
{
    const std::optional<LoopPickerRow> row = LoopPickerRow::fromTag(tag);
    if (!row || row->mode == PickerTag::LoopPickerMode::Free)
        return;
    refreshRow(row->row);
    if (changed)
        emit modified();
}

void OKPage::switchBindingStored(int tag, bool changed)
{
    if (tag < 0 || tag >= SwitchCount)
        return;
    refreshRow(tag);
    if (changed)
        emit modified();
}

QWidget *OKPage::shownCell(int item, ColumnId column) const
{
    return shown.at(item, column);
}

} // namespace kliro
