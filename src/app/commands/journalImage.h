// Settings that come from a journal entry rather than from a file: the panel's before or after
// a transfer, put on the pages (FileCommands::loadImage) or compared with the shown ones
// (CompareCommands::compareWithImage).
#pragma once

#include "journalEntry.h"

#include <QDateTime>
#include <QString>

namespace kliro {

struct JournalImage
{
    ImageBytes image{};
    QString description; // the "Прошивка" page's once loaded
    QDateTime changed;   // its time of change there
    QString title; // the main window's title once loaded: "Журнал, 02.02.2026 14:05 (после)"
    QString side; // "до" or "после" (the transfer)
    // In sentences: "настройки прибора после передачи 02.02.2026 14:05 (объект «Пост охраны»)".
    QString words;
    // The image holds none of the users' passwords (an entry of the team's shared journal): the
    // shown ones stay on the pages and out of the comparison, and the messages say so.
    bool withoutPasswords = false;
};

// What the messages say of an image without passwords.
inline QString PasswordsLeftOutText()
{
    return QStringLiteral(u"В записи общего журнала нет паролей пользователей прибора: на "
                          u"странице «Пользователи» остаются пароли, показанные сейчас.");
}

} // namespace kliro
