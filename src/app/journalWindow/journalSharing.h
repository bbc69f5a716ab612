// The journal window's part of the team's shared journal: how many of this computer's entries
// the server does not hold yet, "Отправить" with what the push did (sent, left, or why it
// stopped), and "Общий журнал…", the connection's setting (TfrmSharedJournal).
#pragma once

#include "sharedJournal.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace kliro {

class JournalSession;
class Prompts;

// `label` wraps its text at the width its window gives it and asks for no more: a long message
// (a server's error) makes it taller, never the window wider.
void KeepWidthWhateverText(QLabel *label);

class JournalSharing : public QWidget
{
    Q_OBJECT

public:
    JournalSharing(JournalSession &session, Prompts &prompts, QWidget *parent);

    // The count of entries not sent, read again.
    void refreshCount();

    QLabel *lblUnsent;
    QPushButton *btnSend;
    QPushButton *btnSharedSetting;

signals:
    // What was just done.
    void done(const QString &what, const QString &detail);
    // "Общий журнал…" kept a new connection (or none).
    void settingSaved();
    // A push put entries on the server.
    void entriesSent();

private:
    void send();
    void pushEnded(const kliro::PushResult &result);
    void editSetting();

    JournalSession &session;
    Prompts &prompts;
    bool sending = false;  // a push asked for here, its end still to tell
    QStringList conflicts; // of the last push that reached the server
    QString lastFailure;   // why the last push of the program's own did not go through
};

} // namespace kliro
