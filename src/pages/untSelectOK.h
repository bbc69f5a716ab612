// The switch picker: a small pop-up with the check list of the sixteen switch outputs, opened
// from the "ИЛИ" switches label of a Switches page row to choose the switch outputs bound to it.
#pragma once

#include "pickerWindow.h"
#include "switchPicker.h"

namespace kliro {

class SharedData;

class TfrmSelectOK : public PickerWindow
{
    Q_OBJECT

public:
    TfrmSelectOK(QWidget *mainWindow, SharedData &data);

    const SwitchChecks &checks() const { return shown; }

    QListWidget *clbOKs;

public slots:
    // Shows the picker for the switch output `pickerTag` (0..15), with `caption`, its top left
    // corner at `place` (screen coordinates; kept on the screen). Any other tag opens nothing.
    void showFor(int pickerTag, const QString &caption, const QPoint &place);

protected:
    void FormShow() override;
    void itemToggled(int item, bool checked) override;
    bool storeChecks() override;
    QString heldItemHint(int item) const override;

private:
    SharedData &data;
    SwitchChecks shown;
};

} // namespace kliro
