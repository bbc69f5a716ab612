#include "untOK.h"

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
    {SwitchColumn::Mode, u"Mode", {50, 60, 50, 85}},
    {SwitchColumn::Delay, u"Delay", {125, 30, 125, 45}},
    {SwitchColumn::AndLoops, u"AndLoops", {AndLoopsLeft, AndLoopsWidth}},
    {SwitchColumn::OrSwitches, u"OrSwitches", {OrSwitchesLeft, 0}},
    {SwitchColumn::OrLoops, u"OrLoops", {OrLoopsLeft, 0}},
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

// The brackets around each binding column: the "(" and its left edge, the hint they share.
struct Brackets
{
    SwitchColumn column;
    const char16_t *name;
    int openLeft;
    QString (*hint)();
};
constexpr std::array<Brackets, 3> BindingBrackets = {{
    {SwitchColumn::AndLoops, u"And", AndOpenLeft, &SwitchAndBracketsHint},
    {SwitchColumn::OrSwitches, u"OrSwitches", OrSwitchesOpenLeft, &SwitchOrSwitchesHint},
    {SwitchColumn::OrLoops, u"OrLoops", OrLoopsOpenLeft, &SwitchOrLoopsHint},
}};

const Brackets *bracketsOf(SwitchColumn column)
{
    for (const Brackets &brackets : BindingBrackets)
        if (brackets.column == column)
            return &brackets;
    return nullptr;
}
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

} // namespace

OKPage::OKPage(SharedData &data, QWidget *parent)
    : PageWidget(parent), cells(this, QStringLiteral("OK"), SwitchColumns(), Layout::Cells,
                                data.copies.switches, SwitchCount, &SwitchTitle)
{
    AddColumnCaptions(this, SwitchesColumnCaptions(), Layout::CaptionLefts);
    cells.shownAgain = [this](int k) { refreshRow(k); };
    cells.opened = [this](SwitchColumn column, int k, const DialogCell *label) {
        bindingLabelClick(column, k, label);
    };
    for (int k = 0; k < SwitchCount; ++k)
        buildRow(k);
}

void OKPage::buildRow(int k)
{
    AddRowBand(this, k);
    AddCaption(this, SwitchTitle(k), Layout::TitleLeft, PageRows::labelTop(k))
        ->setObjectName(CellName(u"lbl", u"OK", u"Title", k));

    // Created left to right, as the switch output's item reads, so that Tab walks a row's
    // cells in order, then the next row's. A binding label stands in its brackets. The ")"
    // stands right after the label: after the fixed "И" label, which ends at 220 (a ")" at 220
    // would lie over its last column); a label sized to its text moves it whenever its text
    // changes.
    for (const auto &column : SwitchColumns()) {
        const Layout::Brackets *brackets = Layout::bracketsOf(column.id);
        if (!brackets) {
            cells.build(column.id, k, k);
            continue;
        }
        const CellPlace &place = Layout::Cells[column.id];
        const QString name = QString::fromUtf16(brackets->name);
        bracket(this, QStringLiteral("("), brackets->hint(), brackets->openLeft, k)
            ->setObjectName(CellName(u"lbl", u"OK", name + QStringLiteral("Open"), k));
        cells.build(column.id, k, k);
        QLabel *close = bracket(this, QStringLiteral(")"), brackets->hint(),
                                place.labelLeft + place.labelWidth, k);
        close->setObjectName(CellName(u"lbl", u"OK", name + QStringLiteral("Close"), k));
        if (column.id == SwitchColumn::OrSwitches) {
            orSwitchesClose[k] = close;
            // The switch outputs' list stops short of the loops' "(": a list of ten or more
            // separate numbers is cut there and read whole in its hint.
            cells.setWidthLimit(column.id,
                                Layout::OrLoopsOpenLeft - Layout::OrSwitchesLeft - close->width());
        } else if (column.id == SwitchColumn::OrLoops) {
            orLoopsClose[k] = close;
        }
    }
}

void OKPage::refresh()
{
    const QSignalBlocker blocker(this);
    for (int k = 0; k < SwitchCount; ++k)
        refreshRow(k);
}

void OKPage::refreshRow(int k)
{
    cells.render(k);
    // The two "ИЛИ" labels size themselves to their text; each ")" follows its label.
    const auto follow = [&](SwitchColumn column, QLabel *close) {
        const QWidget *label = cells.dialog(k, column);
        close->move(label->x() + label->width(), close->y());
    };
    follow(SwitchColumn::OrSwitches, orSwitchesClose[k]);
    follow(SwitchColumn::OrLoops, orLoopsClose[k]);
}

void OKPage::bindingLabelClick(SwitchColumn column, int k, const DialogCell *label)
{
    const int offset =
        k < Layout::FirstRowOpeningAbove ? Layout::PickerBelowOffset : Layout::PickerAboveOffset;
    const QPoint place =
        window()->frameGeometry().topLeft() + QPoint(label->x(), label->y() + offset);
    if (column == SwitchColumn::OrSwitches)
        emit editRequested({.editor = CellEditor::SwitchPicker,
                            .tag = label->tag(),
                            .caption = SwitchSwitchPickerCaption(k),
                            .place = place});
    else
        emit editRequested({.editor = CellEditor::LoopPicker,
                            .tag = label->tag(),
                            .caption = SwitchLoopPickerCaption(k),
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
    return cells.shown(item, column);
}

} // namespace kliro
