// What a window test starts from: the program's set-up, a main window with its settings, and
// the emulated panel on a pseudo-terminal connected through the port dialog; the commands a
// technician gives (read, write, write all) with the wait until the window is idle again. The
// answers to the program's questions come from the test's WindowTestEnvironment
// (testPrompts.h). Tests keep their own checks; only the scaffolding lives here.
#pragma once

#include "application.h"
#include "emulatedPanel.h"
#include "fileCommands.h"
#include "pageCatalog.h"
#include "testPrompts.h"
#include "testSystem.h"
#include "untConnect.h"
#include "untData.h"
#include "untError.h"
#include "untLink.h"
#include "untMain.h"
#include "untProgress.h"

#include <QApplication>
#include <QPushButton>
#include <QSerialPort>
#include <QTabWidget>
#include <QTest>

namespace kliro::test {

// How long a whole transfer to the emulated panel may take on a busy machine.
constexpr int WindowTransferTimeoutMs = 20000;

inline QtMessageHandler windowTestLogHandler = nullptr;

// The start many window tests share, called from initTestCase:
// - the offscreen platform's notes that it cannot raise a popup or grab the keyboard stay out
//   of the log (no page is concerned);
// - the program's own set-up: translations, style, icon.
inline void startWindowTests()
{
    windowTestLogHandler = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            if (!text.startsWith(u"This plugin does not support"))
                windowTestLogHandler(type, context, text);
        });
    InitApplication();
}

// A started program: its settings and its main window, shown, with the port dialog up.
struct WindowTest
{
    WindowTest()
    {
        data.errorSink = [](ErrorKind, const QString &text) { testPrompts().showError(text); };
        frmMain.show();
    }

    // As if a port had opened with nothing behind it: the state pages need when no panel is
    // concerned.
    void openWithoutLine()
    {
        frmMain.frmConnect->hide();
        frmMain.portOpened();
    }
    // "ОК" in the port dialog on the port at `path`, listed as `entry`.
    void connectTo(const QString &path, const QString &entry = QStringLiteral(u"Эмулятор"))
    {
        frmMain.frmConnect->insertPortEntry(entry, path);
        QTest::mouseClick(frmMain.frmConnect->btnOK, Qt::LeftButton);
    }
    // `image` decoded and shown as after a load, with no file behind it.
    void showSettings(const ImageBytes &image)
    {
        data.SettingsImage = image;
        DecodeAll(data);
        data.dataPresent = true;
        frmMain.showDecodedSettings();
    }
    // "Загрузить" of the file at `path`, past the dialog: false when the file was refused.
    bool load(const QString &path) { return frmMain.files->dlgOpenCanClose(path); }
    // The page on screen.
    void show(PageId id)
    {
        frmMain.showPage(id);
        QVERIFY(QTest::qWaitForWindowExposed(&frmMain));
    }

    QPushButton *button(const char *name) const
    {
        return frmMain.findChild<QPushButton *>(QLatin1String(name));
    }
    QTabWidget *pageControl() const
    {
        return frmMain.findChild<QTabWidget *>(QStringLiteral("PageControl"));
    }
    // The transfer over and the window enabled again.
    void waitIdle()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!frmMain.frmProgress->isVisible() && frmMain.isEnabled(),
                                 WindowTransferTimeoutMs);
        QCoreApplication::processEvents(); // the box after a stop comes through the event queue
    }
    // Keys pressed on the main window as the active window, as the technician presses them. A
    // window manager gives the activation back when the progress window of a transfer closes;
    // the offscreen platform has none and may leave no window active, and a shortcut of an
    // inactive window is lost.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        if (QApplication::activeWindow() != &frmMain)
            frmMain.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &frmMain);
        QTest::keyClick(&frmMain, key, modifiers);
    }
    // "Считать" and the wait for its end, whatever the end.
    void read()
    {
        QTest::mouseClick(button("btnRead"), Qt::LeftButton);
        waitIdle();
    }
    // "Считать" that must show the settings.
    void readShown()
    {
        QTest::mouseClick(button("btnRead"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(pageControl()->isVisible(), WindowTransferTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(frmMain.isEnabled(), WindowTransferTimeoutMs);
        // What the read's end has queued (the panel's recognition) is done before the test
        // goes on, so that nothing the test adds next is taken for a part of this read.
        QCoreApplication::sendPostedEvents();
    }
    // "Записать" on `page`.
    void write(PageId page)
    {
        frmMain.showPage(page);
        QTest::mouseClick(button("btnWrite"), Qt::LeftButton);
        waitIdle();
    }
    void writeAll()
    {
        QTest::mouseClick(button("btnWriteAll"), Qt::LeftButton);
        waitIdle();
    }

    SharedData data;
    TestSystem system;
    TfrmMain frmMain{data, testPrompts(), system};
};

// The emulated panel on a pseudo-terminal holding `memory`, and a program connected to it
// through the port dialog; the backups of its writes go to the panel's folder.
struct PanelWindowTest : EmulatedPanel, WindowTest
{
    explicit PanelWindowTest(const PanelMemory &memory = PanelSim::sampleMemory())
    {
        panel.setMemory(memory);
        frmMain.link->setBackupFolder(dir.filePath(QStringLiteral("backups")));
        connectTo(panel.portPath());
        QVERIFY(frmMain.vcComPort->isOpen());
    }
};

// Typed key by key, as a keyboard with those characters would type them (QTest::keyClicks
// types Latin-1 only).
inline void typeText(QWidget *widget, const QString &text)
{
    for (const char32_t c : text.toUcs4())
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString::fromUcs4(&c, 1),
                            Qt::NoModifier);
}

// The panel's memory holding `image` (its checksum included).
inline PanelMemory memoryOf(const ImageBytes &image)
{
    PanelMemory memory{};
    std::copy(image.begin(), image.begin() + ChecksumAddress + 1, memory.begin());
    return memory;
}

} // namespace kliro::test
