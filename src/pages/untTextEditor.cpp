#include "untTextEditor.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>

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
    memText->setPlainText(text);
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
