// How long the technician waits for the first page after "Считать": the main window over the
// emulated panel, connected, "Считать" clicked; timed until the shown page is first painted.
// Not a test: it prints figures. Every run is a fresh process (the driver starts itself with
// --once), so each measures a program that has just started, as the technician meets it.
//   read    from the click to the page painted: the transfer and the showing;
//   shown   from the transfer's end (the settings decoded) to the page painted: the window's
//           own share, what making the pages when first needed could slow down.
//
//   kliro-bench-firstpage [--runs N]      (QT_QPA_PLATFORM and DISPLAY choose the screen)
#include "pageWidget.h"
#include "untConnect.h"
#include "untDemo.h"
#include "untError.h"
#include "untLink.h"
#include "untMain.h"
#include "untPanelSim.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <cstdio>

using namespace kliro;

namespace {

// One run in this process: prints "read-ms R shown-ms S".
int runOnce()
{
    QStandardPaths::setTestModeEnabled(true);
    PrintedPrompts prompts;
    SharedData data;
    data.errorSink = [&prompts](ErrorKind, const QString &text) { prompts.showError(text); };
    TfrmMain frmMain(data, prompts);
    frmMain.show();
    const std::unique_ptr<sim::PanelSim> panel = StartDemoPanel(*frmMain.frmConnect, prompts);
    if (!panel)
        return 1;
    frmMain.cbxComChosen(panel->portPath());

    QElapsedTimer clock;
    qint64 transferEnded = -1;
    qint64 painted = -1;
    QObject::connect(frmMain.link, &DeviceLink::transferEnded,
                     [&] { transferEnded = clock.nsecsElapsed(); });
    struct PaintWatch : QObject
    {
        std::function<void()> onPaint;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Paint && qobject_cast<PageWidget *>(watched))
                onPaint();
            return false;
        }
    } watch;
    watch.onPaint = [&] {
        if (transferEnded >= 0 && painted < 0) {
            painted = clock.nsecsElapsed();
            QTimer::singleShot(0, qApp, &QApplication::quit);
        }
    };
    qApp->installEventFilter(&watch);
    QTimer::singleShot(200, [&] {
        clock.start();
        frmMain.findChild<QAbstractButton *>(QStringLiteral("btnRead"))->click();
    });
    QTimer::singleShot(30000, qApp, &QApplication::quit);
    QApplication::exec();
    qApp->removeEventFilter(&watch);
    if (painted < 0)
        return 1;
    std::printf("read-ms %.2f shown-ms %.2f\n", painted / 1e6, (painted - transferEnded) / 1e6);
    return 0;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 1 && QByteArray(argv[1]) == "--once") {
        QApplication app(argc, argv);
        return runOnce();
    }
    int runs = 15;
    if (argc == 3 && QByteArray(argv[1]) == "--runs")
        runs = std::max(1, atoi(argv[2]));
    else if (argc != 1) {
        std::fprintf(stderr, "usage: kliro-bench-firstpage [--runs N]\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    std::vector<double> read, shown;
    for (int run = 0; run < runs; ++run) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--once")});
        if (!child.waitForFinished(60000) || child.exitCode() != 0) {
            std::fprintf(stderr, "run %d failed: %s\n", run, child.readAllStandardError().data());
            continue;
        }
        double r = 0, s = 0;
        if (std::sscanf(child.readAllStandardOutput().data(), "read-ms %lf shown-ms %lf", &r, &s) ==
            2) {
            read.push_back(r);
            shown.push_back(s);
        }
    }
    std::printf("First page after \"Считать\" (%s, %zu runs, medians): read %.1f ms, shown %.1f "
                "ms (min %.1f, max %.1f)\n",
                qPrintable(qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("default"))),
                shown.size(), median(read), median(shown),
                shown.empty() ? 0 : *std::min_element(shown.begin(), shown.end()),
                shown.empty() ? 0 : *std::max_element(shown.begin(), shown.end()));
    return 0;
}
