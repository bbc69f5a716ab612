// "Общий журнал": the team's PostgreSQL server the journal's entries are sent to, as libpq
// names it (a service, or host, port, database and user). The program keeps no password: libpq
// finds it in ~/.pgpass, the file PGPASSFILE names, or the service's file. "Проверить" tries
// the connection on the pusher's thread and says what is wrong in Russian; "Сохранить" keeps
// the setting (empty: no shared journal).
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kliro {

class Prompts;
class SharedJournalPusher;

class TfrmSharedJournal : public QDialog
{
    Q_OBJECT

public:
    TfrmSharedJournal(SharedJournalPusher &pusher, Prompts &prompts, QWidget *parent = nullptr);

    QLineEdit *edtConnection;
    QLabel *lblCheck; // what the last check found, or what to do
    QPushButton *btnCheck;
    QPushButton *btnSave;
    QPushButton *btnCancel;

signals:
    // The setting was saved: the journal sends to the new server from now on.
    void saved(const QString &conninfo);

private:
    void startCheck();
    void checked(const QString &conninfo, const QString &problem);
    void save();

    SharedJournalPusher &pusher;
    Prompts &prompts;
    QString checking; // the connection whose check is under way
};

} // namespace kliro
