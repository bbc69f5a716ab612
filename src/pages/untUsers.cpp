/*
 * Lays out one row per user, with a title, a password cell and an access level cell, all drawn
 * from the shared users' working copy. The constructor creates every widget once; refresh() then
 * only updates what exists, so it can run again after any change to the data or to the masking of
 * passwords.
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
    {UserColumn::Password, u"Password", {100, 100}},
    {UserColumn::AccessLevel, u"AccessLevel", {240, 0}},
}}};
static_assert(Cells.inIdOrder());
} // namespace Layout

} // namespace

UsersPage::UsersPage(SharedData &data, QWidget *parent)
    : PageWidget(parent), cells(this, QStringLiteral("Users"), UserColumns(), Layout::Cells,
                                data.copies.users, UserCount, &UserTitle)
{
    AddColumnCaptions(this, UsersColumnCaptions(), Layout::CaptionLefts);
    for (int user = 0; user < UserCount; ++user) {
        AddRowBand(this, user);
        AddCaption(this, UserTitle(user), Layout::UserLeft, PageRows::labelTop(user))
            ->setObjectName(CellName(u"lbl", u"Users", u"Title", user));
        for (const auto &column : UserColumns())
            cells.build(column.id, user, user);
    }
}

QWidget *UsersPage::shownCell(int item, ColumnId column) const
{
    return cells.shown(item, column);
}

void UsersPage::refresh()
{
    // Blocks the signals of the page object alone, until return; its child widgets still emit
    // theirs while the cells are rendered.
    const QSignalBlocker blocker(this);
    cells.renderAll();
    // The passwords' hint says whether they are shown.
    const QString hint = PasswordHint(shownOptions().passwordsShown);
    for (int user = 0; user < UserCount; ++user)
        cells.shown(user, UserColumn::Password)->setToolTip(hint);
}

} // namespace kliro
