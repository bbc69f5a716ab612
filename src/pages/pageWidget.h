// The base of every page of the main window: a page renders its working copy from SharedData
// and reports the technician's edits upwards.
#pragma once

#include <QWidget>

namespace kliro {

class PageWidget : public QWidget
{
    Q_OBJECT

public:
    explicit PageWidget(QWidget *parent = nullptr);

    // Renders the page's working copy from SharedData; runs under QSignalBlocker so that
    // rendering never reports itself as an edit.
    virtual void refresh() = 0;

signals:
    // The technician changed something in the working copy.
    void modified();
};

} // namespace kliro
