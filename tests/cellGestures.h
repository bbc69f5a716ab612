// The technician's gestures on an editable cell, as the page tests make them: a click on its
// value, an entry chosen in its open list, Esc. Each close-up is reported through the event
// loop, so each gesture lets it run.
#pragma once

#include "choiceCell.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QLabel>
#include <QTest>

namespace kliro::test {

inline bool popupOpen(const ChoiceCell *cell)
{
    return cell->list->view()->isVisible();
}

inline void clickLabel(ChoiceCell *cell)
{
    QTest::mouseClick(cell->label, Qt::LeftButton);
}

// In the open list: the entry of `code`, then Enter.
inline void chooseEntry(ChoiceCell *cell, int code)
{
    QAbstractItemView *view = cell->list->view();
    view->setCurrentIndex(cell->list->model()->index(code, 0));
    QTest::keyClick(view, Qt::Key_Return);
    QCoreApplication::processEvents();
}

inline void pressEscape(ChoiceCell *cell)
{
    QTest::keyClick(cell->list->view(), Qt::Key_Escape);
    QCoreApplication::processEvents();
}

// The cell is back to showing `text`, with its list hidden.
inline bool showing(const ChoiceCell *cell, const QString &text)
{
    return !cell->label->isHidden() && cell->list->isHidden() && !popupOpen(cell) &&
           !cell->editing() && cell->label->text() == text;
}

} // namespace kliro::test
