// kliro-configurator: the КЛИРО panel's configurator.
//   --demo         an emulated panel on a pseudo-terminal, listed first in the port dialog, so
//                  the program can be tried with no panel attached.
//   --port DEVICE  DEVICE listed first in the port dialog, also one the system does not list
//                  (the pseudo-terminal kliro-panel-sim prints).
//   FILE.kls       started without a panel, with the file loaded as "Загрузить" loads it (how
//                  a file manager opens a settings file); the port is chosen when a transfer
//                  needs it.
//   --help, --version  print the use or the version and end, without a window (and so without
//                  a display: help2man and a terminal over ssh read them).
#include "application.h"
#include "quitWhenShown.h"
#include "untConnect.h"
#include "untError.h"
#include "untMain.h"

#include <QApplication>
#include <cstdio>
#include <cstring>
#include <memory>

#ifdef KLIRO_DEMO_PANEL
#include "untDemo.h"
#endif

namespace {

void printLine(const QString &text)
{
    std::fputs((text + u'\n').toLocal8Bit().constData(), stdout);
}

// The answer to --help or --version, looked for before Qt takes the arguments; -1 when neither
// was asked for.
int printedInfo(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            break;
        if (std::strcmp(argv[i], "--version") == 0) {
            printLine(QStringLiteral("kliro-configurator " KLIRO_VERSION));
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            for (const char16_t *line : {
                     u"КЛИРО Конфигуратор: считывание, изменение и запись настроек "
                     u"охранно-пожарного прибора КЛИРО через последовательный порт.",
                     u"",
                     u"Использование: kliro-configurator [--port УСТРОЙСТВО] [--demo] [ФАЙЛ.kls]",
                     u"",
                     u"Без аргументов открывается окно выбора порта прибора.",
                     u"",
                     u"Параметры:",
                     u"  --port УСТРОЙСТВО  показать УСТРОЙСТВО первым в окне выбора порта, "
                     u"также то, которого нет в списке системы (например, псевдотерминал "
                     u"kliro-panel-sim)",
                     u"  --demo             встроенный эмулятор прибора с примером настроек, "
                     u"первым в списке портов: программу можно попробовать без прибора",
                     u"  ФАЙЛ.kls           начать без прибора, загрузив файл настроек, как "
                     u"«Загрузить»",
                     u"  -h, --help         показать эту справку и выйти",
                     u"  --version          показать версию и выйти",
                 })
                printLine(QString::fromUtf16(line));
            return 0;
        }
    }
    return -1;
}

} // namespace

int main(int argc, char *argv[])
{
    if (const int status = printedInfo(argc, argv); status >= 0)
        return status;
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
