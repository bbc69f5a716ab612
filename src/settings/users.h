// The users page ("Пользователи"): the eight users' access levels and passwords. The page only
// shows them; nothing writes them back and no write sends their bytes.
#pragma once

#include "coreErrors.h"
#include "untTables.h"

#include <QByteArray>
#include <array>

namespace kliro {

// Byte 184 + i: access level code of user i + 1. Bytes 192 + 8i .. 199 + 8i: the password,
// one character a byte, spaces as padding.
inline constexpr int AccessLevelsAddress = 184;
inline constexpr int PasswordsAddress = 192;
inline constexpr int UserCount = 8;
inline constexpr int PasswordSize = 8;
inline constexpr AddressRange UsersRange{AccessLevelsAddress,
                                         PasswordsAddress + UserCount *PasswordSize - 1};

QString UsersTabCaption(); // "Пользователи"

// "4", "3", "2B", "2A" for codes 0..3 (Latin letters); "?" for any other byte.
QString AccessLevelText(quint8 code);

QString UserTitle(int user);              // "Пользователь 1:" for user 0
const QStringList &UsersColumnCaptions(); // users, password, access level
QString MaskedPasswordText();             // "********"
QString PasswordHint(bool shown);
QString AccessLevelHint();

// The panel's factory password, the same for every user: eight digits, a setting of the
// program ("users/factoryPassword") with FactoryDefaultPassword() when it is not set. A value
// that is not eight digits is refused through `errors` and the default is used. The slots hold
// it before anything is read, and the checks before a write look for users still on it.
QByteArray FactoryDefaultPassword(); // "00000000"
QByteArray FactoryPassword(const ErrorSink &errors);
QString FactoryPasswordKey(); // "users/factoryPassword"
QString FactoryPasswordRefusedText(const QString &value);

// The users page between decodes: the slots of the passwords as last decoded (spaces
// dropped) and the levels' texts. Whether the passwords show is the view's (ShownOptions).
struct UsersWorkingCopy
{
    // Start-up: levels "1", every slot `factoryPassword`.
    explicit UsersWorkingCopy(const QByteArray &factoryPassword = FactoryDefaultPassword());

    std::array<QString, UserCount> levelTexts;
    std::array<QByteArray, UserCount> PasswordSlots;

    // What a password label shows: the slot when the view shows passwords, "********"
    // otherwise.
    QString passwordText(int user, const ShownOptions &options = {}) const;
};

// The columns of a user's item, left to right.
enum class UserColumn
{
    Password,
    AccessLevel,
};
inline constexpr int UserColumnCount = 2;
using UserColumnTable = ColumnTable<UserColumn, UsersWorkingCopy, UserColumnCount>;
const UserColumnTable &UserColumns();

void DecodeAccessLevels(const ImageBytes &image, UsersWorkingCopy &users);
void DecodeUsers(const ImageBytes &image, UsersWorkingCopy &users);

// Each user in words: its title, then its columns (the password as the view shows it).
QList<ShownItem> UsersShownItems(const UsersWorkingCopy &users, const ShownOptions &options = {});

// What to check on the panel after a change: one line per user whose password or access level
// differs ("Пользователь 3: проверить вход по новому паролю"). Passwords are compared as they
// are, whether the pages show them or not, and no line ever holds one.
QStringList UsersChangeChecks(const UsersWorkingCopy &before, const UsersWorkingCopy &after);

} // namespace kliro
