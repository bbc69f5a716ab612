// For measuring the start-up only: the start-up benchmark (bench/benchStartup) sets
// KLIRO_QUIT_WHEN_SHOWN in the environment, and the program then quits as soon as its first
// windows have been drawn. Not a command-line option and not in --help: a technician has no
// use for a program that closes itself.
#pragma once

#include <QList>
#include <QMap>
#include <QString>

class QObject;
class QWidget;

namespace kliro {

// The widgets of the whole program counted by the Qt class each one is, or the nearest Qt
// class it derives from: total and visible ones.
struct WidgetCount
{
    int total = 0;
    int visible = 0;
};
QMap<QString, WidgetCount> WidgetCensus();

// The object's own class if it is one of Qt's, else the nearest Qt class it derives from.
QString NearestQtClass(const QObject *object);

// With KLIRO_QUIT_WHEN_SHOWN set: once every one of `windows` has been painted, writes the
// report (the moments on the monotonic clock, the peak memory so far, the widget census) to
// the file the variable names, or to the standard output when it is "1", and quits the event
// loop. Returns whether it is armed.
//
// The report's lines: "loaded-ns N" (the program's static start-up, libraries loaded),
// "shown-ns N", "hwm-kb N" (VmHWM), then "widget CLASS TOTAL VISIBLE" per class.
bool QuitWhenShown(const QList<QWidget *> &windows);

} // namespace kliro
