#include "untUsers.h"

#include "pageRows.h"

#include <QLabel>
#include <QSignalBlocker>

namespace kliro {

namespace {

namespace Layout {
constexpr std::array<int, 3> CaptionLefts = {8, 132, 201}; // as UsersColumnCaptions()
constexpr int UserLeft = 8;
constexpr int PasswordLeft = 100;
constexpr int PasswordWidth = 100;
constexpr int LevelLeft = 240;
} // namespace Layout

} // namespace

UsersPage::UsersPage(SharedData &data, QWidget *parent) : PageWidget(parent), data(data)
{
    AddColumnCaptions(this, UsersColumnCaptions(), Layout::CaptionLefts);
    for (int user = 0; user < UserCount; ++user) {
        AddRowBand(this, user);
        const int top = PageRows::labelTop(user);
        lblUser[user] = AddCaption(this, UserTitle(user), Layout::UserLeft, top);

        // The password comes from the panel or a file: plain text, whatever it holds.
        QLabel *password = AddCaption(this, MaskedPasswordText(), Layout::PasswordLeft, top);
        password->setAlignment(Qt::AlignCenter);
        password->setFixedWidth(Layout::PasswordWidth);
        password->setProperty("tag", user);
        lblPassword[user] = password;

        QLabel *level = AddCaption(this, QString(), Layout::LevelLeft, top);
        level->setToolTip(AccessLevelHint());
        level->setProperty("tag", user);
        lblAccessLevel[user] = level;
    }
}

void UsersPage::refresh()
{
    const QSignalBlocker blocker(this);
    const UsersWorkingCopy &users = data.copies.users;
    for (int user = 0; user < UserCount; ++user) {
        lblPassword[user]->setText(users.passwordText(user));
        lblPassword[user]->setToolTip(PasswordHint(users.passwordsShown));
        lblAccessLevel[user]->setText(users.levelTexts[user]);
        lblAccessLevel[user]->adjustSize();
    }
}

} // namespace kliro
