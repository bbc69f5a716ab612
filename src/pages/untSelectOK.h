// The switch picker: a small pop-up with the check list of the sixteen switch outputs, opened
// from the "ИЛИ" switches label of a Switches page row to choose the switch outputs bound to it.
#pragma once

#include "secondaryWindow.h"
#include "switchPicker.h"

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace kliro {

class TfrmSelectOK : public SecondaryWindow
{
    Q_OBJECT

public:
    TfrmSelectOK(QWidget *mainWindow, SharedData &data);

    int pickerTag() const { return tag; }
    const SwitchChecks &checks() const { return shown; }

    QLabel *lblCaption;
    QListWidget *clbOKs;
    QPushButton *btnOK;
    QPushButton *btnCancel;

signals:
    // "ОК" stored the checks into the row the tag names and into its label's text.
    void checksStored(int tag, bool changed);

public slots:
    // Shows the picker for the switch output `pickerTag` (0..15), with `caption`, its top left
    // corner at `place` (screen coordinates; kept on the screen). Any other tag opens nothing.
    void showFor(int pickerTag, const QString &caption, const QPoint &place);

    void btnOKClick();
    void btnCancelClick();

private:
    void FormShow();
    void clbOKsClickCheck(QListWidgetItem *item);
    void render();

    SharedData &data;
    int tag = 0; // the PickerTag: the switch output whose "ИЛИ" switches are edited
    SwitchChecks shown;
};

} // namespace kliro
