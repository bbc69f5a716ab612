/*
 * Messages and questions pass through here on their way to a modal box. An error goes to the open
 * batch if there is one, else to a handler if one is set, else to the box; questions skip the
 * batch, since their callers wait for an answer. The handlers and the batch are function-local
 * statics shared by the whole program, with no locking, so all calls belong on the GUI thread.
 */
#include "untError.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <optional>
#include <utility>

namespace kliro {

namespace {

std::function<void(const QString &)> &errorHandler()
{
    static std::function<void(const QString &)> handler;
    return handler;
}

// The lines collected by the open batch; no batch is open while this holds nothing.
std::optional<QStringList> &batchLines()
{
    static std::optional<QStringList> lines;
    return lines;
}

std::function<bool(const QString &)> &questionHandler()
{
    static std::function<bool(const QString &)> handler;
    return handler;
}

std::function<EditsAnswer(const QString &)> &editsQuestionHandler()
{
    static std::function<EditsAnswer(const QString &)> handler;
    return handler;
}

} // namespace

ErrorBatch::ErrorBatch() : outermost(!batchLines())
{
    // Only the batch that finds none open starts the list; inner ones leave it alone, so their end
    // shows nothing.
    if (outermost)
        batchLines() = QStringList();
}

ErrorBatch::~ErrorBatch()
{
    if (!outermost)
        return;
    // The list is taken out and the batch closed before ShowError runs; with it still open,
    // ShowError would append the joined text to it and no box would appear.
    const QStringList lines = *std::exchange(batchLines(), std::nullopt);
    if (!lines.isEmpty())
        ShowError(lines.join(u'\n'));
}

void ShowError(const QString &text)
{
    // Checked before the handler, so a handler too receives a batch as one text, its messages
    // separated by newlines.
    if (batchLines()) {
        batchLines()->append(text);
        return;
    }
    if (errorHandler()) {
        errorHandler()(text);
        return;
    }
    QApplication::beep();
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), text, QMessageBox::Ok);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    // Messages quote file names and file contents: never read as markup.
    box.setTextFormat(Qt::PlainText);
    // The main window stays on top once the port is open; the box must not hide behind it.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

bool AskYesNo(const QString &text)
{
    if (questionHandler())
        return questionHandler()(text);
    QMessageBox box(QMessageBox::Question, ApplicationTitle(), text,
                    QMessageBox::Yes | QMessageBox::No);
    box.setTextFormat(Qt::PlainText);
    box.button(QMessageBox::Yes)->setText(QStringLiteral(u"Да"));
    box.button(QMessageBox::No)->setText(QStringLiteral(u"Нет"));
    // Enter answers "Нет", so a hasty key press never agrees.
    box.setDefaultButton(QMessageBox::No);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    return box.exec() == QMessageBox::Yes;
}

EditsAnswer AskAboutEdits(const QString &text)
{
    if (editsQuestionHandler())
        return editsQuestionHandler()(text);
    QMessageBox box(QMessageBox::Warning, ApplicationTitle(), text);
    QPushButton *save = box.addButton(QStringLiteral(u"Сохранить в файл"), QMessageBox::AcceptRole);
    QPushButton *discard =
        box.addButton(QStringLiteral(u"Не сохранять"), QMessageBox::DestructiveRole);
    QPushButton *back = box.addButton(QStringLiteral(u"Отмена"), QMessageBox::RejectRole);
    box.setDefaultButton(save);
    box.setEscapeButton(back);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
    if (box.clickedButton() == save)
        return EditsAnswer::Save;
    if (box.clickedButton() == discard)
        return EditsAnswer::Discard;
    // Anything but the first two buttons counts as going back, so the edits stay.
    return EditsAnswer::GoBack;
}

void setErrorHandlerForTests(std::function<void(const QString &)> handler)
{
    errorHandler() = std::move(handler);
}

void setQuestionHandlerForTests(std::function<bool(const QString &)> handler)
{
    questionHandler() = std::move(handler);
}

void setEditsQuestionHandlerForTests(std::function<EditsAnswer(const QString &)> handler)
{
    editsQuestionHandler() = std::move(handler);
}

} // namespace kliro
