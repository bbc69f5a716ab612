// The main window's file commands: "Загрузить", "Сохранить", the printed report and the
// comparison with a file, with their dialogs and the question before a file is replaced.
#pragma once

#include "journalImage.h"

#include <QDateTime>
#include <QFileDialog>
#include <functional>

namespace kliro {

class PanelMirror;
class Prompts;
class SharedData;
class ShownChanges;
class TfrmCompare;

// True when nothing is at `path`, or the technician agreed to replace the file there.
bool MayReplaceFile(Prompts &prompts, const QString &path);

// Where a file dialog opens: the folder of the file `lastUsed` while that folder exists,
// else the user's documents folder, else the home folder; never the program's working folder.
QString StartingFolder(const QString &lastUsed = QString());

// The name "Сохранить" offers for settings that no file holds yet (just read from the panel):
// "Прибор 2027-01-04 09-30", by the time given.
QString PanelSettingsFileName(const QDateTime &when);

// A printed document's name as typed in `dialog`: one without ".pdf" or ".html" takes the
// extension of the kind chosen there.
QString PrintedFileNameIn(const QFileDialog *dialog, const QString &typed);

// A settings file dialog whose file work runs when the technician confirms a name, before
// the dialog closes; `canClose` returns false to keep the dialog open.
class SettingsFileDialog : public QFileDialog
{
    Q_OBJECT

public:
    using CanClose = std::function<bool(const QString &)>;
    SettingsFileDialog(QWidget *parent, AcceptMode mode, CanClose canClose);

    void done(int result) override;

private:
    CanClose canClose;
};

class FileCommands : public QObject
{
    Q_OBJECT

public:
    // The dialogs belong to `window` and are found there by their names (dlgOpen, dlgSave,
    // dlgCompare, dlgReport) once made: each is made when first used, then kept.
    // `view`: the main window's choices, whether the report shows passwords. `mirror`: what the
    // panel is known to hold, whose state the report names first where it matters.
    FileCommands(QWidget *window, SharedData &data, const ShownOptions &view,
                 const PanelMirror &mirror, ShownChanges &changes, TfrmCompare &compare,
                 Prompts &prompts);

    // "Загрузить", once the edits may go.
    void load();
    // The file at `path` loaded with every check of "Загрузить" (a file named on the command
    // line); false, after telling why, when it was refused.
    bool loadFile(const QString &path);
    // A journal entry's settings put on the pages as "Загрузить" puts a file's, after the same
    // question where edits would be lost; false when they were not put there.
    bool loadImage(const JournalImage &source);
    // "Сохранить": offered under the name and in the folder of the file last loaded or saved.
    void save();
    // The save dialog, waited for: what the question before losing edits offers.
    void saveAndWait();
    // "С файлом…" of the comparison.
    void compareWithFile();
    // "Отчёт…".
    void report();

    // What each dialog does with the name the technician confirmed; false keeps it open.
    bool dlgOpenCanClose(const QString &fileName);
    bool dlgSaveCanClose(const QString &fileName);
    bool dlgCompareCanClose(const QString &fileName);
    bool dlgReportCanClose(const QString &fileName);

signals:
    // A file's settings are in the shared settings, decoded.
    void settingsLoaded();
    // A load has ended, done or not: the pages show their working copies again.
    void loadEnded();
    // What was just done, for the window's status line.
    void done(const QString &what, const QString &detail);
    // The shown settings were loaded from or saved to the file at `path`.
    void fileNamed(const QString &path);
    // The shown settings came from elsewhere than a file, named `title` in the window's title.
    void settingsNamed(const QString &title);

private:
    using CanClose = bool (FileCommands::*)(const QString &);
    // The file last loaded or saved, chosen in `dialog`, in its folder.
    void offerLastFile(QFileDialog *dialog) const;
    // The dialog in `made`, made with its name and its work on the first call.
    SettingsFileDialog *dialog(SettingsFileDialog *&made, const char *name,
                               QFileDialog::AcceptMode mode, CanClose canClose);
    SettingsFileDialog *openDialog();
    SettingsFileDialog *saveDialog();

    QWidget *window;
    SharedData &data;
    const ShownOptions &view;
    const PanelMirror &mirror;
    ShownChanges &changes;
    TfrmCompare &frmCompare;
    Prompts &prompts;
    // Made on first use, none at start-up: a file dialog is costly to build (it looks up its
    // icons in the theme, file by file), and the port dialog the program opens with needs
    // none.
    SettingsFileDialog *dlgOpen = nullptr;
    SettingsFileDialog *dlgSave = nullptr;
    SettingsFileDialog *dlgCompare = nullptr;
    SettingsFileDialog *dlgReport = nullptr;
    // The file last loaded or saved, where the next save is offered.
    QString lastFile;
};

} // namespace kliro
