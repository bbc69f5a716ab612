// The loop picker: a small pop-up with the check list of the 32 loops, opened from a binding
// label of the Relay or Switches page to edit the binding row its PickerTag names.
#pragma once

#include "loopPicker.h"
#include "secondaryWindow.h"

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace kliro {

class TfrmSelectShS : public SecondaryWindow
{
    Q_OBJECT

public:
    TfrmSelectShS(QWidget *mainWindow, SharedData &data);

    int pickerTag() const { return tag; }
    const LoopChecks &checks() const { return shown; }

    QLabel *lblCaption;
    QListWidget *clbShSs;
    QPushButton *btnOK;
    QPushButton *btnCancel;

signals:
    // "ОК" stored the checks into the row the tag names and into its label's text.
    void checksStored(int tag, bool changed);

public slots:
    // Shows the picker for the row `tag` names, with `caption`, its top left corner at `place`
    // (screen coordinates; kept on the screen). A tag that names no loop row opens nothing.
    void showFor(int pickerTag, const QString &caption, const QPoint &place);

    void btnOKClick();
    void btnCancelClick();

private:
    void FormShow();
    void clbShSsClickCheck(QListWidgetItem *item);
    void render();

    SharedData &data;
    int tag = PickerTag::RelayFirst; // the PickerTag
    LoopPickerRow row;
    LoopChecks shown;
};

} // namespace kliro
