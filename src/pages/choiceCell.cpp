#include "choiceCell.h"

#include "shapes.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QMouseEvent>

namespace kliro {

CloseUpList::CloseUpList(QWidget *parent) : QComboBox(parent)
{
    // Closing the popup by Escape or by a click elsewhere does not always pass through
    // hidePopup(); the popup's own hiding always happens.
    view()->window()->installEventFilter(this);
}

void CloseUpList::hidePopup()
{
    QComboBox::hidePopup();
    QMetaObject::invokeMethod(this, &CloseUpList::closedUp, Qt::QueuedConnection);
}

bool CloseUpList::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Hide && watched == view()->window())
        QMetaObject::invokeMethod(this, &CloseUpList::closedUp, Qt::QueuedConnection);
    return QComboBox::eventFilter(watched, event);
}

ChoiceCell::ChoiceCell(const ChoiceColumn &column, int row, int shift, int tag, QWidget *page)
    : QObject(page), label(new QLabel(page)), list(new CloseUpList(page))
{
    const int y = PageRows::baseLine(row);

    label->setAlignment(Qt::AlignCenter);
    label->setFixedWidth(column.labelWidth);
    label->move(column.labelLeft + shift, y + PageRows::LabelTopOffset);
    SetTextColour(label, Qt::black);
    label->setCursor(Qt::PointingHandCursor);
    label->setToolTip(column.hint);
    label->setProperty("tag", tag);
    label->installEventFilter(this);

    list->addItems(column.choices);
    list->setMaxVisibleItems(8);
    list->setFixedWidth(column.listWidth);
    list->move(column.listLeft + shift, y + column.listTopOffset);
    list->setToolTip(column.hint);
    list->setProperty("tag", tag);
    list->hide();
    connect(list, &CloseUpList::closedUp, this, &ChoiceCell::listCloseUp);
}

void ChoiceCell::render(int code, const QString &text, bool enabled)
{
    list->setCurrentIndex(code);
    label->setText(text);
    label->setEnabled(enabled);
}

bool ChoiceCell::eventFilter(QObject *watched, QEvent *event)
{
    // A disabled label still passes its mouse events through filters: check it here.
    if (watched == label && event->type() == QEvent::MouseButtonRelease && label->isEnabled() &&
        !isEditing) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton &&
            label->rect().contains(mouse->position().toPoint())) {
            labelClick();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void ChoiceCell::labelClick()
{
    isEditing = true;
    label->hide();
    list->setCurrentIndex(list->findText(label->text()));
    list->show();
    list->setFocus();
    list->showPopup();
}

void ChoiceCell::listCloseUp()
{
    if (!isEditing)
        return; // the second report of the same close-up
    isEditing = false;
    list->hide();
    if (list->currentIndex() >= 0)
        label->setText(list->currentText());
    label->show();
    emit chosen(list->currentIndex());
}

void SetTextColour(QWidget *widget, const QColor &colour)
{
    // A disabled label is grey text, as on the panel software's pages: the style's own
    // disabled colour vanishes on the silver bands.
    static const QColor grayText(0x80, 0x80, 0x80);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Active, QPalette::WindowText, colour);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, colour);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, grayText);
    widget->setPalette(palette);
}

Band *AddRowBand(QWidget *page, int row)
{
    const QRect place(PageRows::BandLeft, PageRows::baseLine(row) + PageRows::BandTopOffset,
                      PageRows::BandWidth, PageRows::BandHeight);
    return new Band(place, row % 2 == 0 ? Colors::buttonFace : Colors::silver, page);
}

QLabel *AddCaption(QWidget *page, const QString &text, int left, int top)
{
    auto *caption = new QLabel(text, page);
    SetTextColour(caption, Colors::navy);
    caption->move(left, top);
    caption->adjustSize();
    return caption;
}

} // namespace kliro
