// Page 0, "Прошивка": where the settings on the pages came from: the file, the time they were
// last changed and a free description that travels with them in settings files.
#pragma once

#include "pageWidget.h"
#include "untData.h"

class QLabel;
class QPlainTextEdit;

namespace kliro {

class Band;

class InsertionPage : public PageWidget
{
    Q_OBJECT

public:
    explicit InsertionPage(SharedData &data, QWidget *parent = nullptr);

    void refresh() override;

    Band *band;
    QLabel *lblInsertionFileName;
    QLabel *lblInsertionChanged;
    QPlainTextEdit *memInsertionDescription;

signals:
    // A click on the description: the main window opens the text editor on it.
    void descriptionClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    SharedData &data;
};

} // namespace kliro
