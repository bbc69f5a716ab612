#include "untSelectOK.h"

#include "untData.h"

namespace kliro {

namespace {

// One column of sixteen whole items, ОК01 at the top.
const PickerWindow::Layout &pickerLayout()
{
    // Built on the first call and kept for the program's lifetime, so the returned reference stays
    // valid. Sixteen rows of 13 pixels take 208 of the list's 212.
    static const PickerWindow::Layout table{
        .client = {177, 270},
        .caption = {0, 6, 177, 15},
        .list = {8, 23, 161, 212},
        .itemHeight = 13,
        .columns = 1,
        .ok = {8, 242, 75, 22},
        .cancel = {95, 242, 75, 22},
    };
    return table;
}

QStringList itemTexts()
{
    QStringList texts;
    for (int item = 0; item < SwitchCount; ++item)
        texts << QStringLiteral(u"ОК%1").arg(item + 1, 2, 10, QLatin1Char('0'));
    return texts;
}

} // namespace

// The base is constructed before the members, so `checkList` exists when `clbOKs` is set to it.
TfrmSelectOK::TfrmSelectOK(QWidget *mainWindow, SharedData &data)
    : PickerWindow(mainWindow, pickerLayout(), itemTexts(), 0), clbOKs(checkList), data(data)
{
}

void TfrmSelectOK::showFor(int pickerTag, const QString &caption, const QPoint &place)
{
    if (SwitchPickerRow(pickerTag))
        PickerWindow::showFor(pickerTag, caption, place);
}

void TfrmSelectOK::FormShow()
{
    LoadChecks(shown, data.copies.bindings, pickerTag());
    renderChecks(shown);
    // The keyboard starts on the first item the technician may change.
    clbOKs->setCurrentRow(pickerTag() == 0 ? 1 : 0);
    clbOKs->setFocus();
}

void TfrmSelectOK::itemToggled(int item, bool checked)
{
    // `shown` changes first and the list is drawn from it, so the marks on screen match what
    // storeChecks() passes on.
    ToggleCheck(shown, item, checked);
    renderChecks(shown);
}

bool TfrmSelectOK::storeChecks()
{
    return StoreChecks(data.copies.bindings, pickerTag(), shown,
                       data.copies.switchBindingLabel(pickerTag()));
}

QString TfrmSelectOK::heldItemHint(int item) const
{
    return HeldItemHint(shown, pickerTag(), item);
}

} // namespace kliro
