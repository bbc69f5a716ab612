#include "untRelay.h"

#include "style.h"

#include <QLabel>
#include <QSignalBlocker>

namespace kliro {

namespace {

namespace Layout {
constexpr int TitleLeft = 8;
// The binding list is sized to its text.
constexpr ColumnPlaces<RelayColumn, CellPlace, RelayColumnCount> Cells{{{
    {RelayColumn::Mode, u"Mode", {115, 70, 110, 100}},
    {RelayColumn::Activity, u"Activity", {207, 52, 207, 52}},
    {RelayColumn::BindingMode, u"BindingMode", {290, 62, 290, 62, PageRows::LabelTopOffset}},
    {RelayColumn::BindingList, u"BindingList", {388, 0}},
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

RelayPage::RelayPage(SharedData &data, QWidget *parent)
    : PageWidget(parent),
      cells(this, QStringLiteral("Relay"), RelayColumns(), Layout::Cells, data.copies.relays,
            RelayCount, [](int row) { return RelayTitles()[row]; })
{
    AddColumnCaptions(this, RelayColumnCaptions(), Layout::CaptionLefts);
    cells.shownAgain = [this](int row) { refreshRow(row); };
    cells.opened = [this](RelayColumn, int row, const QWidget *list) {
        lblBindingListClick(row, list);
    };
    for (int row = 0; row < RelayCount; ++row)
        buildRow(row);
}

void RelayPage::buildRow(int row)
{
    AddRowBand(this, row);
    AddCaption(this, RelayTitles()[row], Layout::TitleLeft, PageRows::labelTop(row))
        ->setObjectName(CellName(u"lbl", u"Relay", u"Title", row));

    // The cells left to right, as the relay's item reads; the binding list stands in brackets,
    // enabled where the row has a list. The ")" follows the list's text; a binding list moves
    // it whenever its text changes.
    for (const auto &column : RelayColumns()) {
        if (column.id != RelayColumn::BindingList) {
            cells.build(column.id, row, row);
            continue;
        }
        const bool hasList = column.appliesTo(row);
        QLabel *open = bracket(this, QStringLiteral("("), Layout::OpenBracketLeft, row);
        open->setObjectName(CellName(u"lbl", u"Relay", u"OpenBracket", row));
        open->setEnabled(hasList);
        const QWidget *list = cells.build(column.id, row, row);
        QLabel *close = bracket(this, QStringLiteral(")"), list->x() + list->width(), row);
        close->setObjectName(CellName(u"lbl", u"Relay", u"CloseBracket", row));
        close->setEnabled(hasList);
        closeBrackets[row] = close;
    }
}

QWidget *RelayPage::shownCell(int item, ColumnId column) const
{
    return cells.shown(item, column);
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
    cells.render(row);
    if (const DialogCell *list = cells.dialog(row, RelayColumn::BindingList))
        closeBrackets[row]->move(list->x() + list->width(), closeBrackets[row]->y());
}

void RelayPage::lblBindingListClick(int row, const QWidget *list)
{
    const QPoint place = window()->frameGeometry().topLeft() +
                         QPoint(list->x(), list->y() + Layout::PickerTopOffset);
    emit editRequested({.editor = CellEditor::LoopPicker,
                        .tag = row,
                        .caption = RelayPickerCaption(row),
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
