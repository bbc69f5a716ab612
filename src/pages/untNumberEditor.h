// The number editor: a small pop-up over a phone cell of the "БСПК" page that edits one
// field of a phone entry. Digits only, within the length the entry has left; "ОК" (Enter)
// hands the text back for the cell, "Отмена" (Esc) leaves the cell as it was.
#pragma once

#include "secondaryWindow.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace kliro {

class TfrmNumberEditor : public SecondaryWindow
{
    Q_OBJECT

public:
    explicit TfrmNumberEditor(QWidget *mainWindow);

    QLabel *lblCaption;
    QLineEdit *edtPhones;
    QPushButton *btnOK;
    QPushButton *btnCancel;

    // The cell being edited (PhoneCellTag); it also chooses the title.
    int tag() const { return Tag; }

signals:
    // "ОК": the text for the cell named by `tag`.
    void numberAccepted(int tag, const QString &text);
    // The editor has closed, however: the cell named by `tag` takes the focus back.
    void editEnded(int tag);

public slots:
    // What a phone cell's click asks for: edit the cell named by `tag`, which holds `text`,
    // taking at most `limit` characters; the editor's top left corner at `place` on the
    // screen. The main window is disabled until the editor closes.
    void edit(int tag, const QString &text, int limit, const QPoint &place);

    void btnOKClick();
    void btnCancelClick();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void FormShow();
    bool edtPhonesKeyPress(QChar key) const;
    // Whether "ОК" may take the text: the cell's own text as it was, or digits within the
    // limit.
    bool acceptable(const QString &text) const;
    void edtPhonesChange();
    // How many digits the field still takes, in words; when none, said at once beside the box.
    QString digitsLeftText() const;
    void sayFieldFull();

    int Tag = 0;
    int lengthLimit = 0;
    QString original;
    QPoint place;
    QString admittedKeys;
    // Opened and not typed in yet: the first key replaces the old value, however the window
    // system hands the keyboard over.
    bool freshEdit = false;
    bool refusedDigit = false; // a digit the full field did not take, its key still down
};

} // namespace kliro
