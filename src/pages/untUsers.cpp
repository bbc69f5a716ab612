/*
 * Shows each user's password and access level in plain labels and never writes to the shared data.
 * The constructor creates the labels, with the passwords masked and the levels empty; refresh()
 * then fills them from the users working copy, which also holds whether passwords are shown.
 */
#include "untUsers.h"

#include "pageRows.h"

#include <QLabel>
#include <QSignalBlocker>

namespace kliro {

namespace {

namespace Layout {
constexpr std::array<int, 3> CaptionLefts = {8, 132, 201}; // as UsersColumnCaptions()
constexpr int UserLeft = 8;
// The password has a fixed width, the level is sized to its text.
constexpr ColumnPlaces<UserColumn, CellPlace, UserColumnCount> Cells{{{
    {UserColumn::Password, {100, 100}},
    {UserColumn::AccessLevel, {240, 0}},
}}};
static_assert(Cells.inIdOrder());
} // namespace Layout

} // namespace

UsersPage::UsersPage(SharedData &data, QWidget *parent) : PageWidget(parent), data(data)
{
    AddColumnCaptions(this, UsersColumnCaptions(), Layout::CaptionLefts);
    for (int user = 0; user < UserCount; ++user) {
        AddRowBand(this, user);
        lblUser[user] =
            AddCaption(this, UserTitle(user), Layout::UserLeft, PageRows::labelTop(user));
        for (const auto &column : UserColumns())
            shown.set(user, column.id, buildCell(column.id, user));
    }
}

QWidget *UsersPage::buildCell(UserColumn column, int user)
{
    const CellPlace &place = Layout::Cells[column];
    const int top = PageRows::labelTop(user);
    switch (column) {
    case UserColumn::Password: {
        // The password comes from the panel or a file: plain text, whatever it holds.
        QLabel *password = AddCaption(this, MaskedPasswordText(), place.labelLeft, top);
        password->setAlignment(Qt::AlignCenter);
        // The fixed width and centring keep the column steady when the text changes between masked
        // and shown.
        password->setFixedWidth(place.labelWidth);
        // Stores the user's index on the label itself, where code holding only the widget can read
        // it.
        password->setProperty("tag", user);
        lblPassword[user] = password;
        return password;
    }
    case UserColumn::AccessLevel: {
        // Empty until the first refresh(), which sets both text and size.
        QLabel *level = AddCaption(this, QString(), place.labelLeft, top);
        level->setToolTip(AccessLevelHint());
        level->setProperty("tag", user);
        lblAccessLevel[user] = level;
        return level;
    }
    }
    return nullptr;
}

QWidget *UsersPage::shownCell(int item, ColumnId column) const
{
    return shown.at(item, column);
}

void UsersPage::refresh()
{
    const QSignalBlocker blocker(this);
    const UsersWorkingCopy &users = data.copies.users;
    for (int user = 0; user < UserCount; ++user) {
        lblPassword[user]->setText(users.passwordText(user));
        // The hint depends on whether passwords are shown, so it is set along with the text each
        // time.
        lblPassword[user]->setToolTip(PasswordHint(users.passwordsShown));
        lblAccessLevel[user]->setText(users.levelTexts[user]);
        // This column has width 0 in the table, meaning no fixed width; without resizing, a longer
        // level text would be cut off at the old width.
        lblAccessLevel[user]->adjustSize();
    }
}

} // namespace kliro
