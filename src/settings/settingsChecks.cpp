#include "settingsChecks.h"

#include <algorithm>
#include <functional>
#include <map>

namespace kliro {

namespace {

using Warnings = QList<SettingsWarning>;

// A title without its closing colon, to stand inside a sentence: "Реле 1".
QString inSentence(const QString &title)
{
    return title.endsWith(u':') ? title.chopped(1) : title;
}

QString quoted(const QString &text)
{
    return u'"' + text + u'"';
}

QString userNumbers(const QList<int> &users)
{
    QStringList numbers;
    for (const int user : users)
        numbers << QString::number(user + 1);
    return numbers.join(QStringLiteral(", "));
}

// A loop switched off on "Шлейфы" never raises an alarm, so whatever it is bound to never
// acts on it.
void offLoopsBound(const SharedData &data, const QByteArray &, Warnings &warnings)
{
    const BindingTables &tables = data.copies.bindings;
    for (int loop = 0; loop < LoopCount; ++loop) {
        if (data.copies.loops.loops[size_t(loop)].mode != LoopModeOff)
            continue;
        QStringList bound;
        QList<PageId> pages = {PageId::Loops};
        for (int row = 0; row < RelayBindingRows; ++row)
            if (tables.RelayLoopBindings[size_t(row)][size_t(loop)]) {
                bound << inSentence(RelayTitles()[RelayCentralStation + row]);
                if (!pages.contains(PageId::Relays))
                    pages << PageId::Relays;
            }
        const quint8 orSwitch = tables.LoopOrSwitchOwners[size_t(loop)];
        for (int k = 0; k < SwitchCount; ++k) {
            QStringList ways;
            if (tables.SwitchAndLoopBindings[size_t(k)][size_t(loop)])
                ways << QStringLiteral(u"по \"И\"");
            if (orSwitch == k)
                ways << QStringLiteral(u"по \"ИЛИ\"");
            if (ways.isEmpty())
                continue;
            bound << inSentence(SwitchTitle(k)) + u' ' + ways.join(QStringLiteral(u" и "));
            if (!pages.contains(PageId::Switches))
                pages << PageId::Switches;
        }
        if (bound.isEmpty())
            continue;
        warnings.append(
            {PageId::Loops, LoopName(loop),
             QStringLiteral(u"Шлейф в режиме %1, но к нему привязаны: %2. От выключенного шлейфа "
                            u"они не сработают: включите шлейф или снимите привязку.")
                 .arg(quoted(LoopModeChoices().text(LoopModeOff)),
                      bound.join(QStringLiteral(", "))),
             pages});
    }
}

// Реле 1..3 combine their loops as their binding mode says; "ИЛИ" chosen over no loop at all
// combines nothing.
void relaysWithoutLoops(const SharedData &data, const QByteArray &, Warnings &warnings)
{
    for (int row = Relay1; row <= Relay3; ++row) {
        const RelayCells &relay = data.copies.relays.relays[size_t(row)];
        const LoopRow &loops = data.copies.bindings.RelayLoopBindings[size_t(RelayBindingRow(row))];
        if (relay.bindingMode != RelayBindingOr || !BoundNumbers(loops).isEmpty())
            continue;
        warnings.append({PageId::Relays,
                         RelayTitles()[row],
                         QStringLiteral(u"Режим привязки %1, но к реле не привязан ни один ШС. "
                                        u"Привяжите ШС к реле.")
                             .arg(RelayBindingModeChoices().text(RelayBindingOr)),
                         {PageId::Relays}});
    }
}

// A switch output's "И" binds two loops or none; one loop alone (a pair stored with the same
// loop twice) is no pair.
void switchPairsOfOne(const SharedData &data, const QByteArray &, Warnings &warnings)
{
    for (int k = 0; k < SwitchCount; ++k) {
        const QList<int> loops =
            BoundNumbers(data.copies.bindings.SwitchAndLoopBindings[size_t(k)]);
        if (loops.size() != 1)
            continue;
        warnings.append({PageId::Switches,
                         SwitchTitle(k),
                         QStringLiteral(u"Привязка ШС по \"И\" требует двух шлейфов, а привязан "
                                        u"один: ШС%1. Привяжите второй ШС или снимите привязку.")
                             .arg(loops.first(), 2, 10, QLatin1Char('0')),
                         {PageId::Switches}});
    }
}

// A connected modem dials the phone numbers; with both empty it has nowhere to call.
void modemWithoutPhones(const SharedData &data, const QByteArray &, Warnings &warnings)
{
    const CommunicatorWorkingCopy &page = data.copies.communicator;
    if (page.row(CommunicatorRow::Modem).code != ModemConnected)
        return;
    for (const PhoneFields &entry : page.phones)
        if (!entry[0].isEmpty())
            return;
    const ChoiceList &modem = CommunicatorChoices(CommunicatorRow::Modem);
    warnings.append(
        {PageId::Communicator,
         CommunicatorRowCaption(CommunicatorRow::Modem),
         QStringLiteral(u"Модем %1, но оба номера телефона пусты: БСПК некуда "
                        u"звонить. Введите номер телефона или выберите %2.")
             .arg(quoted(modem.text(ModemConnected)), quoted(modem.text(ModemNotConnected))),
         {PageId::Communicator}});
}

// Each user has a password of their own; one left as the panel came from the factory is
// known to everybody. Users on the factory password are told so once and not again as sharing
// it; users sharing an empty one (the slot all spaces) are told that anybody gets in.
void userPasswords(const SharedData &data, const QByteArray &factoryPassword, Warnings &warnings)
{
    const UsersWorkingCopy &users = data.copies.users;
    std::map<QByteArray, QList<int>> holders;
    for (int user = 0; user < UserCount; ++user) {
        const QByteArray &password = users.PasswordSlots[size_t(user)];
        if (password != factoryPassword)
            holders[password].append(user);
    }
    // In the users' order; a group where its first user stands.
    for (int user = 0; user < UserCount; ++user) {
        const QByteArray &password = users.PasswordSlots[size_t(user)];
        if (password == factoryPassword) {
            warnings.append({PageId::Users,
                             UserTitle(user),
                             QStringLiteral(u"Оставлен заводской пароль. Смените его на приборе."),
                             {PageId::Users}});
            continue;
        }
        const auto group = holders.find(password);
        if (group == holders.end() || group->second.size() < 2 || group->second.first() != user)
            continue;
        const QString text =
            password.isEmpty()
                ? QStringLiteral(u"Пустой пароль у пользователей %1: войти может любой. Задайте "
                                 u"каждому свой пароль на приборе.")
                : QStringLiteral(u"Один и тот же пароль у пользователей %1. Задайте каждому свой "
                                 u"пароль на приборе.");
        warnings.append({PageId::Users,
                         UserTitle(user),
                         text.arg(userNumbers(group->second)),
                         {PageId::Users}});
    }
}

using Rule = void (*)(const SharedData &, const QByteArray &, Warnings &);

const Rule rules[] = {
    offLoopsBound, relaysWithoutLoops, switchPairsOfOne, modemWithoutPhones, userPasswords,
};

} // namespace

QList<SettingsWarning> SettingsWarnings(const SharedData &data, const QByteArray &factoryPassword)
{
    Warnings warnings;
    for (const Rule rule : rules)
        rule(data, factoryPassword, warnings);
    std::stable_sort(warnings.begin(), warnings.end(),
                     [](const auto &a, const auto &b) { return int(a.page) < int(b.page); });
    return warnings;
}

QList<SettingsWarning> WarningsForWrite(const QList<SettingsWarning> &warnings,
                                        std::optional<PageId> page)
{
    const auto sent = [page](PageId id) {
        if (CatalogEntry(id).writeRanges.isEmpty())
            return false;
        return !page || *page == id;
    };
    QList<SettingsWarning> concerned;
    for (const SettingsWarning &warning : warnings)
        if (std::any_of(warning.pages.begin(), warning.pages.end(), sent))
            concerned.append(warning);
    return concerned;
}

QString WarningLine(const SettingsWarning &warning)
{
    return QStringList{CatalogEntry(warning.page).caption, warning.item, warning.text}.join(u'\t');
}

QString WarningListLine(const SettingsWarning &warning)
{
    return QStringLiteral(u"• «%1», %2 %3")
        .arg(CatalogEntry(warning.page).caption, warning.item, warning.text);
}

QString SettingsWarningsCaption()
{
    return QStringLiteral(u"Противоречия в настройках");
}

} // namespace kliro
