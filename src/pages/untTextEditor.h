// The small editor of the provenance page's description.
#pragma once

#include "secondaryWindow.h"

class QPlainTextEdit;
class QPushButton;

namespace kliro {

class TfrmTextEditor : public SecondaryWindow
{
    Q_OBJECT

public:
    explicit TfrmTextEditor(QWidget *mainWindow);

    // Shows the editor on `text`; the main window is disabled until it closes.
    void edit(const QString &text);

    QPlainTextEdit *memText;
    QPushButton *btnOK;
    QPushButton *btnCancel;

signals:
    // "ОК": the edited text, to be taken as the description.
    void textAccepted(const QString &text);

public slots:
    void btnOKClick();
    void btnCancelClick();
};

} // namespace kliro
