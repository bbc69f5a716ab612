#include "untTextEditor.h"

#include "untSettingsFile.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolTip>

namespace kliro {

QString ExactText(const QPlainTextEdit *edit)
{
    // toPlainText() would turn a no-break space (0xA0 in the file) into a plain space.
    QString text = edit->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}

TfrmTextEditor::TfrmTextEditor(QWidget *mainWindow) : SecondaryWindow(mainWindow, QSize(417, 263))
{
    setAccessibleName(QStringLiteral(u"Описание настроек"));
    memText = new QPlainTextEdit(this);
    memText->setAccessibleName(QStringLiteral(u"Описание"));
    memText->setGeometry(8, 8, 401, 217);
    memText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Long lines wrap: the editor has a vertical scroll bar only.
    memText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memText->setLineWrapMode(QPlainTextEdit::WidgetWidth);

    btnOK = new QPushButton(QStringLiteral(u"ОК"), this);
    btnOK->setGeometry(232, 232, 80, 22);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral(u"Отмена"), this);
    btnCancel->setGeometry(329, 232, 80, 22);
    btnCancel->setAutoDefault(false);

    connect(btnOK, &QPushButton::clicked, this, &TfrmTextEditor::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmTextEditor::btnCancelClick);
    // Esc and the window manager's close end up here as a rejection: the same as "Отмена".
    connect(this, &QDialog::rejected, this, &TfrmTextEditor::btnCancelClick);
    // Enter starts a new line in the text; Ctrl+Enter is "ОК" from the keyboard.
    memText->installEventFilter(this);
    // Typed, pasted or dropped alike: what a settings file cannot hold does not get in.
    connect(memText->document(), &QTextDocument::contentsChange, this,
            &TfrmTextEditor::refuseWhatFilesCannotHold);
}

QString RefusedCharactersText(const QString &refused)
{
    return QStringLiteral(u"Знаки «%1» не сохранить в файле настроек (кодировка windows-1251): "
                          u"они не вставлены.")
        .arg(refused);
}

void TfrmTextEditor::refuseWhatFilesCannotHold(int from, int, int added)
{
    if (refusing || added <= 0)
        return;
    QTextDocument *document = memText->document();
    QTextCursor range(document);
    range.setPosition(std::min(from, document->characterCount() - 1));
    range.setPosition(std::min(from + added, document->characterCount() - 1),
                      QTextCursor::KeepAnchor);
    // Line breaks come as the document's own separators: no character of the text.
    QString inserted = range.selectedText();
    inserted.replace(QChar::ParagraphSeparator, u'\n');
    inserted.replace(QChar::LineSeparator, u'\n');
    const QString refused = CharactersFileCannotHold(inserted);
    if (refused.isEmpty())
        return;
    QString kept;
    for (const char32_t c : inserted.toUcs4()) {
        const QString one = QString::fromUcs4(&c, 1);
        if (!refused.contains(one))
            kept += one;
    }
    refusing = true;
    range.insertText(kept);
    refusing = false;
    memText->setTextCursor(range);
    lastRefused = refused;
    QApplication::beep();
    const QString text = RefusedCharactersText(refused);
    memText->setToolTip(text);
    QToolTip::showText(memText->mapToGlobal(memText->cursorRect().bottomLeft()), text, memText);
}

bool TfrmTextEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == memText && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            key->modifiers().testFlag(Qt::ControlModifier)) {
            btnOKClick();
            return true;
        }
    }
    return SecondaryWindow::eventFilter(watched, event);
}

void TfrmTextEditor::edit(const QString &text)
{
    lastRefused.clear();
    memText->setToolTip(QString());
    // What is there already stays as it is: a save names what it cannot hold.
    refusing = true;
    memText->setPlainText(text);
    refusing = false;
    memText->setFocus();
    show();
    raise();
    activateWindow();
}

void TfrmTextEditor::btnOKClick()
{
    emit textAccepted(ExactText(memText));
    hide();
}

void TfrmTextEditor::btnCancelClick()
{
    hide();
}

} // namespace kliro
