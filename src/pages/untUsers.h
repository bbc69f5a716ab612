// Page 6, "Пользователи": the eight users' passwords and access levels, for viewing only.
// Nothing on it reacts to a click; "Показать" / "Скрыть" in the main window's button row
// toggles the passwords between masked and shown.
#pragma once

#include "columnCells.h"
#include "pageWidget.h"
#include "untData.h"

#include <array>

class QLabel;

namespace kliro {

class UsersPage : public PageWidget
{
    Q_OBJECT

public:
    explicit UsersPage(SharedData &data, QWidget *parent = nullptr);

    void refresh() override;
    QWidget *shownCell(int item, ColumnId column) const override;

    std::array<QLabel *, UserCount> lblUser{};
    std::array<QLabel *, UserCount> lblPassword{};
    std::array<QLabel *, UserCount> lblAccessLevel{};

private:
    // Builds the cell of `column` of `user`; returns the widget that shows its text.
    QWidget *buildCell(UserColumn column, int user);

    SharedData &data;
    ShownCells<UserColumnCount> shown{UserCount};
};

} // namespace kliro
