// Page 6, "Пользователи": the eight users' passwords and access levels, for viewing only.
// Nothing on it reacts to a click; "Показать" / "Скрыть" in the main window's button row
// toggles the passwords between masked and shown.
#pragma once

#include "columnCells.h"
#include "pageWidget.h"
#include "untData.h"

namespace kliro {

class UsersPage : public PageWidget
{
    Q_OBJECT

public:
    explicit UsersPage(SharedData &data, QWidget *parent = nullptr);

    void refresh() override;
    QWidget *shownCell(int item, ColumnId column) const override;

private:
    ColumnCells<UserColumn, UsersWorkingCopy, UserColumnCount> cells;
};

} // namespace kliro
