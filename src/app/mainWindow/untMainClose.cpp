// The main window's end: the question before leaving a panel half-written or after a failed
// check (a way to repeat the write or restore the backup first), then the question before
// edits are lost, then closing with everything the window has open.
#include "choiceBox.h"
#include "panelMirror.h"
#include "transferCommands.h"
#include "untChanges.h"
#include "untError.h"
#include "untLink.h"
#include "untMain.h"
#include "untProgress.h"

#include <QApplication>
#include <QCloseEvent>
#include <QSerialPort>

namespace kliro {

// The answers of the question before closing on a panel left half-written.
QStringList CloseOnUnfinishedWriteAnswers()
{
    return {WriteStopAnswers()[int(WriteStopAnswer::Repeat)],
            WriteStopAnswers()[int(WriteStopAnswer::Restore)],
            QStringLiteral(u"Закрыть программу")};
}

bool TfrmMain::mayLeavePanel()
{
    const bool partly = link->mirror().partlyWritten();
    if (!partly && !transfers->writeLeftUnfinished())
        return true;
    QStringList answers = CloseOnUnfinishedWriteAnswers();
    QStringList lines{
        partly ? PartlyWrittenText() + u'.'
               : QStringLiteral(u"Прибор записан не полностью: последняя запись в прибор не "
                                u"завершена или не прошла проверку."),
        QString(), QStringLiteral(u"«Повторить запись» — записать то же ещё раз.")};
    if (transfers->canRestore())
        lines << QStringLiteral(u"«Восстановить копию» — вернуть прибору настройки из резервной "
                                u"копии, сделанной перед записью.");
    else
        answers.removeAt(1);
    lines << QStringLiteral(u"«Закрыть программу» — оставить прибор как есть.")
          << QStringLiteral(u"Esc — вернуться в программу.");
    // Until the technician chooses, nothing is closed: Esc is a way back, not out.
    const int cancel = int(answers.size());
    answers << QStringLiteral(u"Отмена");
    const int chosen =
        prompts.askChoice({QMessageBox::Warning, lines.join(u'\n'), answers, cancel, cancel});
    const QString answer = answers.value(chosen);
    if (answer == CloseOnUnfinishedWriteAnswers().last())
        return true;
    if (answer == CloseOnUnfinishedWriteAnswers().first())
        transfers->repeatWrite();
    else if (answer == CloseOnUnfinishedWriteAnswers()[1])
        transfers->restoreBackup();
    return false;
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    if (!mayLeavePanel()) {
        event->ignore();
        return;
    }
    if (!changes->mayLoseEdits(ShownChanges::Loss::Close)) {
        event->ignore();
        return;
    }
    FormClose();
    QWidget::closeEvent(event);
}

void TfrmMain::FormClose()
{
    // Nothing may go on once the window is closing: no transfer step acts on a late reply, and
    // the progress window's going does not put the main window back on top.
    link->shutdown();
    if (frmProgress)
        frmProgress->disconnect(this);
    // Whatever window is still up (a dialog, an editor, a picker, a message box) goes with the
    // main window, so nothing keeps the program running.
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window != this && window->isVisible())
            window->hide();
    // Errors from closing are of no interest any more: no handler hears of them.
    vcComPort->blockSignals(true);
    if (vcComPort->isOpen())
        vcComPort->close();
}

} // namespace kliro
