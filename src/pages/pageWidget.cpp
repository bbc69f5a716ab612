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

} // namespace kliro
