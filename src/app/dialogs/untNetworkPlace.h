// "Сетевой прибор…": a panel behind a serial device server added to the port list by its
// address, its kind, and for TLS the authority and the client's certificate; remembered in the
// program's settings.
#pragma once

#include "networkPlaces.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kliro {

// What a network place is called in the port list: "tcp://10.0.0.5:4001 — по сети, TCP".
QString NetworkPlaceText(const NetworkAddress &address);

class TfrmNetworkPlace : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmNetworkPlace(QWidget *parent);

    // Empty, with raw TCP chosen, and the address field focused.
    void start();

    QLineEdit *edtAddress;
    QComboBox *cbxKind;
    QLineEdit *edtAuthority;
    QLineEdit *edtCertificate;
    QLineEdit *edtKey;
    QLabel *lblProblem;
    QPushButton *btnAdd;

    void accept() override;

signals:
    // Remembered: the port list shows it and selects it.
    void placeAdded(const kliro::NetworkAddress &address);

private:
    void kindChosen();
    QWidget *fileRow(QLineEdit *edit, const QString &caption);
    QList<QWidget *> tlsRows;
};

} // namespace kliro
