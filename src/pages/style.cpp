#include "style.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QScreen>
#include <QWidget>
#include <algorithm>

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

void ShowFocusFrame(QLabel *label)
{
    const bool framed = label->hasFocus();
    label->setFrameStyle(framed ? QFrame::Box | QFrame::Plain : QFrame::NoFrame);
    label->setLineWidth(FocusFrameLine);
    label->setMargin(framed ? FocusFrameRoom - FocusFrameLine : FocusFrameRoom);
    // A framed label would indent its text by half a letter: the text would move right under
    // the frame and lose its last digit.
    label->setIndent(0);
}

void CentreOnScreen(QWidget *window, const QScreen *screen)
{
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect free = screen->availableGeometry();
    QRect place(QPoint(0, 0), window->size());
    place.moveCenter(free.center());
    // A window larger than the free area shows its top left corner, where its title and first
    // controls are.
    place.moveLeft(std::max(place.left(), free.left()));
    place.moveTop(std::max(place.top(), free.top()));
    window->move(place.topLeft());
}

} // namespace kliro
