// The small editor of the provenance page's description.
#pragma once

#include "secondaryWindow.h"

class QPlainTextEdit;
class QPushButton;

namespace kliro {

// The text of a multi-line field exactly as it stands: line breaks as "\n", and every other
// character (a no-break space among them) kept as typed or loaded.
QString ExactText(const QPlainTextEdit *edit);

// The hint of the editor that has just refused `refused`, the characters a settings file
// cannot hold.
QString RefusedCharactersText(const QString &refused);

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

    // The characters the last refusal kept out, each once; empty while none was refused.
    const QString &refusedCharacters() const { return lastRefused; }

signals:
    // "ОК": the edited text, to be taken as the description.
    void textAccepted(const QString &text);

public slots:
    void btnOKClick();
    void btnCancelClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // What came into the text from `from` on and what a settings file cannot hold in it goes
    // again, with a beep and the hint that says which characters.
    void refuseWhatFilesCannotHold(int from, int removed, int added);

    bool refusing = false;
    QString lastRefused;
};

} // namespace kliro
