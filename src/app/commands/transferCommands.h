// The main window's transfer commands: "Считать", "Записать" and "Записать все", and what the
// window does at the ends the link reports: the status line, the backup named in the
// confirmation, the port dialog brought back for a port that is gone, one box for a transfer
// that stopped (with "Повторить запись" and "Восстановить копию" after a write), and the
// lasting warning while the panel does not add up.
#pragma once

#include "pageCatalog.h"
#include "untData.h"

#include <QObject>
#include <QString>
#include <optional>

class QLabel;
class QWidget;

namespace kliro {

class DeviceLink;
class JournalSession;
class Prompts;
class ShownChanges;
struct TransferStop;

// The answers of the box after a write that stopped: "Повторить запись", "Восстановить копию",
// "Закрыть" (Esc: things stay as they are).
enum class WriteStopAnswer
{
    Repeat,
    Restore,
    Close,
};
QStringList WriteStopAnswers();
// The answers of the box before a write that the checks warn about: "Записать всё равно",
// "Отмена".
QStringList WriteWarningsAnswers();
// The answers of the box of a write that found another panel on the line than the one read:
// "Считать", "Отмена" (Esc).
QStringList PanelChangedAnswers();

class TransferCommands : public QObject
{
    Q_OBJECT

public:
    // `window` holds the lasting warning; `journal`, where transfers are entered (its
    // technician asked for before the first write), may be none; `prompts` asks the questions.
    TransferCommands(QWidget &window, SharedData &data, DeviceLink &link, ShownChanges &changes,
                     JournalSession *journal, Prompts &prompts);

    // "Считать": after the question before unsaved edits would be lost.
    void read();
    // "Записать" on `page` and "Записать все", each after the box that lists the checks'
    // warnings about what it sends, where there are any.
    void writePage(PageId page);
    void writeAll();
    // "Повторить запись": the write that stopped, again (the panel is read first, so it is
    // planned against what the panel was left holding).
    void repeatWrite();
    // "Восстановить копию": the backup made before the write that left the panel half-written,
    // written back whole, after its own question.
    void restoreBackup();

    // The last write sent blocks and stopped before its end, or its check failed, and no write
    // or read has completed since: the panel may hold neither its old settings nor the new.
    bool writeLeftUnfinished() const { return unfinished; }
    // A backup from before such a write is there for "Восстановить копию".
    bool canRestore() const { return restorable.has_value(); }

    // The lasting warning in the bottom row; shown while the panel does not add up.
    QLabel *panelStateLabel() const { return lblPanelState; }

signals:
    // What was just done, for the window's status line.
    void done(const QString &what, const QString &detail);
    // lblPanelState came or went: the window gives it the status lines' place, or takes it back.
    void panelStateChanged();
    // "Считать" in the box of a write that found another panel: the panel as found (the
    // link's mirror) goes onto the pages, the edits before staying in the undo history.
    void panelTakeRequested();
    // The port is gone and will not open under its old name: the technician is to choose it.
    void portLost();

private:
    enum class WriteKind
    {
        Page,
        All,
        Backup,
    };
    struct Write
    {
        WriteKind kind = WriteKind::All;
        PageId page = PageId::Provenance;
    };
    // A backup before a write: the panel's bytes and the file that holds them.
    struct Backup
    {
        ImageBytes panel{};
        QString path;
    };

    // No transfer runs and none of the commands' questions is up: a key or a click meant for a
    // box starts no second transfer behind it.
    bool mayStart() const;
    bool startWrite(const Write &write);
    bool technicianKnown();
    bool warningsAllowWrite(std::optional<PageId> page);
    void showTransferStop(const TransferStop &stop);
    void showWriteStop(const TransferStop &stop);
    void showReadStop(const TransferStop &stop);
    void showVerifyStop(const TransferStop &stop);
    void showPanelChanged(const TransferStop &stop);
    void backupSaved(const QString &path);
    void showPanelState();
    QString writeTitle(const Write &write) const;

    QWidget &window;
    SharedData &data;
    DeviceLink &link;
    ShownChanges &changes;
    JournalSession *journal;
    Prompts &prompts;
    QLabel *lblPanelState;
    QString writing; // what the write under way sends, for its confirmation
    std::optional<Write> lastWrite;
    // The backup of the write under way, and the one "Восстановить копию" writes: made before
    // the write that found the panel whole and left it half-written.
    std::optional<Backup> thisBackup;
    std::optional<Backup> restorable;
    bool unfinished = false;
    int questionsUp = 0;
};

} // namespace kliro
