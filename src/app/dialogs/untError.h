// How the program tells the technician an error and asks its questions: one interface, handed by
// the main window to every collaborator that asks, so that nothing shows a box on its own.
// BoxPrompts shows the real modal boxes; tests give answers of their own, and no test ever
// waits on a modal window.
#pragma once

#include "choiceBox.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QMessageBox;
class QWidget;

namespace kliro {

// The program's title: the main window's caption and the question box's.
inline QString ApplicationTitle()
{
    return QStringLiteral(u"КЛИРО Конфигуратор");
}

// The answers to the question asked before edits would be lost.
enum class EditsAnswer
{
    Save,    // "Сохранить в файл", then go on
    Discard, // "Не сохранять": go on, the edits are lost
    GoBack,  // "Отмена": nothing happens
};

class Prompts
{
public:
    Prompts() = default;
    Prompts(const Prompts &) = delete;
    Prompts &operator=(const Prompts &) = delete;
    virtual ~Prompts() = default;

    // The one way an error reaches the technician. While an ErrorBatch on these prompts lives,
    // it is collected instead.
    void showError(const QString &text);

    // A yes/no question ("Да" / "Нет", "Нет" the default); true for "Да".
    virtual bool askYesNo(const QString &text) = 0;
    // The three-way question before edits would be lost: "Сохранить в файл" (the default,
    // Enter), "Не сохранять", "Отмена" (Esc).
    virtual EditsAnswer askAboutEdits(const QString &text) = 0;
    // A question with answers of its own; the index of the answer. `opened` hears of the box
    // while it is up, for the one who may close it early (the box then answers as Esc does).
    virtual int askChoice(const Choice &choice,
                          const std::function<void(QMessageBox *)> &opened = {}) = 0;
    // The technician's name, `current` offered to be accepted or changed; nothing when the
    // question was closed.
    virtual std::optional<QString> askTechnicianName(QWidget *window, const QString &current) = 0;

protected:
    // The error itself, once any batch is over.
    virtual void tellError(const QString &text) = 0;

private:
    friend class ErrorBatch;
    // The lines collected by the open batch; no batch is open while this holds nothing.
    std::optional<QStringList> batch;
};

// The messages of one operation (a load, a save) shown together: while one of these lives,
// showError collects; when it goes, everything collected appears in one box, one message a
// line. Batches inside a batch add to the outer one.
class ErrorBatch
{
public:
    explicit ErrorBatch(Prompts &prompts);
    ~ErrorBatch();
    ErrorBatch(const ErrorBatch &) = delete;
    ErrorBatch &operator=(const ErrorBatch &) = delete;

private:
    Prompts &prompts;
    bool outermost;
};

// The real boxes.
class BoxPrompts final : public Prompts
{
public:
    bool askYesNo(const QString &text) override;
    EditsAnswer askAboutEdits(const QString &text) override;
    int askChoice(const Choice &choice,
                  const std::function<void(QMessageBox *)> &opened = {}) override;
    std::optional<QString> askTechnicianName(QWidget *window, const QString &current) override;

protected:
    // Beeps, then shows the modal box: error icon, caption "Error", the text, one "OK".
    void tellError(const QString &text) override;
};

// For the programs nobody answers (pictures of the windows, the start-up measure): errors on
// the standard error output, every question answered as Esc answers it.
class PrintedPrompts final : public Prompts
{
public:
    bool askYesNo(const QString &) override { return false; }
    EditsAnswer askAboutEdits(const QString &) override { return EditsAnswer::GoBack; }
    int askChoice(const Choice &choice, const std::function<void(QMessageBox *)> &) override
    {
        return choice.escapeAnswer;
    }
    std::optional<QString> askTechnicianName(QWidget *, const QString &) override
    {
        return std::nullopt;
    }

protected:
    void tellError(const QString &text) override;
};

} // namespace kliro
