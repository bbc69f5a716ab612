// kliro-screenshots DIR: pictures of every window in its states (drawn offscreen on Linux), for
// checking the fixed layouts by eye. A developer's tool; the program does not need it.
#include "application.h"
#include "cellEditors.h"
#include "untAbout.h"
#include "untConnect.h"
#include "untError.h"
#include "untJournal.h"
#include "untMain.h"
#include "untNumberEditor.h"
#include "untProgress.h"
#include "untSelectOK.h"
#include "untSelectShS.h"
#include "untTextEditor.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTabWidget>

#include <cstdio>

// Takes one main window through its states in a fixed order and pictures it and its dialogs on the
// way. Later steps build on earlier ones: the settings marked present for the pages are still
// there for the pickers and editors. No event loop is started. Returns 2 for a wrong argument
// count, 1 when the folder cannot be made and 0 at the end.
int main(int argc, char *argv[])
{
    // Offscreen unless another platform is chosen; on Windows its own, the one the program is
    // deployed with, so the pictures show what the technician sees there.
#ifndef Q_OS_WIN
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "использование: kliro-screenshots ПАПКА\n");
        return 2;
    }
    kliro::InitApplication();
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    // mkpath(".") makes the folder itself with its missing parents and succeeds when it already
    // exists, so a second run can go to the same place.
    if (!dir.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "не удалось создать папку %s\n", argv[1]);
        return 1;
    }
    // grab() paints the widget into a pixmap by itself, so a dialog can be pictured without being
    // shown first; the .png ending picks the format.
    const auto save = [&dir](QWidget *window, const QString &name) {
        window->grab().save(dir.filePath(name + QStringLiteral(".png")));
    };

    // Declared before the window that is given them, so they are destroyed after it.
    kliro::PrintedPrompts prompts;
    kliro::SharedData data;
    kliro::TfrmMain frmMain(data, prompts);
    frmMain.show();
    save(&frmMain, QStringLiteral("1-main-not-connected"));
    save(frmMain.frmConnect.get(), QStringLiteral("connect"));
    // An entry put in by hand, so the list has this row whatever ports the machine has.
    frmMain.frmConnect->insertPortEntry(QStringLiteral(u"Эмулятор прибора (pts/3)"),
                                        QStringLiteral("/dev/pts/3"));
    save(frmMain.frmConnect.get(), QStringLiteral("connect-demo"));

    // The same two calls that follow a successful choice in cbxComChosen(), here with no port
    // opened.
    frmMain.frmConnect->hide();
    frmMain.portOpened();
    save(&frmMain, QStringLiteral("2-main-connected"));

    data.dataPresent = true;
    // Fixed texts rather than the clock's, so they are the same on every run.
    data.provenance.changed = QStringLiteral(u"12:34:56,  01.12.2026");
    data.provenance.description = QStringLiteral(u"Считано с прибора");
    frmMain.showDecodedSettings();
    for (int page = 0; page < frmMain.findChild<QTabWidget *>("PageControl")->count(); ++page) {
        frmMain.findChild<QTabWidget *>("PageControl")->setCurrentIndex(page);
        save(&frmMain, QStringLiteral("3-main-page%1").arg(page));
    }

    frmMain.frmProgress->lblProgressCaption->setText(
        QStringLiteral(u"Считывание данных с прибора"));
    frmMain.frmProgress->show();
    frmMain.frmProgress->gugProgress->setPosition(45);
    save(frmMain.frmProgress.get(), QStringLiteral("progress"));
    frmMain.frmProgress->hide();

    // Set before the picker opens. Its number, 6, is the second index here; in the switch table
    // below the picker's number, 4, is the first.
    frmMain.data.copies.bindings.RelayLoopBindings[1][6] = 1;
    frmMain.editors->frmSelectShS->showFor(6, kliro::RelayPickerCaption(6), QPoint(0, 0));
    save(frmMain.editors->frmSelectShS.get(), QStringLiteral("loop-picker"));
    frmMain.editors->frmSelectShS->hide();

    frmMain.data.copies.bindings.SwitchOrSwitchBindings[4][0] = 1;
    frmMain.data.copies.bindings.SwitchOrSwitchBindings[4][4] = 1;
    frmMain.editors->frmSelectOK->showFor(4, kliro::SwitchSwitchPickerCaption(4), QPoint(0, 0));
    save(frmMain.editors->frmSelectOK.get(), QStringLiteral("switch-picker"));
    frmMain.editors->frmSelectOK->hide();

    frmMain.btnJournalClick();
    save(frmMain.frmJournal.get(), QStringLiteral("journal"));
    frmMain.frmJournal->hide();

    frmMain.frmAbout->show();
    save(frmMain.frmAbout.get(), QStringLiteral("about"));
    frmMain.frmAbout->hide();
    frmMain.editors->frmTextEditor->edit(data.provenance.description);
    save(frmMain.editors->frmTextEditor.get(), QStringLiteral("text-editor"));
    frmMain.editors->frmTextEditor->hide();
    frmMain.editors->frmNumberEditor->edit(kliro::PhoneCellTag(1, 2), QStringLiteral("8"), 6,
                                           QPoint());
    save(frmMain.editors->frmNumberEditor.get(), QStringLiteral("number-editor"));
    frmMain.editors->frmNumberEditor->hide();
    return 0;
}
