/*
 * Edits the connection setting of the shared journal and can try it out before it is kept. A check
 * runs through the pusher: startCheck remembers the text it sent in `checking`, and the answer
 * comes back later as a signal that checked() matches against it. Saving is separate and does not
 * require a check; the window closes only when the setting has been accepted or the technician
 * cancels.
 */
#include "untSharedJournal.h"

#include "journalPush.h"
#include "journalSettings.h"
#include "sharedJournal.h"
#include "untError.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kliro {

TfrmSharedJournal::TfrmSharedJournal(SharedJournalPusher &pusher, Prompts &prompts, QWidget *parent)
    : QDialog(parent), pusher(pusher), prompts(prompts)
{
    setObjectName(QStringLiteral("frmSharedJournal"));
    setWindowTitle(QStringLiteral(u"Общий журнал"));
    auto *layout = new QVBoxLayout(this);
    auto *intro = new QLabel(
        QStringLiteral(u"Записи журнала этого компьютера отправляются на сервер PostgreSQL "
                       u"бригады, чтобы все видели историю каждого прибора. Пароли пользователей "
                       u"прибора на сервер не отправляются.\n\n"
                       u"Подключение — служба (service=kliro) или сервер, база и пользователь "
                       u"(host=сервер port=5432 dbname=kliro user=техник). Пароль здесь не "
                       u"указывается: его берут из файла ~/.pgpass (права 0600), файла "
                       u"PGPASSFILE или файла службы. Сервер не на этом компьютере "
                       u"подключается только с проверкой его сертификата (sslmode=verify-full): "
                       u"файл центра сертификации даёт администратор, он лежит в %1 или "
                       u"указан как sslrootcert=путь. Пустое поле — общего журнала нет.")
            .arg(DefaultRootCertificate()),
        this);
    intro->setWordWrap(true);
    intro->setTextFormat(Qt::PlainText);
    layout->addWidget(intro);
    edtConnection = new QLineEdit(SharedJournalSetting(), this);
    edtConnection->setObjectName(QStringLiteral("edtConnection"));
    edtConnection->setPlaceholderText(QStringLiteral("service=kliro"));
    edtConnection->setMinimumWidth(420);
    auto *caption = new QLabel(QStringLiteral(u"&Подключение:"), this);
    caption->setBuddy(edtConnection);
    layout->addWidget(caption);
    layout->addWidget(edtConnection);
    // Plain text, as it shows messages from outside this window, which must not be read as markup.
    lblCheck = new QLabel(this);
    lblCheck->setObjectName(QStringLiteral("lblCheck"));
    lblCheck->setWordWrap(true);
    lblCheck->setTextFormat(Qt::PlainText);
    layout->addWidget(lblCheck);

    auto *buttons = new QDialogButtonBox(this);
    btnCheck = buttons->addButton(QStringLiteral(u"Про&верить"), QDialogButtonBox::ActionRole);
    btnCheck->setObjectName(QStringLiteral("btnCheck"));
    btnSave = buttons->addButton(QStringLiteral(u"&Сохранить"), QDialogButtonBox::AcceptRole);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnCancel = buttons->addButton(QStringLiteral(u"Отмена"), QDialogButtonBox::RejectRole);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    layout->addWidget(buttons);
    // Enter in the connection field therefore saves rather than checks.
    btnSave->setDefault(true);

    connect(btnCheck, &QPushButton::clicked, this, &TfrmSharedJournal::startCheck);
    // The button's own click is connected, not the box's accepted signal, so the window closes
    // through accept() in save() and stays open when the setting is refused.
    connect(btnSave, &QPushButton::clicked, this, &TfrmSharedJournal::save);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(&pusher, &SharedJournalPusher::checked, this, &TfrmSharedJournal::checked);
}

// An empty or malformed text is answered here and leaves the button enabled. Otherwise the button
// is disabled until the answer comes, so this window has one check under way at a time.
void TfrmSharedJournal::startCheck()
{
    const QString conninfo = edtConnection->text().trimmed();
    if (conninfo.isEmpty()) {
        lblCheck->setText(QStringLiteral(u"Укажите подключение, чтобы его проверить."));
        return;
    }
    // A text the program would not keep is said at once, without going to the server.
    QString error;
    if (!SharedConnectionOptions(conninfo, &error)) {
        lblCheck->setText(error);
        return;
    }
    // Set before the pusher is called, so that even an immediate answer finds its match. It is
    // kept apart from the field, which can still be edited during the wait.
    checking = conninfo;
    btnCheck->setEnabled(false);
    lblCheck->setText(QStringLiteral(u"Проверяется подключение…"));
    pusher.check(conninfo);
}

void TfrmSharedJournal::checked(const QString &conninfo, const QString &problem)
{
    // The pusher's signal may concern a text this window did not ask about; such an answer must
    // neither change the label nor enable the button.
    if (conninfo != checking)
        return;
    checking.clear();
    btnCheck->setEnabled(true);
    lblCheck->setText(problem.isEmpty()
                          ? QStringLiteral(u"Подключение работает: записи можно отправлять.")
                          : QStringLiteral(u"Подключение не работает: ") + problem);
}

// The text is trimmed and goes to SetSharedJournalSetting even when empty, which by the text above
// means no shared journal. A refusal is shown both in the window and as an error, with the typed
// text left for correction.
void TfrmSharedJournal::save()
{
    const QString conninfo = edtConnection->text().trimmed();
    QString error;
    if (!SetSharedJournalSetting(conninfo, &error)) {
        lblCheck->setText(error);
        prompts.showError(error);
        return;
    }
    // Sent once the setting is stored, so a receiver that reads it again finds the new one.
    emit saved(conninfo);
    accept();
}

} // namespace kliro
