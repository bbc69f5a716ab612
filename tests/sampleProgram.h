// A started program as the technician sees it after "Загрузить": connected, the sample
// settings file from the repository loaded, the main window shown and active.
#pragma once

#include "fileCommands.h"
#include "testPrompts.h"
#include "untConnect.h"
#include "untMain.h"

#include <QTest>

namespace kliro::test {

struct SampleProgram
{
    SharedData data;
    TfrmMain frmMain{data, testPrompts()};

    SampleProgram()
    {
        frmMain.frmConnect->hide();
        frmMain.portOpened();
        frmMain.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frmMain));
        QVERIFY(frmMain.files->dlgOpenCanClose(QStringLiteral(KLIRO_SAMPLE_FILE)));
        frmMain.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&frmMain));
    }
};

} // namespace kliro::test
