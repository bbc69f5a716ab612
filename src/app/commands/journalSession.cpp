#include "journalSession.h"

#include "journalSettings.h"
#include "sharedJournal.h"
#include "untError.h"
#include "untLink.h"

#include <QInputDialog>

namespace kliro {

namespace {

constexpr int PendingRetryMs = 10000;

// A journal that did not open refuses every write's start with the reason it did not open; a
// read goes on, and says the same.
class OpenedOrNot : public JournalRecorder
{
public:
    OpenedOrNot(Journal &journal, const QString &failure)
        : JournalRecorder(journal), failure(failure)
    {
    }
    bool transferStarted(TransferRecord &record, QString *reason) override
    {
        if (failure.isEmpty())
            return JournalRecorder::transferStarted(record, reason);
        if (reason)
            *reason = failure + QStringLiteral(u"\nЗапись в прибор не выполнена: каждая запись "
                                               u"вносится в журнал.");
        return false;
    }

private:
    QString failure;
};

} // namespace

JournalSession::JournalSession(DeviceLink &link, Prompts &prompts, QObject *parent)
    : QObject(parent), prompts(prompts), journalFile(std::make_unique<Journal>())
{
    const QString path = DefaultJournalPath();
    if (path.isEmpty())
        openFailure = QStringLiteral(u"В системе нет папки для данных программы: журнал передач "
                                     u"вести негде.");
    else
        journalFile->open(path, &openFailure);
    journalRecorder = std::make_unique<OpenedOrNot>(*journalFile, openFailure);
    // "Техник" is asked before the first write only: the reads before it name no one.
    journalRecorder->setUnnamedTechnicianNotGiven(true);
    link.setRecorder(journalRecorder.get());
    // The transfer is over by then: the technician is told that its end is missing, and the
    // main window keeps saying so until the journal has taken it.
    connect(journalFile.get(), &Journal::endNotRecorded, this,
            [this](const QString &, const QString &message) {
                this->prompts.showError(
                    journalFile->isOpen()
                        ? message + QStringLiteral(u"\nПрограмма внесёт это в журнал, как только "
                                                   u"он снова примет запись.")
                        : message);
            });
    pendingRetry = new QTimer(this);
    pendingRetry->setInterval(PendingRetryMs);
    connect(pendingRetry, &QTimer::timeout, this, [this] { journalFile->writePending(); });
    connect(journalFile.get(), &Journal::pendingChanged, this, [this] {
        if (journalFile->pendingCount() == 0)
            pendingRetry->stop();
        else if (!pendingRetry->isActive())
            pendingRetry->start();
    });

    sharedPusher = new SharedJournalPusher(this);
    connect(sharedPusher, &SharedJournalPusher::pushed, this, [this](const PushResult &result) {
        lastPushResult = result;
        emit pushEnded(result);
    });
    // An entry is sent once its transfer has ended, with its end; a reason follows it.
    connect(journalFile.get(), &Journal::entryEnded, this, &JournalSession::pushToShared);
    connect(journalFile.get(), &Journal::reasonAdded, this, &JournalSession::pushToShared);
    pushToShared();
}

JournalSession::~JournalSession()
{
    // The windows that listen are going away with this session.
    journalFile->disconnect();
    journalFile->writePending();
}

void JournalSession::pushToShared()
{
    const QString conninfo = SharedJournalSetting();
    if (conninfo.isEmpty() || !journalFile->isOpen())
        return;
    sharedPusher->push(journalFile->path(), conninfo);
}

bool JournalSession::technicianKnown(QWidget *window)
{
    return TechnicianWasSet() || ChangeTechnician(prompts, window);
}

bool ChangeTechnician(Prompts &prompts, QWidget *window)
{
    for (;;) {
        const auto name = prompts.askTechnicianName(window, TechnicianSetting());
        if (!name)
            return false;
        QString error;
        if (SetTechnician(*name, &error))
            return true;
        prompts.showError(error);
    }
}

std::optional<QString> BoxPrompts::askTechnicianName(QWidget *window, const QString &current)
{
    bool accepted = false;
    const QString name = QInputDialog::getText(
        window, QStringLiteral(u"Техник"),
        QStringLiteral(u"Каждая передача с прибором вносится в журнал с именем техника.\n"
                       u"Техник (его можно сменить в окне «Журнал…»):"),
        QLineEdit::Normal, current, &accepted);
    if (!accepted)
        return std::nullopt;
    return name;
}

} // namespace kliro
