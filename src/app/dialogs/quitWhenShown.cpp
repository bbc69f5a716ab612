/*
 * When the environment asks for it, waits until the given windows have begun their first paint,
 * then writes a report of timings, peak memory and widget counts and ends the event loop.
 * QuitWhenShown arms a PaintWatch, which filters the windows' events and strikes a window off its
 * waiting list when a paint reaches it. The emptied list schedules the report. The application
 * object must exist before arming, because the watch is its child.
 */
#include "quitWhenShown.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <ctime>

namespace kliro {

namespace {

qint64 MonotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Taken while the program's statics are set up: the libraries are loaded, main not yet begun.
const qint64 loadedAt = MonotonicNs();

// Takes the number out of the VmHWM line: what follows the six characters of the label is trimmed
// and cut at the first space, so "VmHWM:   51200 kB" gives "51200". An unreadable file or a
// missing line gives "0".
QByteArray PeakMemoryKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return "0";
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0);
    return "0";
}

class PaintWatch : public QObject
{
public:
    PaintWatch(const QList<QWidget *> &windows, QByteArray target)
        : QObject(qApp), target(std::move(target))
    {
        for (QWidget *window : windows) {
            waiting.append(window);
            window->installEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // removeAll also clears a window that was listed twice, which would otherwise keep the
        // list from emptying.
        if (event->type() == QEvent::Paint && waiting.removeAll(watched) > 0) {
            watched->removeEventFilter(this);
            // Reported from the event loop, once the paint that is starting now is done.
            if (waiting.isEmpty())
                QTimer::singleShot(0, this, &PaintWatch::report);
        }
        // The paint goes on to the window; the filter only watches.
        return false;
    }

private:
    void report()
    {
        const qint64 shownAt = MonotonicNs();
        QByteArray text = "loaded-ns " + QByteArray::number(loadedAt) + "\nshown-ns " +
                          QByteArray::number(shownAt) + "\nhwm-kb " + PeakMemoryKb() + '\n';
        const QMap<QString, WidgetCount> census = WidgetCensus();
        for (auto kind = census.cbegin(); kind != census.cend(); ++kind)
            text += "widget " + kind.key().toLatin1() + ' ' + QByteArray::number(kind->total) +
                    ' ' + QByteArray::number(kind->visible) + '\n';
        if (target == "1") {
            std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
            std::fflush(stdout);
        } else {
            QFile file(QString::fromLocal8Bit(target));
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                file.write(text);
        }
        QCoreApplication::exit(0);
    }

    QByteArray target;
    QList<QObject *> waiting;
};

} // namespace

QString NearestQtClass(const QObject *object)
{
    // Goes by the leading Q of the class name. The program's own classes carry their namespace, so
    // "kliro::TfrmCompare" is passed over and its base "QDialog" is returned.
    const QMetaObject *meta = object->metaObject();
    while (meta && !QByteArray(meta->className()).startsWith('Q'))
        meta = meta->superClass();
    return meta ? QString::fromLatin1(meta->className()) : QString();
}

QMap<QString, WidgetCount> WidgetCensus()
{
    QMap<QString, WidgetCount> census;
    for (const QWidget *widget : QApplication::allWidgets()) {
        WidgetCount &count = census[NearestQtClass(widget)];
        ++count.total;
        if (widget->isVisible())
            ++count.visible;
    }
    return census;
}

bool QuitWhenShown(const QList<QWidget *> &windows)
{
    const QByteArray target = qgetenv("KLIRO_QUIT_WHEN_SHOWN");
    if (target.isEmpty() || target == "0")
        return false;
    new PaintWatch(windows, target);
    return true;
}

} // namespace kliro
