// "Новый прибор": the site (one of the register's, or a new name) and the panel's name within
// it, for a panel the register does not know yet.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <optional>

class QComboBox;
class QLineEdit;

namespace kliro {

// A panel named by the technician: its site and its name within it.
struct NamedPanel
{
    QString site;
    QString panel;
};

class TfrmNewPanel : public QDialog
{
    Q_OBJECT

public:
    TfrmNewPanel(const QStringList &sites, QWidget *parent = nullptr);

    NamedPanel named() const;

    QComboBox *cbxSite;
    QLineEdit *edtPanel;
};

// The dialog, modal; none when closed without "Внести".
std::optional<NamedPanel> AskNewPanel(QWidget *parent, const QStringList &sites);

} // namespace kliro
