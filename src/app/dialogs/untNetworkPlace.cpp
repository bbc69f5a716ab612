/*
 * Turns a typed host and port, a kind of link and, for TLS, up to three PEM file paths into a
 * NetworkPlace and has it stored. The row of the kind box serves both as the NetworkKind value and
 * as the index into SchemeOf, so those orders must agree. kindChosen() shows or hides the TLS rows
 * as that row changes. accept() parses the text, checks the certificate pair and stores the place;
 * it closes the dialog and emits placeAdded only once all three have succeeded. start() empties
 * the fields, so that one dialog object can be used repeatedly.
 */
#include "untNetworkPlace.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kliro {

QString NetworkPlaceText(const NetworkAddress &address)
{
    return QStringLiteral(u"%1 — %2").arg(address.text(), NetworkKindText(address.kind));
}

namespace {

const QString SchemeOf[] = {QStringLiteral("tcp"), QStringLiteral("rfc2217"),
                            QStringLiteral("tls")};

} // namespace

TfrmNetworkPlace::TfrmNetworkPlace(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmNetworkPlace"));
    setWindowTitle(QStringLiteral(u"Сетевой прибор"));
    auto *form = new QFormLayout(this);

    edtAddress = new QLineEdit(this);
    edtAddress->setObjectName(QStringLiteral("edtAddress"));
    edtAddress->setPlaceholderText(QStringLiteral(u"10.0.0.5:4001"));
    edtAddress->setToolTip(QStringLiteral(u"Узел (имя или IP-адрес) и порт сервера "
                                          u"последовательного порта, за которым стоит прибор"));
    auto *address = new QLabel(QStringLiteral(u"&Адрес (узел:порт):"), this);
    address->setBuddy(edtAddress);
    form->addRow(address, edtAddress);

    cbxKind = new QComboBox(this);
    cbxKind->setObjectName(QStringLiteral("cbxKind"));
    // The TLS row has to stand at int(NetworkKind::Tls), because kindChosen() compares the bare
    // index with that value.
    cbxKind->addItem(NetworkKindText(NetworkKind::Tcp));
    cbxKind->addItem(NetworkKindText(NetworkKind::Rfc2217));
    cbxKind->addItem(NetworkKindText(NetworkKind::Tls));
    auto *kind = new QLabel(QStringLiteral(u"&Вид связи:"), this);
    kind->setBuddy(cbxKind);
    form->addRow(kind, cbxKind);

    auto *warning = new QLabel(
        QStringLiteral(u"TCP и RFC 2217 передают настройки и пароли прибора без проверки "
                       u"подлинности и без шифрования: только в защищённой сети (VPN) или "
                       u"выберите TLS с сертификатом клиента."),
        this);
    warning->setObjectName(QStringLiteral("lblNoProtection"));
    warning->setWordWrap(true);
    form->addRow(warning);

    edtAuthority = new QLineEdit(this);
    edtAuthority->setObjectName(QStringLiteral("edtAuthority"));
    edtAuthority->setPlaceholderText(QStringLiteral(u"системные центры сертификации"));
    edtCertificate = new QLineEdit(this);
    edtCertificate->setObjectName(QStringLiteral("edtCertificate"));
    edtCertificate->setPlaceholderText(QStringLiteral(u"без сертификата клиента"));
    edtKey = new QLineEdit(this);
    edtKey->setObjectName(QStringLiteral("edtKey"));
    edtKey->setPlaceholderText(QStringLiteral(u"ключ PEM без пароля"));
    const std::pair<QLineEdit *, QString> files[] = {
        {edtAuthority, QStringLiteral(u"&Центр сертификации:")},
        {edtCertificate, QStringLiteral(u"&Сертификат клиента:")},
        {edtKey, QStringLiteral(u"&Ключ клиента:")},
    };
    for (const auto &[edit, caption] : files) {
        auto *label = new QLabel(caption, this);
        label->setBuddy(edit);
        QWidget *row = fileRow(edit, caption);
        form->addRow(label, row);
        // Both the label and the row widget are kept, so that kindChosen() hides the whole line
        // and not just its field.
        tlsRows << label << row;
    }

    lblProblem = new QLabel(this);
    lblProblem->setObjectName(QStringLiteral("lblProblem"));
    lblProblem->setTextFormat(Qt::PlainText);
    lblProblem->setWordWrap(true);
    lblProblem->setStyleSheet(QStringLiteral("color: #C00000"));
    form->addRow(lblProblem);

    auto *buttons = new QDialogButtonBox(this);
    btnAdd = buttons->addButton(QStringLiteral(u"Добавить"), QDialogButtonBox::AcceptRole);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnAdd->setDefault(true);
    buttons->addButton(QStringLiteral(u"Отмена"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmNetworkPlace::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TfrmNetworkPlace::reject);
    form->addRow(buttons);

    // The first addItem already moved the index from -1 to 0, before this connection existed.
    // Hence the call by hand below: without it the TLS rows would stay visible while TCP is
    // chosen.
    connect(cbxKind, &QComboBox::currentIndexChanged, this, &TfrmNetworkPlace::kindChosen);
    resize(460, sizeHint().height());
    kindChosen();
}

// Puts the edit and a browse button side by side in one widget. The edit is reparented to the row,
// which the dialog owns, so the dialog's pointers to its edits stay valid as long as the dialog
// lives.
QWidget *TfrmNetworkPlace::fileRow(QLineEdit *edit, const QString &caption)
{
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    edit->setParent(row);
    layout->addWidget(edit);
    auto *browse = new QPushButton(QStringLiteral(u"…"), row);
    // Push buttons in a QDialog are auto-default unless told otherwise; a focused browse button
    // would then take Enter away from btnAdd.
    browse->setAutoDefault(false);
    // The buttons all show the same "…", so each takes its spoken name from its caption: "&Ключ
    // клиента:" gives "Ключ клиента: выбрать файл". The caption is copied first because remove()
    // changes the string in place.
    browse->setAccessibleName(QString(caption).remove(u'&').remove(u':') +
                              QStringLiteral(u": выбрать файл"));
    browse->setFixedWidth(28);
    layout->addWidget(browse);
    connect(browse, &QPushButton::clicked, this, [this, edit, caption] {
        const QString path = QFileDialog::getOpenFileName(
            this, QString(caption).remove(u'&').remove(u':'), edit->text(),
            QStringLiteral(u"Файлы PEM (*.pem *.crt *.key);;Все файлы (*)"));
        // An empty path means the chooser was cancelled; what was typed before stays.
        if (!path.isEmpty())
            edit->setText(path);
    });
    return row;
}

void TfrmNetworkPlace::kindChosen()
{
    const bool tls = cbxKind->currentIndex() == int(NetworkKind::Tls);
    for (QWidget *widget : tlsRows)
        widget->setVisible(tls);
    adjustSize();
}

void TfrmNetworkPlace::start()
{
    edtAddress->clear();
    edtAuthority->clear();
    edtCertificate->clear();
    edtKey->clear();
    lblProblem->clear();
    // This signals only when the row really changes. If it was 0 already, the TLS rows are hidden
    // already, so nothing is missed.
    cbxKind->setCurrentIndex(0);
    edtAddress->setFocus();
}

void TfrmNetworkPlace::accept()
{
    QString typed = edtAddress->text().trimmed();
    // A full address typed in decides the kind itself.
    if (!LooksLikeNetworkAddress(typed))
        typed = SchemeOf[cbxKind->currentIndex()] + QStringLiteral("://") + typed;
    const auto address = ParseNetworkAddress(typed);
    if (!address) {
        lblProblem->setText(QStringLiteral(u"Адрес не понят: нужны узел и порт, например "
                                           u"10.0.0.5:4001 или panel.local:4001."));
        edtAddress->setFocus();
        return;
    }
    NetworkPlace place{*address, {}};
    // The parsed kind counts here, not the row of the box, since a full address may name another
    // kind. Paths left in the fields from an earlier choice of TLS are not stored with a place of
    // another kind.
    if (address->kind == NetworkKind::Tls) {
        place.tls = {edtAuthority->text().trimmed(), edtCertificate->text().trimmed(),
                     edtKey->text().trimmed()};
        // Both empty or both filled pass; one alone is refused and the focus goes to the empty
        // one. The authority may be left empty in either case.
        if (place.tls.certificate.isEmpty() != place.tls.key.isEmpty()) {
            lblProblem->setText(QStringLiteral(u"Сертификат клиента и его ключ указываются "
                                               u"вместе."));
            (place.tls.certificate.isEmpty() ? edtCertificate : edtKey)->setFocus();
            return;
        }
    }
    // On failure the dialog stays open with its fields intact, so the user can try again or
    // cancel.
    if (!RememberNetworkPlace(place)) {
        lblProblem->setText(QStringLiteral(u"Адрес не сохранён: настройки программы не "
                                           u"записываются."));
        return;
    }
    // The base class is named because a plain accept() would call this method again. The dialog is
    // closed before placeAdded goes out, so its receivers run with the dialog already out of the
    // way.
    QDialog::accept();
    emit placeAdded(*address);
}

} // namespace kliro
