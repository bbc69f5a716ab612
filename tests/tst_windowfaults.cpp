// The main window's smaller promises, against real widgets offscreen, real files and the
// emulated panel: the users page marks a password that differs from the panel's without showing
// it; the description editor keeps out what a settings file cannot hold; the file dialogs open
// where a technician keeps files and offer a read's settings under a name of their own; the
// question before edits are lost offers no write for the description.
#include "cellMark.h"
#include "fileCommands.h"
#include "journal.h"
#include "journalSession.h"
#include "journalSettings.h"
#include "outputs.h"
#include "shownChanges.h"
#include "untChanges.h"
#include "untSettingsFile.h"
#include "untTextEditor.h"
#include "untUsers.h"
#include "users.h"
#include "windowTest.h"

#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QTabBar>

using namespace kliro;
using namespace kliro::test;
using namespace Qt::StringLiterals;

namespace {

void setPassword(PanelMemory &memory, int user, QByteArrayView password)
{
    for (int i = 0; i < PasswordSize; ++i)
        memory[size_t(PasswordsAddress + PasswordSize * user + i)] =
            quint8(i < password.size() ? password[i] : ' ');
    memory[ChecksumAddress] = panelSum(memory);
}

} // namespace

class TestWindowFaults : public QObject
{
    Q_OBJECT
    WindowTestEnvironment environment;

private slots:
    void initTestCase() { startWindowTests(); }
    void usersPageMarksPasswordsThatDiffer();
    void descriptionEditorRefusesWhatAFileCannotHold();
    void saveNamesWholeCharactersItCannotHold();
    void fileDialogsStartWhereFilesAreKept();
    void saveAfterAReadOffersANewName();
    void descriptionAloneIsNotOfferedForAWrite();
    void readsNameTheSavedTechnicianOrNoOne();
};

// The panel holds 2580 for user 2 where the file on the pages says 1470: the password's cell
// and the tab are marked, the cell still masked; shown or not, the mark stays; the users whose
// passwords agree are not marked.
void TestWindowFaults::usersPageMarksPasswordsThatDiffer()
{
    PanelMemory memory = PanelSim::sampleMemory();
    setPassword(memory, 1, "1470");
    PanelWindowTest t(memory);
    t.readShown();
    const QString file = t.dir.filePath(u"users.kls"_s);
    QVERIFY(t.frmMain.files->dlgSaveCanClose(file));

    setPassword(memory, 1, "2580");
    t.panel.setMemory(memory);
    t.read();
    t.show(PageId::Users);
    auto *users = t.frmMain.pageAs<UsersPage>(PageId::Users);
    QVERIFY(users);
    QVERIFY(users->markedCells().isEmpty());
    const int usersTab = t.pageControl()->indexOf(t.frmMain.tab(PageId::Users));
    QCOMPARE(t.pageControl()->tabText(usersTab), UsersTabCaption());

    QVERIFY(t.load(file));
    const ColumnId password = ColumnId::atCell(int(UserColumn::Password));
    QCOMPARE(users->markedCells(), QList<CellAt>{(CellAt{1, int(UserColumn::Password)})});
    QWidget *cell = users->shownCell(1, password);
    QVERIFY(CellMarked(cell));
    QVERIFY(!CellMarked(users->shownCell(0, password)));
    QCOMPARE(qobject_cast<QLabel *>(cell)->text(), MaskedPasswordText());
    QCOMPARE(t.pageControl()->tabText(usersTab), ShownChanges::markedCaption(UsersTabCaption()));
    QCOMPARE(t.pageControl()->tabToolTip(usersTab), ShownChanges::unwrittenMarkedHint());

    QTest::mouseClick(t.button("btnShowHide"), Qt::LeftButton);
    QCOMPARE(qobject_cast<QLabel *>(users->shownCell(1, password))->text(), u"1470"_s);
    QVERIFY(CellMarked(users->shownCell(1, password)));
    QCOMPARE(testPrompts().errors, QStringList());
}

