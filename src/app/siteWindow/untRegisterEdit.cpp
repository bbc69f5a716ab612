/*
 * Builds a dialog with one text line per given field and hands the typed texts to a callback when
 * it is accepted. The constructor fills `lines` in the order of the fields, values() reads them
 * trimmed in that same order, and accept() passes them to `save`, closing the dialog on true
 * alone. Cancelling goes through QDialog::reject() and does not call `save`.
 */
#include "untRegisterEdit.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

namespace kliro {

TfrmRegisterEdit::TfrmRegisterEdit(const QString &title, const QList<RegisterField> &fields,
                                   std::function<bool(const QStringList &values)> save,
                                   QWidget *parent)
    : QDialog(parent), save(std::move(save))
{
    setObjectName(QStringLiteral("frmRegisterEdit"));
    setWindowTitle(title);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto *form = new QFormLayout(this);
    for (const RegisterField &field : fields) {
        auto *line = new QLineEdit(field.value, this);
        line->setObjectName(QLatin1StringView(field.name));
        line->setMinimumWidth(line->fontMetrics().averageCharWidth() * 40);
        form->addRow(field.caption, line);
        lines << line;
    }
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok =
        buttons->addButton(QStringLiteral(u"Сохранить"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnSave"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral(u"Отмена"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("btnCancel"));
    // accept() is virtual, so this connection reaches the override below, as does Enter through
    // the default button.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

QStringList TfrmRegisterEdit::values() const
{
    QStringList texts;
    for (const QLineEdit *line : lines)
        texts << line->text().trimmed();
    return texts;
}

void TfrmRegisterEdit::accept()
{
    // Refused, the dialog stays with what was typed: the message says what to change.
    if (save(values()))
        QDialog::accept();
}

} // namespace kliro
