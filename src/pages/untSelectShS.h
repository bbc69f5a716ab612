// The loop picker: a small pop-up with the check list of the 32 loops, opened from a binding
// label of the Relay or Switches page to edit the binding row its PickerTag names.
#pragma once

#include "loopPicker.h"
#include "pickerWindow.h"

namespace kliro {

class SharedData;

class TfrmSelectShS : public PickerWindow
{
    Q_OBJECT

public:
    TfrmSelectShS(QWidget *mainWindow, SharedData &data);

    const LoopChecks &checks() const { return shown; }

    QListWidget *clbShSs;

public slots:
    // Shows the picker for the row `tag` names, with `caption`, its top left corner at `place`
    // (screen coordinates; kept on the screen). A tag that names no loop row opens nothing.
    void showFor(int pickerTag, const QString &caption, const QPoint &place);

protected:
    void FormShow() override;
    void itemToggled(int item, bool checked) override;
    bool storeChecks() override;
    QString heldItemHint(int item) const override;

private:
    void render();

    SharedData &data;
    LoopPickerRow row;
    LoopChecks shown;
};

} // namespace kliro
