#include "untOuts.h"

#include "choiceCell.h"

#include <QLabel>
#include <QSignalBlocker>

namespace kliro {

OutsPage::OutsPage(SharedData &data, QWidget *parent) : PageWidget(parent), data(data)
{
    for (const Caption &caption : OutputsCaptions())
        AddCaption(this, caption.text, caption.left, PageRows::CaptionTop);

    for (int output = 0; output < OutputCount; ++output) {
        AddRowBand(this, output);
        lblOutTitle[output] = AddCaption(this, OutputTitles()[output], OutputsLayout::TitleLeft,
                                         PageRows::baseLine(output) + PageRows::LabelTopOffset);
        auto *cell = new ChoiceCell(OutputConnectionColumn(), output, 0, output, this);
        connect(cell, &ChoiceCell::chosen, this,
                [this, output](int code) { cbxConnectionCloseUp(output, code); });
        cellConnection[output] = cell;
    }
}

void OutsPage::refresh()
{
    const QSignalBlocker blocker(this);
    for (int output = 0; output < OutputCount; ++output) {
        const OutputCells &cells = data.outputs.outputs[output];
        cellConnection[output]->render(cells.code, cells.text);
    }
}

void OutsPage::cbxConnectionCloseUp(int output, int code)
{
    const bool changed = data.outputs.chooseConnection(output, code);
    refresh();
    if (changed)
        emit modified();
}

} // namespace kliro
