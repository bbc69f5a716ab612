// The checks before a write: a table of rules, each of which looks at the settings as the pages
// show them and says in words what contradicts itself there (a switched-off loop that a relay
// is bound to, a modem with nowhere to call...). A warning never stops anything: the program
// lists those that concern a write before it, the comparison window and the report show them,
// kliro-tool check prints them.
#pragma once

#include "pageCatalog.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace kliro {

struct SettingsWarning
{
    PageId page;  // the page that shows the item
    QString item; // the item's title as its page shows it: "ШС05:", "Реле 1:", "Модем:"
    QString text; // what is wrong and what to do, one Russian sentence or two
    // Every page whose write sends what the warning is about, `page` first: a switched-off
    // loop bound to a relay concerns "Шлейфы" and "Реле" alike.
    QList<PageId> pages;

    bool operator==(const SettingsWarning &) const = default;
};

// Every rule over `data`, in tab order of the pages; `factoryPassword` is the one the users
// must not be left on (FactoryPassword() of the program's settings).
QList<SettingsWarning> SettingsWarnings(const SharedData &data, const QByteArray &factoryPassword);

// The warnings that concern what a write sends: "Записать" on `page`, or "Записать все" when
// no page is given. Warnings about what no write sends (the users) never concern a write.
QList<SettingsWarning> WarningsForWrite(const QList<SettingsWarning> &warnings,
                                        std::optional<PageId> page);

// A warning as a line of text, fields separated by tabs: page, item, text.
QString WarningLine(const SettingsWarning &warning);

// A warning as the box before a write lists it, and the act after it: "• «Реле», Реле 1: …".
QString WarningListLine(const SettingsWarning &warning);

// The caption over the warnings where they are listed ("Противоречия в настройках").
QString SettingsWarningsCaption();

} // namespace kliro
