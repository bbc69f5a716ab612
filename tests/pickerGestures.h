// The technician's gestures on the page tests' pop-ups: an entry chosen from a cell's list by
// clicking the cell first, and a click on a picker's check box, with the picker's check list
// read back by item number.
#pragma once

#include "cellGestures.h"

#include <QListWidget>
#include <QStyle>
#include <QStyleOptionViewItem>

namespace kliro::test {

// A click on the cell's value, then the entry of `code` in the list it opens.
inline void pickEntry(ChoiceCell *cell, int code)
{
    clickLabel(cell);
    QVERIFY(popupOpen(cell));
    chooseEntry(cell, code);
}

// A click on the check box of item `item` (the first is 0), where the list draws it.
inline void clickCheckBox(QListWidget *list, int item)
{
    QStyleOptionViewItem option;
    option.initFrom(list);
    option.rect = list->visualItemRect(list->item(item));
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.text = list->item(item)->text();
    const QRect box =
        list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
}

// The numbers (the first is 1) of the items in `state`.
inline QList<int> itemsWhere(const QListWidget *list, bool (*state)(const QListWidgetItem *))
{
    QList<int> numbers;
    for (int item = 0; item < list->count(); ++item)
        if (state(list->item(item)))
            numbers << item + 1;
    return numbers;
}
inline QList<int> checkedItems(const QListWidget *list)
{
    return itemsWhere(list,
                      [](const QListWidgetItem *i) { return i->checkState() == Qt::Checked; });
}
inline QList<int> enabledItems(const QListWidget *list)
{
    return itemsWhere(
        list, [](const QListWidgetItem *i) { return bool(i->flags() & Qt::ItemIsEnabled); });
}
inline QList<int> greyedItems(const QListWidget *list)
{
    return itemsWhere(list,
                      [](const QListWidgetItem *i) { return !(i->flags() & Qt::ItemIsEnabled); });
}

} // namespace kliro::test
