// kliro-configurator: the КЛИРО panel's configurator.
//   --demo         an emulated panel on a pseudo-terminal, listed first in the port dialog, so
//                  the program can be tried with no panel attached.
//   --port DEVICE  DEVICE listed first in the port dialog, also one the system does not list
//                  (the pseudo-terminal kliro-panel-sim prints).
//   FILE.kls       started without a panel, with the file loaded as "Загрузить" loads it (how
//                  a file manager opens a settings file); the port is chosen when a transfer
//                  needs it.
#include "application.h"
#include "quitWhenShown.h"
#include "untConnect.h"
#include "untError.h"
#include "untMain.h"

#include <QApplication>
#include <memory>

#ifdef KLIRO_DEMO_PANEL
#include "untDemo.h"
#endif

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    kliro::StartPortListing();
    kliro::InitApplication();

    kliro::BoxPrompts prompts;
    kliro::SharedData data;
    data.errorSink = [&prompts](kliro::ErrorKind, const QString &text) { prompts.showError(text); };

#ifdef KLIRO_DEMO_PANEL
    // Declared before the main window, so it outlives the port that talks to it.
    std::unique_ptr<kliro::sim::PanelSim> demoPanel;
#endif

    // Its creation shows the port dialog over it; the secondary windows follow it.
    kliro::TfrmMain frmMain(data, prompts);

#ifdef KLIRO_DEMO_PANEL
    if (app.arguments().contains(QStringLiteral("--demo")))
        demoPanel = kliro::StartDemoPanel(*frmMain.frmConnect, prompts);
#endif

    // Inserted last, so it comes first: the port the technician named outranks the demo.
    const QStringList named = kliro::PortsNamedOnCommandLine(app.arguments());
    for (auto device = named.crbegin(); device != named.crend(); ++device)
        frmMain.frmConnect->insertPortEntry(*device, *device);

    frmMain.show();
    const QString file = kliro::SettingsFileNamedOnCommandLine(app.arguments());
    if (!file.isEmpty()) {
        frmMain.startWithFile(file);
        return app.exec();
    }
    frmMain.frmConnect->raise();
    frmMain.frmConnect->activateWindow();
    // Only for measuring the start-up (bench/benchStartup): quits once both windows are drawn.
    kliro::QuitWhenShown({&frmMain, frmMain.frmConnect.get()});
    return app.exec();
}
