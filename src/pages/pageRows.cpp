/*
 * Lays out a page's fixed backdrop, row bands and navy captions, from the shared row geometry.
 */
#include "pageRows.h"

#include "shapes.h"
#include "style.h"

#include <QLabel>

namespace kliro {

Band *AddRowBand(QWidget *page, int row)
{
    // Row 2 spans y 80 to 110 and row 3 starts at 110: neighbours overlap by one pixel.
    const QRect place(PageRows::BandLeft, PageRows::baseLine(row) + PageRows::BandTopOffset,
                      PageRows::BandWidth, PageRows::BandHeight);
    return new Band(place, row % 2 == 0 ? Colors::buttonFace : Colors::silver, page);
}

QLabel *AddCaption(QWidget *page, const QString &text, int left, int top)
{
    auto *caption = new QLabel(page);
    caption->setTextFormat(Qt::PlainText);
    caption->setText(text);
    SetTextColour(caption, Colors::navy);
    caption->move(left, top);
    // Must follow setText, since the size is taken from the text.
    caption->adjustSize();
    return caption;
}

void AddColumnCaptions(QWidget *page, const QStringList &texts, std::span<const int> lefts,
                       int shift)
{
    // The loop runs over lefts, so fewer texts would be indexed past their end.
    Q_ASSERT(size_t(texts.size()) == lefts.size());
    for (size_t i = 0; i < lefts.size(); ++i)
        AddCaption(page, texts[qsizetype(i)], lefts[i] + shift, PageRows::CaptionTop);
}

} // namespace kliro
