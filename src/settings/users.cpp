#include "users.h"

#include "untFunc.h"

#include <QRegularExpression>
#include <QSettings>

namespace kliro {

namespace {

// Indexed by the access code itself, so the order matters: code 0 gives "4", code 2 gives "2B".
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

// UserColumns picks headings from this list by position, so reordering it would put the wrong
// heading over a column.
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

QString FactoryPasswordKey()
{
    return QStringLiteral("users/factoryPassword");
}

QString FactoryPasswordRefusedText(const QString &value)
{
    return QStringLiteral(u"Заводской пароль «%1» в настройках программы (%2) не принят: "
                          u"нужны ровно восемь цифр. Используется пароль по умолчанию %3.")
        .arg(value, FactoryPasswordKey(), QString::fromLatin1(FactoryDefaultPassword()));
}

QByteArray FactoryPassword(const ErrorSink &errors)
{
    const QSettings settings(QString::fromUtf16(ProgramSettingsOrganisation),
                             QString::fromUtf16(ProgramSettingsName));
    const QVariant stored = settings.value(FactoryPasswordKey());
    // A key that was never set is the normal case and gives the default silently; only a stored
    // value that fails the check is reported.
    if (!stored.isValid())
        return FactoryDefaultPassword();
    const QString value = stored.toString();
    static const QRegularExpression eightDigits(QStringLiteral("^[0-9]{8}$"));
    if (eightDigits.match(value).hasMatch())
        return value.toLatin1();
    // The sink may be empty; the default is then used without a message.
    if (errors)
        errors(ErrorKind::SettingRefused, FactoryPasswordRefusedText(value));
    return FactoryDefaultPassword();
}

UsersWorkingCopy::UsersWorkingCopy(const QByteArray &factoryPassword)
{
    // AccessLevelText never produces "1", so this text marks levels not decoded yet.
    levelTexts.fill(QStringLiteral("1"));
    PasswordSlots.fill(factoryPassword);
}

QString UsersWorkingCopy::passwordText(int user, const ShownOptions &options) const
{
    return UserColumns()[UserColumn::Password].shown(*this, user, options);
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
        // Characters are appended below, so without clearing they would follow the factory
        // password or the previous decode. Eight spaces leave the slot empty.
        slot.clear();
        // Only the space is padding, wherever it stands; 0x00 and the rest are characters.
        for (int i = 0; i < PasswordSize; ++i) {
            // User 2 takes bytes 208..215. "12 34   " becomes "1234": the positions of the spaces
            // are not kept.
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
        {.id = UserColumn::Password,
         .caption = headings[1],
         .text = [](const UsersWorkingCopy &copy,
                    int user) { return PanelCharactersText(copy.PasswordSlots[user]); },
         .masked = &MaskedPasswordText},
        {.id = UserColumn::AccessLevel,
         .caption = headings[2],
         .text = [](const UsersWorkingCopy &copy, int user) { return copy.levelTexts[user]; },
         .hint = [](int) { return AccessLevelHint(); }},
    }}};
    return table;
}

QList<ShownItem> UsersShownItems(const UsersWorkingCopy &users, const ShownOptions &options)
{
    QList<ShownItem> items;
    for (int user = 0; user < UserCount; ++user)
        items.append(UserColumns().item(UserTitle(user), users, user, options));
    return items;
}

QStringList UsersChangeChecks(const UsersWorkingCopy &before, const UsersWorkingCopy &after)
{
    static const CheckRule<UserColumn, UsersWorkingCopy> rules[] = {
        {{UserColumn::Password},
         [](const UsersWorkingCopy &, int) {
             return QStringLiteral(u"проверить вход по новому паролю");
         }},
        {{UserColumn::AccessLevel},
         [](const UsersWorkingCopy &copy, int user) {
             return QStringLiteral(u"проверить доступ к меню с уровнем ") +
                    copy.levelTexts[size_t(user)];
         }},
    };
    QStringList titles;
    for (int user = 0; user < UserCount; ++user)
        titles << UserTitle(user);
    return CheckLines(UserColumns(), titles, before, after, after, rules);
}

} // namespace kliro
