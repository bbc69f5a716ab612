/*
 * Builds a box of fixed size from centred labels at pixel positions and lays one click area over
 * them all. A left-button release in that area emits clicked, and the box answers by hiding, so
 * the same object can be shown again. The pictures are loaded in showEvent, where the test for a
 * null pixmap keeps the work to the first showing.
 */
#include "untAbout.h"

#include "pageWidget.h"

#include <QLabel>
#include <QMouseEvent>

namespace kliro {

ClickArea::ClickArea(QWidget *parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
}

// Acts on the release and only inside the area, so a press that is dragged off the box and let go
// there does not close it.
void ClickArea::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

namespace {

QLabel *textLine(const QString &text, const QRect &place, const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setGeometry(place);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(font);
    return label;
}

QLabel *picture(const QRect &place, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setGeometry(place);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// Scales to the label's present size, so the geometry must be set first: one resource serves both
// the 32 and the 72 pixel label.
void showPicture(QLabel *label, const QString &resource)
{
    label->setPixmap(
        QPixmap(resource).scaled(label->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

} // namespace

TfrmAbout::TfrmAbout(QWidget *mainWindow) : SecondaryWindow(mainWindow, QSize(299, 207))
{
    setAccessibleName(QStringLiteral(u"О программе"));
    lblTitle = textLine(QStringLiteral(u"КЛИРО Конфигуратор"), {62, 22, 216, 24},
                        PixelFont(19, true), this);
    imgIcon = picture({16, 18, 32, 32}, this);
    lblName = textLine(QStringLiteral(u"Настройка прибора КЛИРО"), {16, 64, 273, 20},
                       PixelFont(16, true), this);
    imgPicture = picture({16, 96, 72, 72}, this);
    lblCity = textLine(QStringLiteral(u"Чтение и запись настроек"), {100, 96, 195, 16},
                       PixelFont(13), this);
    lblWeb = textLine(QStringLiteral(u"Файлы настроек: *.kls"), {100, 124, 195, 16}, PixelFont(13),
                      this);
    lblMail =
        textLine(QStringLiteral(u"Подробно: «Справка»"), {100, 152, 195, 16}, PixelFont(13), this);
    lblVersion = textLine(QStringLiteral(u"Версия: 1.0"), {16, 180, 72, 13}, StandardFont(), this);
    lblCredit = textLine(QStringLiteral(u"Команда КЛИРО Конфигуратор"), {100, 180, 195, 13},
                         StandardFont(), this);

    // Made last and raised, at the full size of the box, so that it lies above the labels and gets
    // the clicks meant for them.
    Label8 = new ClickArea(this);
    Label8->setGeometry(0, 0, 299, 207);
    Label8->raise();
    connect(Label8, &ClickArea::clicked, this, &TfrmAbout::Label8Click);
}

void TfrmAbout::showEvent(QShowEvent *event)
{
    if (imgIcon->pixmap().isNull()) {
        const QString icon = QStringLiteral(":/kliro/images/icon.png");
        showPicture(imgIcon, icon);
        showPicture(imgPicture, icon);
    }
    SecondaryWindow::showEvent(event);
}

void TfrmAbout::Label8Click()
{
    hide();
}

} // namespace kliro
