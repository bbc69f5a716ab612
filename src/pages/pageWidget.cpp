#include "pageWidget.h"

#include "shapes.h"

namespace kliro {

PageWidget::PageWidget(QWidget *parent) : QWidget(parent)
{
    // Pages lie on the button face: the even row bands and the provenance page's description
    // share its colour, so only the silver bands stand out.
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Colors::buttonFace);
    setPalette(colours);
}

QFont StandardFont()
{
    // Liberation Sans has the widths of the classic Windows sans fonts, so the fixed 75-pixel
    // buttons hold their captions; the other families are the fall-backs where it is missing.
    QFont font(QStringLiteral("Liberation Sans"));
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                      QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
    font.setPointSize(8);
    return font;
}

QFont PixelFont(int pixels, bool bold)
{
    QFont font = StandardFont();
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

} // namespace kliro