// Typed or pasted, a character windows-1251 has no code for stays out, with a beep and a hint
// that names it whole; the rest of what came in is kept where it was put, and the text the
// editor hands over saves and loads back as it was.
void TestWindowFaults::descriptionEditorRefusesWhatAFileCannotHold()
{
    QWidget mainWindow;
    mainWindow.show();
    TfrmTextEditor editor(&mainWindow);
    QString accepted;
    connect(&editor, &TfrmTextEditor::textAccepted, this,
            [&accepted](const QString &text) { accepted = text; });
    editor.edit(u"Объект"_s);
    QPlainTextEdit *text = editor.memText;
    text->moveCursor(QTextCursor::End);
    typeText(text, u" №5"_s);
    QVERIFY(editor.refusedCharacters().isEmpty());

    struct Case
    {
        QString put;
        QString kept;
        QString refused;
    };
    const QList<Case> cases = {
        {u"\nx😀y"_s, u"\nxy"_s, u"😀"_s},
        {u"Ω€ «ё»"_s, u"€ «ё»"_s, u"Ω"_s},
        {u"a→b→c🔥"_s, u"abc"_s, u"→🔥"_s},
    };
    QString expected = u"Объект №5"_s;
    for (const Case &c : cases) {
        QGuiApplication::clipboard()->setText(c.put);
        text->paste();
        expected += c.kept;
        QCOMPARE(ExactText(text), expected);
        QCOMPARE(editor.refusedCharacters(), c.refused);
        QCOMPARE(text->toolTip(), RefusedCharactersText(c.refused));
    }
    // Typed, as pasted.
    typeText(text, u"Ωz"_s);
    expected += u'z';
    QCOMPARE(ExactText(text), expected);
    QCOMPARE(editor.refusedCharacters(), u"Ω"_s);

    QTest::keyClick(text, Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(accepted, expected);
    QTemporaryDir dir;
    SharedData data;
    QStringList errors;
    data.errorSink = [&errors](ErrorKind, const QString &error) { errors << error; };
    data.dataPresent = true;
    data.provenance.description = accepted;
    const QString path = dir.filePath(u"описание.kls"_s);
    QVERIFY(SaveSettingsFile(data, path));
    QCOMPARE(errors, QStringList());
    const auto contents = ReadSettingsFile(path, data.errorSink);
    QVERIFY(contents);
    QCOMPARE(contents->description, expected);

    // Opened again on a text of its own, the editor changes nothing of it.
    editor.edit(u"старое 😀"_s);
    QCOMPARE(ExactText(text), u"старое 😀"_s);
    QVERIFY(editor.refusedCharacters().isEmpty());
}

// A description from elsewhere that a file cannot hold: the save says which characters, each
// whole and once.
void TestWindowFaults::saveNamesWholeCharactersItCannotHold()
{
    QCOMPARE(CharactersFileCannotHold(u"Пост №1 «А» € 😀 Ω 😀"_s), u"😀Ω"_s);
    QCOMPARE(CharactersFileCannotHold(u"Считано с прибора\n"_s), QString());
    QTemporaryDir dir;
    SharedData data;
    QStringList errors;
    data.errorSink = [&errors](ErrorKind, const QString &error) { errors << error; };
    data.dataPresent = true;
    data.provenance.description = u"Пост 😀"_s;
    const QString path = dir.filePath(u"a.kls"_s);
    QVERIFY(!SaveSettingsFile(data, path));
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().endsWith(u": 😀"_s), qPrintable(errors.first()));
    QVERIFY(!QFileInfo::exists(path));
}

// The folder of the file last used while it is there, else the documents folder, else home:
// never the folder the program was started in.
void TestWindowFaults::fileDialogsStartWhereFilesAreKept()
{
    QTemporaryDir kept;
    const QString file = kept.filePath(u"a.kls"_s);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QDir(documents).removeRecursively();
    QCOMPARE(StartingFolder(), QDir::homePath());
    QCOMPARE(StartingFolder(kept.filePath(u"gone/a.kls"_s)), QDir::homePath());
    QVERIFY(QDir().mkpath(documents));
    QCOMPARE(StartingFolder(), documents);
    QCOMPARE(StartingFolder(kept.filePath(u"gone/a.kls"_s)), documents);
    QCOMPARE(StartingFolder(file), kept.path());
    QVERIFY(QDir::currentPath() != documents);
}

