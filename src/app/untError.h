// The one way a message reaches the technician: a beep and a modal box. Tests replace the box
// with a recorder, so that no test ever waits on a modal window.
#pragma once

#include <QString>
#include <functional>

namespace kliro {

// The program's title: the main window's caption and the question box's.
inline QString ApplicationTitle()
{
    return QStringLiteral(u"КЛИРО Конфигуратор");
}

// Beeps, then shows the modal box: error icon, caption "Error", the text, one "OK".
void ShowError(const QString &text);

// The messages of one operation (a load, a save) shown together: while one of these lives,
// ShowError collects; when it goes, everything collected appears in one box, one message a
// line. Batches inside a batch add to the outer one.
class ErrorBatch
{
public:
    ErrorBatch();
    ~ErrorBatch();
    ErrorBatch(const ErrorBatch &) = delete;
    ErrorBatch &operator=(const ErrorBatch &) = delete;

private:
    bool outermost;
};

// A yes/no question in a modal box ("Да" / "Нет"); true for "Да".
bool AskYesNo(const QString &text);

// The answers to the question asked before edits would be lost.
enum class EditsAnswer
{
    Save,    // "Сохранить в файл", then go on
    Discard, // "Не сохранять": go on, the edits are lost
    GoBack,  // "Отмена": nothing happens
};

// The three-way question before edits would be lost: "Сохранить в файл" (the default, Enter),
// "Не сохранять", "Отмена" (Esc).
EditsAnswer AskAboutEdits(const QString &text);

// With a handler set, ShowError, AskYesNo and AskAboutEdits call it instead of showing a
// box; an empty function brings the boxes back.
void setErrorHandlerForTests(std::function<void(const QString &)> handler);
void setQuestionHandlerForTests(std::function<bool(const QString &)> handler);
void setEditsQuestionHandlerForTests(std::function<EditsAnswer(const QString &)> handler);

} // namespace kliro
