// The small editor of the provenance page's description.
#pragma once

#include "secondaryWindow.h"

class QPlainTextEdit;
class QPushButton;

namespace kliro {

// The text of a multi-line field exactly as it stands: line breaks as "\n", and every other
// character (a no-break space among them) kept as typed or loaded.
QString ExactText(const QPlainTextEdit *edit);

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

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace kliro
