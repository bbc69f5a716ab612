// Page 6, "Пользователи": the eight users' passwords and access levels, for viewing only.
// Nothing on it reacts to a click; "Показать" / "Скрыть" in the main window's button row
// toggles the passwords between masked and shown.
#pragma once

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

    std::array<QLabel *, UserCount> lblUser{};
    std::array<QLabel *, UserCount> lblPassword{};
    std::array<QLabel *, UserCount> lblAccessLevel{};

private:
    SharedData &data;
};

} // namespace kliro
