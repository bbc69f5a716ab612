// The window tests' environment: an answer for every question the program can ask, so that no
// test ever waits on a modal box, whatever its home holds. Every window test holds one (a member
// of its test object) and hands its prompts to the windows it makes; a case that wants other
// answers sets its own handler, and an empty handler brings the standing answer back:
// - an error is recorded in `errors`;
// - a yes/no question is answered "Нет", as Enter answers the box;
// - the question before edits would be lost, "Не сохранять";
// - the box that lists the checks' warnings before a write, "Записать всё равно" (the sample
//   panel has contradictions); any other choice, its Esc answer;
// - the technician's name, accepted as offered.
#pragma once

#include "transferCommands.h"
#include "untError.h"

#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <optional>
#include <utility>

namespace kliro::test {

inline int answerWriteAnyway(const Choice &choice)
{
    const qsizetype anyway = choice.answers.indexOf(WriteWarningsAnswers().first());
    return anyway >= 0 ? int(anyway) : choice.escapeAnswer;
}

class TestPrompts final : public Prompts
{
public:
    void setErrorHandler(std::function<void(const QString &)> handler)
    {
        errorHandler = std::move(handler);
    }
    void setQuestionHandler(std::function<bool(const QString &)> handler)
    {
        questionHandler = std::move(handler);
    }
    void setEditsQuestionHandler(std::function<EditsAnswer(const QString &)> handler)
    {
        editsHandler = std::move(handler);
    }
    void setChoiceHandler(std::function<int(const Choice &)> handler)
    {
        choiceHandler = std::move(handler);
    }
    // Given the name offered.
    void
    setTechnicianQuestionHandler(std::function<std::optional<QString>(const QString &)> handler)
    {
        technicianHandler = std::move(handler);
    }

    QStringList errors; // those no handler took

    bool askYesNo(const QString &text) override
    {
        return questionHandler ? questionHandler(text) : false;
    }
    EditsAnswer askAboutEdits(const QString &text) override
    {
        return editsHandler ? editsHandler(text) : EditsAnswer::Discard;
    }
    int askChoice(const Choice &choice, const std::function<void(QMessageBox *)> &) override
    {
        return choiceHandler ? choiceHandler(choice) : answerWriteAnyway(choice);
    }
    std::optional<QString> askTechnicianName(QWidget *, const QString &current) override
    {
        return technicianHandler ? technicianHandler(current) : std::optional<QString>(current);
    }

protected:
    void tellError(const QString &text) override
    {
        if (errorHandler)
            errorHandler(text);
        else
            errors << text;
    }

private:
    std::function<void(const QString &)> errorHandler;
    std::function<bool(const QString &)> questionHandler;
    std::function<EditsAnswer(const QString &)> editsHandler;
    std::function<int(const Choice &)> choiceHandler;
    std::function<std::optional<QString>(const QString &)> technicianHandler;
};

// Held by the test object; the windows a case makes find its prompts through testPrompts().
class WindowTestEnvironment
{
public:
    WindowTestEnvironment()
    {
        if (current())
            qFatal("one window test environment at a time");
        current() = this;
    }
    ~WindowTestEnvironment() { current() = nullptr; }
    WindowTestEnvironment(const WindowTestEnvironment &) = delete;
    WindowTestEnvironment &operator=(const WindowTestEnvironment &) = delete;

    TestPrompts prompts;

    static WindowTestEnvironment *&current()
    {
        static WindowTestEnvironment *environment = nullptr;
        return environment;
    }
};

// The prompts of the test's environment; a window made without one is a fault of the test.
inline TestPrompts &testPrompts()
{
    WindowTestEnvironment *environment = WindowTestEnvironment::current();
    if (!environment)
        qFatal("a window test makes its windows with a WindowTestEnvironment alive");
    return environment->prompts;
}

} // namespace kliro::test
