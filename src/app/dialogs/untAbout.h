// The About box: the program's name, version and a few neutral lines; a click anywhere on it
// closes it.
#pragma once

#include "secondaryWindow.h"

class QLabel;

namespace kliro {

// The transparent area over the whole box that takes the click.
class ClickArea : public QWidget
{
    Q_OBJECT

public:
    explicit ClickArea(QWidget *parent);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

class TfrmAbout : public SecondaryWindow
{
    Q_OBJECT

public:
    explicit TfrmAbout(QWidget *mainWindow);

    QLabel *lblTitle;
    QLabel *imgIcon;
    QLabel *lblName;
    QLabel *imgPicture;
    QLabel *lblCity;
    QLabel *lblWeb;
    QLabel *lblMail;
    QLabel *lblVersion;
    QLabel *lblCredit;
    ClickArea *Label8;

public slots:
    void Label8Click();

protected:
    // The pictures are scaled when the box is first shown, not at start-up: most sessions
    // never open it.
    void showEvent(QShowEvent *event) override;
};

} // namespace kliro
