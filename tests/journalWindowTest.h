// What the journal window's tests share: the panel's settings and those a write gives it, and
// the program with the emulated panel whose journal is a file in the test's own folder, with
// "Журнал…" opened by its keys and a change written as the technician writes it.
#pragma once

#include "fileCommands.h"
#include "journal.h"
#include "journalSession.h"
#include "testImages.h"
#include "untJournal.h"
#include "windowTest.h"

#include <QApplication>
#include <QTest>
#include <QTreeWidget>
#include <QUuid>

namespace kliro::test {

using namespace Qt::StringLiterals;

// The settings the panel starts with and those a write gives it: loop 4 becomes "Охранный".
inline ImageBytes panelImage()
{
    return imageWithoutWarnings();
}

inline ImageBytes editedImage()
{
    ImageBytes image = panelImage();
    image[LoopModesAddress + 3] = 0x01;
    image[ChecksumAddress] = ImageChecksum(image, 0, LastSettingsAddress);
    return image;
}

// The program with the emulated panel, its journal a file in the test's folder.
struct JournalWindowTest : PanelWindowTest
{
    JournalWindowTest() : PanelWindowTest(memoryOf(panelImage()))
    {
        QString error;
        QVERIFY2(journal().open(dir.filePath(QStringLiteral("journal.sqlite")), &error),
                 qPrintable(error));
    }

    Journal &journal() { return frmMain.journal->journal(); }

    // "Журнал…" by its keys, as the technician opens it.
    TfrmJournal *openJournal()
    {
        frmMain.activateWindow();
        if (!QTest::qWaitFor([this] { return QApplication::activeWindow() == &frmMain; }))
            return nullptr;
        QTest::keyClick(frmMain.focusWidget() ? frmMain.focusWidget() : &frmMain, Qt::Key_J,
                        Qt::ControlModifier);
        TfrmJournal *window = frmMain.frmJournal.get();
        if (window && !QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }))
            return nullptr;
        return window;
    }

    // A read, then "Записать все" of the edited settings named for `site`, then "Сохранить"
    // (the description is in no panel): nothing is left at risk.
    void readThenWrite(const QString &site)
    {
        readShown();
        showSettings(editedImage());
        data.provenance.description = site + QStringLiteral(u"\nдобавлен охранный шлейф");
        writeAll();
        frmMain.files->dlgSaveCanClose(dir.filePath(QStringLiteral(u"записано.kls")));
    }
};

// The texts of the list's rows, one column.
inline QStringList column(const QTreeWidget *list, int index)
{
    QStringList texts;
    for (int row = 0; row < list->topLevelItemCount(); ++row)
        texts << list->topLevelItem(row)->text(index);
    return texts;
}

// An entry of a whole transfer started `daysAgo` days ago, as another program would record it.
inline JournalEntry pastEntry(const QString &site, TransferOperation operation, int daysAgo)
{
    JournalEntry entry;
    entry.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    entry.startedLocal = QDateTime::currentDateTime().addDays(-daysAgo);
    entry.startedUtc = entry.startedLocal.toUTC();
    entry.technician = u"Петров П. П."_s;
    entry.computer = u"ноутбук-3"_s;
    entry.port = u"/dev/ttyUSB1"_s;
    entry.site = site;
    entry.operation = operation;
    const bool write = operation != TransferOperation::Read;
    if (operation == TransferOperation::WritePage)
        entry.page = PageId::Loops;
    entry.before = panelImage();
    entry.after = write ? editedImage() : panelImage();
    entry.result = write ? TransferResult::Verified : TransferResult::Done;
    entry.endedLocal = entry.startedLocal.addSecs(30);
    entry.endedUtc = entry.endedLocal.toUTC();
    return entry;
}

} // namespace kliro::test
