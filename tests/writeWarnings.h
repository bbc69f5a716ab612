// Cases that write settings with contradictions in them (the sample panel has some) are about
// what goes to the panel: the box that lists the checks' warnings before a write is answered
// "Записать всё равно", and any other box with its Esc answer.
#pragma once

#include "choiceBox.h"
#include "transferCommands.h"

namespace kliro::test {

inline int answerWriteAnyway(const Choice &choice)
{
    const qsizetype anyway = choice.answers.indexOf(WriteWarningsAnswers().first());
    return anyway >= 0 ? int(anyway) : choice.escapeAnswer;
}

inline void writeInSpiteOfWarnings()
{
    setChoiceHandlerForTests(answerWriteAnyway);
}

} // namespace kliro::test
