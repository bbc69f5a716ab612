#include "style.h"

#include <QFrame>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QWidget>

namespace kliro {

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

void SetTextColour(QWidget *widget, const QColor &colour)
{
    // A disabled label is grey text, as on the panel software's pages: the style's own
    // disabled colour vanishes on the silver bands.
    // A label that takes the focus draws its text through a text document, in the Text role.
    QPalette palette = widget->palette();
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text}) {
        palette.setColor(QPalette::Active, role, colour);
        palette.setColor(QPalette::Inactive, role, colour);
        palette.setColor(QPalette::Disabled, role, Colors::grayText);
    }
    widget->setPalette(palette);
}

void ShowFocusFrame(QFrame *label)
{
    label->setFrameStyle(label->hasFocus() ? QFrame::Box | QFrame::Plain : QFrame::NoFrame);
}

void CentreOnScreen(QWidget *window)
{
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect place(QPoint(0, 0), window->size());
        place.moveCenter(screen->availableGeometry().center());
        window->move(place.topLeft());
    }
}

} // namespace kliro
