// A site's or a panel's texts edited for the register: one line per field, "Сохранить" (Enter)
// and "Отмена" (Esc). The register says whether it takes them; a refused change leaves the
// dialog open with what was typed, the register's message shown.
#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>
#include <functional>

class QLineEdit;

namespace kliro {

struct RegisterField
{
    const char *name; // the line's object name
    QString caption;  // "&Название:"
    QString value;
};

class TfrmRegisterEdit : public QDialog
{
    Q_OBJECT

public:
    // `save` takes the fields' texts in their order: true when the register took them.
    TfrmRegisterEdit(const QString &title, const QList<RegisterField> &fields,
                     std::function<bool(const QStringList &values)> save, QWidget *parent);

    QStringList values() const;
    QList<QLineEdit *> lines;

public slots:
    void accept() override;

private:
    std::function<bool(const QStringList &)> save;
};

} // namespace kliro
