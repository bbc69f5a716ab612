#include "untTextEditor.h"

#include <QPlainTextEdit>
#include <QPushButton>

namespace kliro {

TfrmTextEditor::TfrmTextEditor(QWidget *mainWindow) : SecondaryWindow(mainWindow, QSize(417, 263))
{
    memText = new QPlainTextEdit(this);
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
    emit textAccepted(memText->toPlainText());
    hide();
}

void TfrmTextEditor::btnCancelClick()
{
    hide();
}

} // namespace kliro
