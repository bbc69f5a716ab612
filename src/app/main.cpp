// kliro-configurator: the КЛИРО panel's configurator.
#include "untConnect.h"
#include "untError.h"
#include "untMain.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    kliro::InitApplication();

    kliro::SharedData data;
    data.errorSink = [](const QString &text) { kliro::ShowError(text); };

    // Its creation shows the port dialog over it; the secondary windows follow it.
    kliro::TfrmMain frmMain(data);
    frmMain.show();
    frmMain.frmConnect->raise();
    frmMain.frmConnect->activateWindow();
    return app.exec();
}
