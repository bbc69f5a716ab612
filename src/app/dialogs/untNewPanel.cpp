/*
 * Asks for a site and a panel name in a modal dialog and gives both back trimmed, or nothing if
 * the dialog was not accepted. AskNewPanel() runs the dialog and reads named() only after
 * acceptance. The check set up in the constructor keeps the accepting button disabled while either
 * name is blank, which is what makes both names non-empty by then.
 */
#include "untNewPanel.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kliro {

TfrmNewPanel::TfrmNewPanel(const QStringList &sites, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmNewPanel"));
    setWindowTitle(QStringLiteral(u"Новый прибор"));
    auto *form = new QFormLayout(this);
    auto *note = new QLabel(QStringLiteral(u"Прибор будет внесён в реестр объектов, а это "
                                           u"считывание отнесено к нему."),
                            this);
    note->setWordWrap(true);
    form->addRow(note);
    cbxSite = new QComboBox(this);
    cbxSite->setObjectName(QStringLiteral("cbxSite"));
    cbxSite->setEditable(true);
    // Without this, Enter in the editable box would add the typed text to its list; here the text
    // is only read through currentText().
    cbxSite->setInsertPolicy(QComboBox::NoInsert);
    cbxSite->addItems(sites);
    // Filling an empty box selects its first entry. Clearing the index and the text makes the user
    // pick or type a site, so the panel does not land under the first listed one unnoticed.
    cbxSite->setCurrentIndex(-1);
    cbxSite->setEditText({});
    cbxSite->setMinimumContentsLength(30);
    edtPanel = new QLineEdit(QStringLiteral(u"Прибор 1"), this);
    edtPanel->setObjectName(QStringLiteral("edtPanel"));
    auto *siteLabel = new QLabel(QStringLiteral(u"&Объект:"), this);
    siteLabel->setBuddy(cbxSite);
    auto *panelLabel = new QLabel(QStringLiteral(u"&Прибор:"), this);
    panelLabel->setBuddy(edtPanel);
    form->addRow(siteLabel, cbxSite);
    form->addRow(panelLabel, edtPanel);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton *ok = buttons->button(QDialogButtonBox::Ok);
    ok->setText(QStringLiteral(u"Внести"));
    ok->setDefault(true);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral(u"Не указывать"));
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // "Внести" only with both names given.
    const auto check = [this, ok] {
        ok->setEnabled(!cbxSite->currentText().trimmed().isEmpty() &&
                       !edtPanel->text().trimmed().isEmpty());
    };
    connect(cbxSite, &QComboBox::editTextChanged, this, check);
    connect(edtPanel, &QLineEdit::textChanged, this, check);
    // The fields were filled before the connections were made, so the first state is set by hand:
    // the site is empty and the button starts disabled.
    check();
    cbxSite->setFocus();
}

NamedPanel TfrmNewPanel::named() const
{
    return {cbxSite->currentText().trimmed(), edtPanel->text().trimmed()};
}

std::optional<NamedPanel> AskNewPanel(QWidget *parent, const QStringList &sites)
{
    TfrmNewPanel dialog(sites, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.named();
}

} // namespace kliro
