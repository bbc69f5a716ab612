/*
 * Reads and keeps two texts of the program's settings, the technician's name and the connection to
 * the team's journal. The functions share no object: each opens its own QSettings through
 * programSettings(), so a value written by one is seen by the next through the settings store. The
 * setters trim, check, write and then ask the store whether the writing succeeded; `error` may be
 * null, and then their own messages are dropped.
 */
#include "journalSettings.h"

#include "sharedJournal.h"
#include "untFunc.h"
#include "untTables.h"

#include <QDir>
#include <QSettings>

namespace kliro {

namespace {

constexpr auto TechnicianKey = u"journal/technician";
constexpr auto SharedKey = u"journal/shared";

// A QSettings can be neither copied nor moved; returning it works because the object is built
// directly in the caller's variable.
QSettings programSettings()
{
    return QSettings(QString::fromUtf16(ProgramSettingsOrganisation),
                     QString::fromUtf16(ProgramSettingsName));
}

} // namespace

QString TechnicianSetting()
{
    const QString name =
        programSettings().value(QString::fromUtf16(TechnicianKey)).toString().trimmed();
    // A stored name of blanks alone is trimmed to nothing and gives way to the system's user name.
    if (!name.isEmpty())
        return name;
    // The system's user name; where the environment has none (a service, a bare shell), the
    // home folder's name, which is the user's on every system we run on.
    for (const char *variable : {"USER", "USERNAME"})
        if (const QString user = qEnvironmentVariable(variable).trimmed(); !user.isEmpty())
            return user;
    return QDir::home().dirName();
}

bool TechnicianWasSet()
{
    // Looks for the key, not at the name, so the fallback of TechnicianSetting() does not count as
    // a name given.
    return programSettings().contains(QString::fromUtf16(TechnicianKey));
}

QString TechnicianNotGivenText()
{
    return QStringLiteral(u"не указан");
}

bool SetTechnician(const QString &name, QString *error)
{
    const QString trimmed = name.trimmed();
    QString problem;
    // The checks see the trimmed text: a line break at the end is dropped, one in the middle
    // refused.
    if (trimmed.isEmpty())
        problem = QStringLiteral(u"Укажите имя техника: оно записывается в журнал при каждом "
                                 u"обмене с прибором.");
    else if (trimmed.contains(u'\n') || trimmed.contains(u'\r') || trimmed.contains(u'\t'))
        problem = QStringLiteral(u"Имя техника должно быть одной строкой, без табуляций.");
    else if (trimmed.size() > TechnicianNameMaxLength)
        problem = QStringLiteral(u"Имя техника слишком длинное: не больше %1.")
                      .arg(CountedNoun(TechnicianNameMaxLength, QStringLiteral(u"знака"),
                                       QStringLiteral(u"знаков"), QStringLiteral(u"знаков")));
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return false;
    }
    QSettings settings = programSettings();
    settings.setValue(QString::fromUtf16(TechnicianKey), trimmed);
    // setValue() may leave the value in memory; sync() writes it out now, so that status() can
    // tell of a folder that cannot be written.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        if (error)
            *error = QStringLiteral(u"Не удалось сохранить имя техника в настройках программы: "
                                    u"проверьте права на запись в папку настроек.");
        return false;
    }
    return true;
}

QString SharedJournalSetting()
{
    return programSettings().value(QString::fromUtf16(SharedKey)).toString().trimmed();
}

bool SetSharedJournalSetting(const QString &conninfo, QString *error)
{
    const QString trimmed = conninfo.trimmed();
    // An empty text skips the check because it means "send nowhere"; for a refused one the message
    // is left to SharedConnectionOptions().
    if (!trimmed.isEmpty() && !SharedConnectionOptions(trimmed, error))
        return false;
    QSettings settings = programSettings();
    if (trimmed.isEmpty())
        settings.remove(QString::fromUtf16(SharedKey));
    else
        settings.setValue(QString::fromUtf16(SharedKey), trimmed);
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        if (error)
            *error = QStringLiteral(u"Не удалось сохранить подключение к общему журналу в "
                                    u"настройках программы: проверьте права на запись в папку "
                                    u"настроек.");
        return false;
    }
    return true;
}

} // namespace kliro
