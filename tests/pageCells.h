// A page's controls as the tests find them: by their object names, as accessibility tools do.
#pragma once

#include "choiceCell.h"
#include "columnCells.h"
#include "communicator.h"
#include "dialogCell.h"

#include <QLabel>

namespace kliro::test {

// The control named `name` under `owner`; none where there is no such control.
template <typename Widget = QLabel> Widget *Named(const QObject *owner, const QString &name)
{
    return owner->findChild<Widget *>(name);
}

// A page's cells by the base of their names (the page and the column, "ShSMode") and the
// item's index.
inline ChoiceCell *ChoiceAt(const QObject *owner, QStringView base, int item)
{
    return Named<ChoiceCell>(owner, CellName(u"cell", base, {}, item));
}
inline DialogCell *DialogAt(const QObject *owner, QStringView base, int item)
{
    return Named<DialogCell>(owner, CellName(u"lbl", base, {}, item));
}
inline QLabel *LabelAt(const QObject *owner, QStringView base, int item)
{
    return Named<QLabel>(owner, CellName(u"lbl", base, {}, item));
}

// The communicator page's phone cells: the base of an entry's names, a cell by the tag the
// number editor knows it by.
inline QString PhoneBase(int entry)
{
    return QStringLiteral("BSPKPhone") + QString::number(entry + 1);
}
inline DialogCell *PhoneCell(const QObject *owner, int tag)
{
    return DialogAt(owner, PhoneBase(PhoneEntryOfTag(tag)), PhoneFieldOfTag(tag));
}

} // namespace kliro::test
