#include "users.h"

#include "untFunc.h"

namespace kliro {

namespace {

constexpr std::array<const char16_t *, 4> LevelTexts = {u"4", u"3", u"2B", u"2A"};
constexpr char PasswordPadding = ' ';

} // namespace

QString UsersTabCaption()
{
    return QStringLiteral(u"Пользователи");
}

QString AccessLevelText(quint8 code)
{
    return code < LevelTexts.size() ? QString::fromUtf16(LevelTexts[code]) : QStringLiteral("?");
}

QString UserTitle(int user)
{
    return QStringLiteral(u"Пользователь ") + QString::number(user + 1) + u':';
}

const QStringList &UsersColumnCaptions()
{
    static const QStringList captions = {QStringLiteral(u"Пользователи:"),
                                         QStringLiteral(u"Пароль:"),
                                         QStringLiteral(u"Уровень доступа:")};
    return captions;
}

QString MaskedPasswordText()
{
    return QStringLiteral("********");
}

QString PasswordHint(bool shown)
{
    return shown ? QStringLiteral(u"Пароль пользователя. Для скрытия паролей щелкните на кнопке "
                                  u"\"Скрыть\"")
                 : QStringLiteral(u"Пароль пользователя. Для отображения паролей щелкните на "
                                  u"кнопке \"Показать\"");
}

QString AccessLevelHint()
{
    return QStringLiteral(u"Уровень доступа пользователя к меню устройства");
}

QByteArray FactoryDefaultPassword()
{
    return QByteArrayLiteral("00000000");
}

UsersWorkingCopy::UsersWorkingCopy()
{
    levelTexts.fill(QStringLiteral("1"));
    PasswordSlots.fill(FactoryDefaultPassword());
}

QString UsersWorkingCopy::passwordText(int user) const
{
    return passwordsShown ? PanelCharactersText(PasswordSlots[user]) : MaskedPasswordText();
}

void DecodeAccessLevels(const ImageBytes &image, UsersWorkingCopy &users)
{
    for (int user = 0; user < UserCount; ++user)
        users.levelTexts[user] = AccessLevelText(image[AccessLevelsAddress + user]);
}

void DecodeUsers(const ImageBytes &image, UsersWorkingCopy &users)
{
    for (int user = 0; user < UserCount; ++user) {
        QByteArray &slot = users.PasswordSlots[user];
        slot.clear();
        // Only the space is padding, wherever it stands; 0x00 and the rest are characters.
        for (int i = 0; i < PasswordSize; ++i) {
            const auto c = char(image[PasswordsAddress + PasswordSize * user + i]);
            if (c != PasswordPadding)
                slot += c;
        }
    }
}

const UserColumnTable &UserColumns()
{
    const QStringList &headings = UsersColumnCaptions();
    static const UserColumnTable table{{{
        {UserColumn::Password, headings[1],
         [](const UsersWorkingCopy &copy, int user) { return copy.passwordText(user); }},
        {UserColumn::AccessLevel, headings[2],
         [](const UsersWorkingCopy &copy, int user) { return copy.levelTexts[user]; }},
    }}};
    return table;
}

QList<ShownItem> UsersShownItems(const UsersWorkingCopy &users)
{
    QList<ShownItem> items;
    for (int user = 0; user < UserCount; ++user)
        items.append(UserColumns().item(UserTitle(user), users, user));
    return items;
}

} // namespace kliro
