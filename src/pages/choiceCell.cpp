#include "choiceCell.h"

#include "cellSpeech.h"
#include "style.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

namespace kliro {

CloseUpList::CloseUpList(QWidget *parent) : QComboBox(parent) {}

void CloseUpList::showPopup()
{
    // Closing the popup by Escape or by a click elsewhere does not always pass through
    // hidePopup(); the popup's own hiding always happens. Watched from its first opening: a
    // page holds dozens of lists, most never opened, and Qt makes a list's popup window (with
    // its view, scroll bars and scrollers) only when it is first needed.
    if (!watchingPopup) {
        view()->window()->installEventFilter(this);
        watchingPopup = true;
    }
    QComboBox::showPopup();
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

ChoiceCell::ChoiceCell(const ChoiceList &choices, const CellPlace &place, int row, int shift,
                       int tag, QWidget *page)
    : QObject(page), label(new QLabel(page)), list(new CloseUpList(page))
{
    const int y = PageRows::baseLine(row);

    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setFixedWidth(place.labelWidth);
    label->move(place.labelLeft + shift, y + PageRows::LabelTopOffset);
    SetTextColour(label, Qt::black);
    label->setCursor(Qt::PointingHandCursor);
    label->setToolTip(choices.hint);
    label->setProperty("tag", tag);
    // Tab reaches the cell; Space or Enter opens it.
    label->setFocusPolicy(Qt::StrongFocus);
    label->installEventFilter(this);
    ShowFocusFrame(label);

    list->addItems(choices.choices);
    list->setMaxVisibleItems(8);
    list->setFixedWidth(place.listWidth);
    list->move(place.listLeft + shift, y + place.listTopOffset);
    list->setToolTip(choices.hint);
    list->setProperty("tag", tag);
    list->hide();
    // The list is the same cell to a screen reader.
    SetListOfCell(list, label);
    connect(list, &CloseUpList::closedUp, this, &ChoiceCell::listCloseUp);
}

void ChoiceCell::render(int code, const QString &text, bool enabled)
{
    list->setCurrentIndex(code);
    const bool renamed = label->text() != text;
    label->setText(text);
    label->setEnabled(enabled);
    if (renamed)
        CellNameChanged(label);
}

void ChoiceCell::openCell()
{
    if (label->isEnabled() && !isEditing)
        labelClick();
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
    if (watched == label && event->type() == QEvent::KeyPress && label->isEnabled() && !isEditing) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
            labelClick();
            return true;
        }
    }
    if (watched == label && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        ShowFocusFrame(label);
    return QObject::eventFilter(watched, event);
}

void ChoiceCell::labelClick()
{
    isEditing = true;
    list->setCurrentIndex(list->findText(label->text()));
    // The list takes the focus before the label hides, so that the focus never passes to the
    // next cell on the way.
    list->show();
    list->setFocus();
    label->hide();
    list->showPopup();
}

void ChoiceCell::listCloseUp()
{
    if (!isEditing)
        return; // the second report of the same close-up
    isEditing = false;
    if (list->currentIndex() >= 0)
        label->setText(list->currentText());
    // The focus goes back where it was before the list opened, not on to the next cell: the
    // label has it before the list hides.
    label->show();
    label->setFocus(Qt::OtherFocusReason);
    list->hide();
    emit chosen(list->currentIndex());
}

} // namespace kliro
