#include "untSelectShS.h"

#include "untData.h"

#include <QPushButton>

namespace kliro {

namespace {

// Two columns of sixteen: loops 1..16 on the left, 17..32 on the right.
const PickerWindow::Layout &pickerLayout()
{
    // Each column holds 16 rows of 13 pixels, 208 in all, within the list's height of 212.
    static const PickerWindow::Layout table{
        .client = {177, 270},
        .caption = {0, 6, 177, 15},
        .list = {8, 23, 161, 212},
        .itemHeight = 13,
        .columns = 2,
        .ok = {8, 242, 75, 22},
        .cancel = {94, 242, 75, 22},
    };
    return table;
}

QStringList itemTexts()
{
    QStringList texts;
    for (int item = 0; item < LoopCount; ++item)
        texts << QStringLiteral(u"ШС%1").arg(item + 1, 2, 10, QLatin1Char('0'));
    return texts;
}

} // namespace

TfrmSelectShS::TfrmSelectShS(QWidget *mainWindow, SharedData &data)
    : PickerWindow(mainWindow, pickerLayout(), itemTexts(), PickerTag::RelayFirst),
      clbShSs(checkList), data(data)
{
}

void TfrmSelectShS::showFor(int pickerTag, const QString &caption, const QPoint &place)
{
    const std::optional<LoopPickerRow> picked = LoopPickerRow::fromTag(pickerTag);
    if (!picked)
        return;
    // Set before the base call, so that loading, toggling and storing all use the new row. A
    // refused tag leaves the previous row in place.
    row = *picked;
    PickerWindow::showFor(pickerTag, caption, place);
}

void TfrmSelectShS::FormShow()
{
    LoadChecks(shown, data.copies.bindings, row);
    ApplyOkRule(shown, row.mode);
    render();
    clbShSs->setCurrentRow(0);
    clbShSs->setFocus();
}

void TfrmSelectShS::render()
{
    renderChecks(shown);
    btnOK->setEnabled(shown.okEnabled);
}

void TfrmSelectShS::itemToggled(int item, bool checked)
{
    ToggleCheck(shown, row.mode, item, checked);
    render();
}

bool TfrmSelectShS::storeChecks()
{
    return StoreChecks(data.copies.bindings, row, shown, data.copies.loopBindingLabel(row));
}

QString TfrmSelectShS::heldItemHint(int item) const
{
    return HeldItemHint(shown, data.copies.bindings, row, item);
}

} // namespace kliro
