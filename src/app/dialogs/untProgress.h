// The progress window of the device transfers: caption, gauge, "Отмена". The one widget of
// the link; it follows the link's signals and hands "Отмена" back to it.
#pragma once

#include "secondaryWindow.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QMessageBox;
class QPushButton;

namespace kliro {

class DeviceLink;
class Prompts;

// A horizontal bar with its percentage in bold: sky-blue on the button face, no border. Its
// limits refuse to cross each other and its position is held between them.
class Gauge : public QWidget
{
    Q_OBJECT

public:
    explicit Gauge(QWidget *parent = nullptr);

    int minimum() const { return minValue; }
    int maximum() const { return maxValue; }
    int position() const { return curValue; }
    int percentDone() const;

    void setMinimum(int value); // ignored above the maximum
    void setMaximum(int value); // ignored below the minimum
    void setPosition(int value);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int minValue = 0;
    int maxValue = 100;
    int curValue = 0;
};

// The question "Отмена" asks during a write, and its answers: "Прервать", "Продолжить".
QString StopWriteQuestion(); // "Прервать запись? Прибор останется записанным частично."
QStringList StopWriteAnswers();

class TfrmProgress : public SecondaryWindow
{
    Q_OBJECT

public:
    // Disables `mainWindow` while shown. The window shows itself when `link` starts a
    // transfer and hides when it ends.
    TfrmProgress(QWidget *mainWindow, DeviceLink &link, Prompts &prompts);

    QLabel *lblProgressCaption;
    Gauge *gugProgress;
    QPushButton *btnCancel;

public slots:
    // "Отмена": a read stops at once; a write asks first (StopWriteQuestion) and goes on while
    // the question is up.
    void btnCancelClick();
    void reject() override; // Esc

signals:
    // The main window leaves the stay-on-top layer while the transfer runs.
    void shown();
    void hidden();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void FormShow();
    void start(const QString &caption, int minimum, int maximum);

    DeviceLink &link;
    Prompts &prompts;
    // The question before a write is stopped, while it is up: it goes when the transfer ends.
    QPointer<QMessageBox> stopQuestion;
    bool asking = false;
    int planStart = 0;
    int planEnd = 100;
};

} // namespace kliro
