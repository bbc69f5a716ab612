// A question with answers of its own, for the moments a technician has more than yes or no to
// say: what to do after a write that stopped, whether to stop a write, whether to write in
// spite of warnings. Asked through Prompts::askChoice.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

namespace kliro {

struct Choice
{
    QMessageBox::Icon icon = QMessageBox::Question;
    QString text;
    QStringList answers;   // the buttons, left to right
    int defaultAnswer = 0; // Enter
    int escapeAnswer = 0;  // Esc, and the box closed by other means
};

} // namespace kliro
