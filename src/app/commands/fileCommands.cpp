#include "fileCommands.h"

#include "configReport.h"
#include "panelMirror.h"
#include "printedDocument.h"
#include "untChanges.h"
#include "untCompare.h"
#include "untError.h"
#include "untFunc.h"
#include "untSettingsFile.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFileInfo>
#include <QLineEdit>
#include <QStandardPaths>

namespace kliro {

bool MayReplaceFile(Prompts &prompts, const QString &path)
{
    return !QFileInfo::exists(path) ||
           prompts.askYesNo(QStringLiteral(u"Файл «%1» уже существует.\nЗаменить его?")
                                .arg(QDir::toNativeSeparators(path)));
}

QString StartingFolder(const QString &lastUsed)
{
    if (!lastUsed.isEmpty()) {
        const QString folder = QFileInfo(lastUsed).absolutePath();
        if (QFileInfo(folder).isDir())
            return folder;
    }
    // A fresh account may have no documents folder yet.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

QString PanelSettingsFileName(const QDateTime &when)
{
    return QStringLiteral(u"Прибор %1").arg(when.toString(QStringLiteral("yyyy-MM-dd hh-mm")));
}

QString PrintedFileNameIn(const QFileDialog *dialog, const QString &typed)
{
    if (IsPrintedFileName(typed))
        return typed;
    return typed + (dialog && dialog->selectedNameFilter().contains(QStringLiteral("*.html"))
                        ? QStringLiteral(".html")
                        : QStringLiteral(".pdf"));
}

SettingsFileDialog::SettingsFileDialog(QWidget *parent, AcceptMode mode, CanClose canClose)
    : QFileDialog(parent), canClose(std::move(canClose))
{
    setAcceptMode(mode);
    // Any typed name is taken, also one that does not exist yet.
    setFileMode(QFileDialog::AnyFile);
    setNameFilter(QStringLiteral("KLIRO Tune Settings (*.kls)"));
    // The save asks itself, about the name ".kls" is appended to, not the name as typed.
    setOption(QFileDialog::DontConfirmOverwrite);
    // Qt's own dialog on every platform: a native one has already closed when done() runs, so
    // it could not stay open after "Нет" to "Заменить?".
    setOption(QFileDialog::DontUseNativeDialog);
}

void SettingsFileDialog::done(int result)
{
    if (result == QDialog::Accepted && canClose && !canClose(selectedFiles().value(0)))
        return;
    // The name's completion list may still be up when Enter confirms a typed name; left
    // alone it would stay over the main window and swallow the next click.
    for (const QLineEdit *edit : findChildren<QLineEdit *>())
        if (const QCompleter *completer = edit->completer())
            completer->popup()->hide();
    QFileDialog::done(result);
}

FileCommands::FileCommands(QWidget *window, SharedData &data, const ShownOptions &view,
                           const PanelMirror &mirror, ShownChanges &changes, TfrmCompare &compare,
                           Prompts &prompts)
    : QObject(window), window(window), data(data), view(view), mirror(mirror), changes(changes),
      frmCompare(compare), prompts(prompts)
{
}

SettingsFileDialog *FileCommands::dialog(SettingsFileDialog *&made, const char *name,
                                         QFileDialog::AcceptMode mode, CanClose canClose)
{
    if (!made) {
        made = new SettingsFileDialog(window, mode, [this, canClose](const QString &file) {
            return (this->*canClose)(file);
        });
        made->setObjectName(QLatin1StringView(name));
    }
    return made;
}

SettingsFileDialog *FileCommands::openDialog()
{
    return dialog(dlgOpen, "dlgOpen", QFileDialog::AcceptOpen, &FileCommands::dlgOpenCanClose);
}

SettingsFileDialog *FileCommands::saveDialog()
{
    return dialog(dlgSave, "dlgSave", QFileDialog::AcceptSave, &FileCommands::dlgSaveCanClose);
}

void FileCommands::load()
{
    if (!changes.mayLoseEdits(ShownChanges::Loss::Load))
        return;
    if (!dlgOpen)
        openDialog()->setDirectory(StartingFolder(lastFile));
    dlgOpen->open();
}

void FileCommands::save()
{
    offerLastFile(saveDialog());
    dlgSave->open();
}

void FileCommands::saveAndWait()
{
    offerLastFile(saveDialog());
    dlgSave->exec();
}

void FileCommands::offerLastFile(QFileDialog *dialog) const
{
    dialog->setDirectory(StartingFolder(lastFile));
    // Settings read from the panel (or taken from the journal) are in no file yet: a new name
    // is offered beside the last file, not the last file itself.
    if (!lastFile.isEmpty() && data.provenance.fileName != ProvenancePage::unknownText())
        dialog->selectFile(QFileInfo(lastFile).fileName());
    else
        dialog->selectFile(PanelSettingsFileName(QDateTime::currentDateTime()));
}

bool FileCommands::loadFile(const QString &path)
{
    const ErrorBatch messages(prompts);
    const bool loaded = LoadSettingsFile(data, path);
    if (loaded) {
        lastFile = QFileInfo(path).absoluteFilePath();
        emit settingsLoaded();
        changes.settingsFiled();
        emit fileNamed(lastFile);
        emit done(QStringLiteral(u"Загружено"),
                  QStringLiteral(u"Настройки загружены из файла %1").arg(data.provenance.fileName));
    }
    // The communicator page applies its modem choice here, after every load.
    ApplyModemChoice(data.copies.communicator);
    emit loadEnded();
    return loaded;
}

bool FileCommands::loadImage(const JournalImage &source)
{
    const QString what = source.words.left(1).toUpper() + source.words.mid(1);
    const QString note = source.withoutPasswords ? PasswordsLeftOutText() : QString();
    if (!changes.mayLoseEdits(
            QStringLiteral(u"%1 из журнала заменят их.\n%2").arg(what, note).trimmed()))
        return false;
    PutSettingsOnPages(
        data,
        source.withoutPasswords ? WithPasswordsOf(source.image, data.SettingsImage) : source.image,
        ProvenancePage::unknownText(), FormatNow(source.changed), source.description);
    emit settingsLoaded();
    changes.settingsFiled();
    emit settingsNamed(source.title);
    emit done(QStringLiteral(u"Загружено из журнала"),
              QStringLiteral(u"На страницы загружены %1 из журнала. %2")
                  .arg(source.words, note)
                  .trimmed());
    ApplyModemChoice(data.copies.communicator);
    emit loadEnded();
    return true;
}

bool FileCommands::dlgOpenCanClose(const QString &fileName)
{
    loadFile(fileName);
    return true;
}

bool FileCommands::dlgSaveCanClose(const QString &fileName)
{
    const QString path = SettingsFileName(fileName);
    if (!MayReplaceFile(prompts, path))
        return false;
    const ErrorBatch messages(prompts);
    if (const auto saved = SaveSettingsFile(data, fileName)) {
        lastFile = QFileInfo(*saved).absoluteFilePath();
        changes.settingsFiled();
        emit fileNamed(lastFile);
        emit done(
            QStringLiteral(u"Сохранено"),
            QStringLiteral(u"Настройки сохранены в файл %1").arg(QDir::toNativeSeparators(*saved)));
    }
    return true;
}

void FileCommands::compareWithFile()
{
    if (!data.dataPresent)
        return;
    if (!dlgCompare) {
        dialog(dlgCompare, "dlgCompare", QFileDialog::AcceptOpen,
               &FileCommands::dlgCompareCanClose);
        dlgCompare->setWindowTitle(QStringLiteral(u"Сравнить с файлом"));
    }
    dlgCompare->open();
}

bool FileCommands::dlgCompareCanClose(const QString &fileName)
{
    const ErrorBatch messages(prompts);
    auto other = std::make_unique<SharedData>();
    other->errorSink = data.errorSink;
    // Loaded with every check of "Загрузить", into settings of its own: the pages keep theirs.
    if (!LoadSettingsFile(*other, fileName))
        return true;
    const QString shownName = QDir::toNativeSeparators(fileName);
    frmCompare.setComparesWithPanel(false);
    frmCompare.compareWith(std::move(other), QStringLiteral(u"В файле"),
                           {QStringLiteral(u"с файлом %1").arg(shownName),
                            QStringLiteral(u"от файла %1").arg(shownName)});
    emit done(QStringLiteral(u"Сравнено"),
              QStringLiteral(u"Показанные настройки сравнены с файлом %1").arg(shownName));
    return true;
}

void FileCommands::report()
{
    if (!data.dataPresent)
        return;
    if (!dlgReport) {
        dialog(dlgReport, "dlgReport", QFileDialog::AcceptSave, &FileCommands::dlgReportCanClose);
        dlgReport->setWindowTitle(QStringLiteral(u"Сохранить отчёт"));
        dlgReport->setNameFilters(
            {QStringLiteral(u"Отчёт PDF (*.pdf)"), QStringLiteral(u"Отчёт HTML (*.html)")});
    }
    // Offered beside the settings file, under its name.
    if (data.provenance.fileName != ProvenancePage::unknownText()) {
        const QFileInfo settings(data.provenance.fileName);
        dlgReport->setDirectory(StartingFolder(settings.absoluteFilePath()));
        dlgReport->selectFile(settings.completeBaseName());
    } else {
        dlgReport->setDirectory(StartingFolder(lastFile));
    }
    dlgReport->open();
}

bool FileCommands::dlgReportCanClose(const QString &fileName)
{
    const QString path = PrintedFileNameIn(dlgReport, fileName);
    if (!MayReplaceFile(prompts, path))
        return false;
    // Passwords as the users page shows them.
    ReportHeader header = MakeReportHeader(data);
    if (mirror.partlyWritten())
        header.panelNote = PartlyWrittenText();
    header.passwordsShown = view.passwordsShown;
    const QString html = ReportHtml(data, header, view.passwordsShown);
    QString error;
    if (!WriteReport(html, header, path, &error)) {
        prompts.showError(error);
        return true;
    }
    emit done(QStringLiteral(u"Отчёт сохранён"),
              QStringLiteral(u"Отчёт о настройках сохранён в файл %1")
                  .arg(QDir::toNativeSeparators(path)));
    return true;
}

} // namespace kliro
