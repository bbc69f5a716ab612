#include "choiceBox.h"

#include "untError.h"

#include <QPushButton>

namespace kliro {

int BoxPrompts::askChoice(const Choice &choice, const std::function<void(QMessageBox *)> &opened)
{
    QMessageBox box(choice.icon, ApplicationTitle(), choice.text);
    // Messages quote port and file names: never read as markup.
    box.setTextFormat(Qt::PlainText);
    QList<QPushButton *> buttons;
    for (qsizetype i = 0; i < choice.answers.size(); ++i)
        buttons << box.addButton(choice.answers[i], i == choice.escapeAnswer
                                                        ? QMessageBox::RejectRole
                                                        : QMessageBox::AcceptRole);
    if (!buttons.isEmpty()) {
        box.setDefaultButton(buttons.value(choice.defaultAnswer, buttons.first()));
        box.setEscapeButton(buttons.value(choice.escapeAnswer, buttons.first()));
    }
    // The main window stays on top once the port is open; the box must not hide behind it.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    if (opened)
        opened(&box);
    box.exec();
    const qsizetype chosen = buttons.indexOf(box.clickedButton());
    return chosen >= 0 ? int(chosen) : choice.escapeAnswer;
}

} // namespace kliro
