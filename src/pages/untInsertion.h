// Page 0, "Прошивка": where the settings on the pages came from: the file, the time they were
// last changed and a free description that travels with them in settings files.
#pragma once

#include "pageWidget.h"
#include "untData.h"

class QLabel;
class QPlainTextEdit;

namespace kliro {

class InsertionPage : public PageWidget
{
    Q_OBJECT

public:
    explicit InsertionPage(SharedData &data, QWidget *parent = nullptr);

    void refresh() override;
    // The text editor's description, shown at once.
    void editAccepted(CellEditor editor, int tag, const QString &text, bool changed) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // A click on the description, Enter or Space: the text editor opens on it.
    void descriptionClicked();
    void showFocus(bool focused);
    void showFingerprint();

    SharedData &data;
    QLabel *lblInsertionFileName;
    QLabel *lblInsertionChanged;
    QLabel *lblInsertionFingerprint; // of the shown settings, as "Записать все" would send them
    QPlainTextEdit *memInsertionDescription;
};

} // namespace kliro