// "Сохранить" after a read: a name of its own by the time, in the documents folder; after a
// load, the file loaded.
void TestWindowFaults::saveAfterAReadOffersANewName()
{
    QVERIFY(QDir().mkpath(StartingFolder()));
    PanelWindowTest t;
    t.readShown();
    const QDateTime before = QDateTime::currentDateTime();
    QTest::mouseClick(t.button("btnSave"), Qt::LeftButton);
    auto *dialog = t.frmMain.findChild<QFileDialog *>(u"dlgSave"_s);
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    const QFileInfo offered(dialog->selectedFiles().value(0));
    QCOMPARE(offered.absolutePath(), StartingFolder());
    QVERIFY2(offered.fileName() == PanelSettingsFileName(before) ||
                 offered.fileName() == PanelSettingsFileName(QDateTime::currentDateTime()),
             qPrintable(offered.fileName()));
    QVERIFY(PanelSettingsFileName(before).startsWith(u"Прибор 2"_s));
    dialog->reject();

    const QString file = t.dir.filePath(u"объект.kls"_s);
    QVERIFY(t.frmMain.files->dlgSaveCanClose(file));
    QVERIFY(t.load(file));
    QTest::mouseClick(t.button("btnSave"), Qt::LeftButton);
    QTRY_VERIFY(dialog->isVisible());
    QCOMPARE(QFileInfo(dialog->selectedFiles().value(0)).absoluteFilePath(),
             QFileInfo(file).absoluteFilePath());
    dialog->reject();
    QCOMPARE(testPrompts().errors, QStringList());
}

// The question before a read would lose the description alone tells to save it, and says that
// no write takes it; with a page's edits too, the write is offered for the pages.
void TestWindowFaults::descriptionAloneIsNotOfferedForAWrite()
{
    PanelWindowTest t;
    t.readShown();
    QStringList asked;
    testPrompts().setEditsQuestionHandler([&asked](const QString &text) {
        asked << text;
        return EditsAnswer::GoBack;
    });
    t.data.provenance.description = u"Пост охраны"_s;
    t.read();
    QCOMPARE(asked.size(), 1);
    QVERIFY2(asked[0].startsWith(u"Изменения не сохранены в файл: описание"_s),
             qPrintable(asked[0]));
    QVERIFY(!asked[0].contains(u"«Записать"_s));
    QVERIFY(asked[0].contains(u"в прибор его не записывает ни одна команда"_s));

    OutputsWorkingCopy &outputs = t.data.copies.outputs;
    outputs.chooseConnection(1, outputs.outputs[1].code == OutputConnected ? OutputDisconnected
                                                                           : OutputConnected);
    t.read();
    QCOMPARE(asked.size(), 2);
    QVERIFY2(asked[1].startsWith(u"Изменения не записаны в прибор и не сохранены в файл: «"_s),
             qPrintable(asked[1]));
    QVERIFY(asked[1].contains(u"«Записать все»"_s));
    QVERIFY(asked[1].contains(u"в прибор его не записывает ни одна команда"_s));
    testPrompts().setEditsQuestionHandler({});
}

// "Считать" asks no name: until "Техник" is given (before the first write) a read is entered
// with no one named, not under the desk's login; afterwards, under the name given.
void TestWindowFaults::readsNameTheSavedTechnicianOrNoOne()
{
    QVERIFY(!TechnicianWasSet()); // the test's home is its own
    PanelWindowTest t;
    int asked = 0;
    testPrompts().setTechnicianQuestionHandler([&asked](const QString &) {
        ++asked;
        return std::optional<QString>(u"Иванов И. И."_s);
    });
    const auto newest = [&t] {
        const QList<JournalEntry> entries = t.frmMain.journal->journal().entries();
        return entries.isEmpty() ? JournalEntry() : entries.first();
    };
    t.readShown();
    QCOMPARE(asked, 0);
    QCOMPARE(newest().operation, TransferOperation::Read);
    QCOMPARE(newest().technician, TechnicianNotGivenText());
    QVERIFY(TechnicianSetting() != TechnicianNotGivenText());

    t.writeAll();
    QCOMPARE(asked, 1);
    QCOMPARE(newest().technician, u"Иванов И. И."_s);
    t.read();
    QCOMPARE(asked, 1);
    QCOMPARE(newest().operation, TransferOperation::Read);
    QCOMPARE(newest().technician, u"Иванов И. И."_s);
    testPrompts().setTechnicianQuestionHandler({});
    QCOMPARE(testPrompts().errors, QStringList());
}

QTEST_MAIN(TestWindowFaults)
#include "tst_windowfaults.moc"
