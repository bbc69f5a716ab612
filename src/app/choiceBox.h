// A question with answers of its own, for the moments a technician has more than yes or no to
// say: what to do after a write that stopped, whether to stop a write, whether to write in
// spite of warnings. Tests answer it through a handler, so that no test waits on a modal box.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <functional>

namespace kliro {

struct Choice
{
    QMessageBox::Icon icon = QMessageBox::Question;
    QString text;
    QStringList answers;   // the buttons, left to right
    int defaultAnswer = 0; // Enter
    int escapeAnswer = 0;  // Esc, and the box closed by other means
};

// Shows the box and returns the index of the answer. `opened` hears of the box while it is up,
// for the one who may close it early (the box then answers as Esc does).
int AskChoice(const Choice &choice, const std::function<void(QMessageBox *)> &opened = {});

// With a handler set, AskChoice calls it instead of showing a box; an empty function brings
// the box back.
void setChoiceHandlerForTests(std::function<int(const Choice &)> handler);

} // namespace kliro
