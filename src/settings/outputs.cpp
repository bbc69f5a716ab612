/*
 * Holds the connection state of the panel's outputs, packed into one byte of the image with one
 * bit per output. Decoding and choosing set a code and its label text together, and encoding reads
 * the code alone. The output index ties it all together: it is the bit number, the position in the
 * working copy and the position in the title list. The column table sends edits through
 * chooseConnection and also feeds the shown items and the check lines.
 */
#include "outputs.h"

#include "untFunc.h"

namespace kliro {

QString OutputsTabCaption()
{
    return QStringLiteral(u"Выходы");
}

const ChoiceList &OutputConnectionChoices()
{
    // The position in the list is the connection code, so the order must agree with
    // OutputDisconnected and OutputConnected.
    static const ChoiceList list{{QStringLiteral(u"Отключен"), QStringLiteral(u"Подключен")},
                                 QStringLiteral(u"Подключение выхода")};
    return list;
}

// Ordered by bit number in the outputs byte; moving a title would put it on another output's
// state.
const QStringList &OutputTitles()
{
    static const QStringList titles = {
        QStringLiteral(u"Звук (З):"),          QStringLiteral(u"Свет (С):"),
        QStringLiteral(u"Пожар (П):"),         QStringLiteral(u"Неисправность (Н):"),
        QStringLiteral(u"Авария (А)"),         QStringLiteral(u"Реле (Р):"),
        QStringLiteral(u"Коммуникаторы (Т):"), QStringLiteral(u"Оповещение (О):")};
    return titles;
}

const QStringList &OutputsColumnCaptions()
{
    static const QStringList captions = {QStringLiteral(u"Выход:"),
                                         QStringLiteral(u"Подключение:")};
    return captions;
}

OutputsWorkingCopy::OutputsWorkingCopy()
{
    // The codes come from the defaults of OutputCells; only the texts have to be filled to match
    // them.
    for (OutputCells &cells : outputs)
        cells.text = OutputConnectionChoices().text(cells.code);
}

bool OutputsWorkingCopy::chooseConnection(int output, int code)
{
    if (!OutputConnectionChoices().holds(code))
        return false;
    OutputCells &cells = outputs[output];
    const OutputCells before = cells;
    cells.code = code;
    cells.text = OutputConnectionChoices().text(code);
    // Choosing the connection the output already has yields equal cells and returns false.
    return cells != before;
}

void DecodeOutputs(const ImageBytes &image, OutputsWorkingCopy &outputs)
{
    const ByteBits bits(image[OutputsAddress]);
    for (int output = 0; output < OutputCount; ++output) {
        OutputCells &cells = outputs.outputs[output];
        // The bit is inverted: set means disconnected. A byte of 0x05 shows outputs 0 and 2, "Звук
        // (З):" and "Пожар (П):", as disconnected and the others as connected.
        cells.code = bits.bit(output) ? OutputDisconnected : OutputConnected;
        cells.text = OutputConnectionChoices().text(cells.code);
    }
}

void EncodeOutputs(ImageBytes &image, const OutputsWorkingCopy &outputs)
{
    // The bits are changed in a copy of the byte and stored once at the end, with the same
    // inversion as in decoding: connecting output 2 turns 0x05 into 0x01.
    ByteBits bits(image[OutputsAddress]);
    for (int output = 0; output < OutputCount; ++output)
        bits.setBit(output, outputs.outputs[output].code != OutputConnected);
    image[OutputsAddress] = bits.byte();
}

const OutputColumnTable &OutputColumns()
{
    static const OutputColumnTable table{{{
        {.id = OutputColumn::Connection,
         .caption = OutputsColumnCaptions()[1],
         .text = [](const OutputsWorkingCopy &copy,
                    int output) { return copy.outputs[output].text; },
         .choices = [](int) -> const ChoiceList & { return OutputConnectionChoices(); },
         .code = [](const OutputsWorkingCopy &copy,
                    int output) { return copy.outputs[output].code; },
         .choose = [](OutputsWorkingCopy &copy, int output,
                      int code) { return copy.chooseConnection(output, code); }},
    }}};
    return table;
}

QList<ShownItem> OutputsShownItems(const OutputsWorkingCopy &outputs)
{
    QList<ShownItem> items;
    for (int output = 0; output < OutputCount; ++output)
        items.append(OutputColumns().item(OutputTitles()[output], outputs, output));
    return items;
}

QStringList OutputsChangeChecks(const OutputsWorkingCopy &before, const OutputsWorkingCopy &after)
{
    // A disconnected output is checked too: it must stay silent where it used to work.
    static const CheckRule<OutputColumn, OutputsWorkingCopy> rules[] = {
        {{OutputColumn::Connection},
         [](const OutputsWorkingCopy &copy, int output) {
             // The wording follows the state after the change, since that is what the technician
             // will find on the panel.
             return copy.outputs[size_t(output)].code == OutputConnected
                        ? QStringLiteral(u"проверить работу выхода")
                        : QStringLiteral(u"выход отключён; проверить, что он не включается");
         }},
    };
    return CheckLines(OutputColumns(), OutputTitles(), before, after, after, rules);
}

bool OutputsTakeCells(OutputsWorkingCopy &mine, const OutputsWorkingCopy &theirs, int output,
                      const QList<int> &cells)
{
    // The bounds are tested first, so the && chain stops before an index out of range reaches
    // either working copy. Without the Connection column among the cells nothing is taken and the
    // result is false.
    return output >= 0 && output < OutputCount && cells.contains(int(OutputColumn::Connection)) &&
           mine.chooseConnection(output, theirs.outputs[size_t(output)].code);
}

} // namespace kliro
