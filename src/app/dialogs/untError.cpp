#include "untError.h"

#include "windowKeys.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <cstdio>
#include <utility>

namespace kliro {

void Prompts::showError(const QString &text)
{
    if (batch)
        batch->append(text);
    else
        tellError(text);
}

ErrorBatch::ErrorBatch(Prompts &prompts) : prompts(prompts), outermost(!prompts.batch)
{
    if (outermost)
        prompts.batch = QStringList();
}

ErrorBatch::~ErrorBatch()
{
    if (!outermost)
        return;
    const QStringList lines = *std::exchange(prompts.batch, std::nullopt);
    if (!lines.isEmpty())
        prompts.showError(lines.join(u'\n'));
}

void BoxPrompts::tellError(const QString &text)
{
    QApplication::beep();
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), text, QMessageBox::Ok);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    // Messages quote file names and file contents: never read as markup.
    box.setTextFormat(Qt::PlainText);
    // The main window stays on top once the port is open; the box must not hide behind it.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

bool BoxPrompts::askYesNo(const QString &text)
{
    QMessageBox box(QMessageBox::Question, ApplicationTitle(), text,
                    QMessageBox::Yes | QMessageBox::No);
    box.setTextFormat(Qt::PlainText);
    box.button(QMessageBox::Yes)->setText(QStringLiteral(u"Да"));
    box.button(QMessageBox::No)->setText(QStringLiteral(u"Нет"));
    box.setDefaultButton(QMessageBox::No);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    // The Enter that asked for the box, held, answers nothing in it.
    HeldKeysFilter::installOn(&box);
    return box.exec() == QMessageBox::Yes;
}

EditsAnswer BoxPrompts::askAboutEdits(const QString &text)
{
    QMessageBox box(QMessageBox::Warning, ApplicationTitle(), text);
    QPushButton *save = box.addButton(QStringLiteral(u"Сохранить в файл"), QMessageBox::AcceptRole);
    QPushButton *discard =
        box.addButton(QStringLiteral(u"Не сохранять"), QMessageBox::DestructiveRole);
    QPushButton *back = box.addButton(QStringLiteral(u"Отмена"), QMessageBox::RejectRole);
    box.setDefaultButton(save);
    box.setEscapeButton(back);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    HeldKeysFilter::installOn(&box);
    box.exec();
    if (box.clickedButton() == save)
        return EditsAnswer::Save;
    if (box.clickedButton() == discard)
        return EditsAnswer::Discard;
    return EditsAnswer::GoBack;
}

void PrintedPrompts::tellError(const QString &text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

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
    HeldKeysFilter::installOn(&box);
    if (opened)
        opened(&box);
    box.exec();
    const qsizetype chosen = buttons.indexOf(box.clickedButton());
    return chosen >= 0 ? int(chosen) : choice.escapeAnswer;
}

} // namespace kliro
