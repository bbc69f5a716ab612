#include "untTables.h"

namespace kliro {

QString ChecksumMismatchText()
{
    return QStringLiteral(u"Несоответствие чек-суммы");
}

QString FileCorruptText()
{
    return QStringLiteral(u"Файл испорчен!");
}

QString InvalidIntegerText(const QString &text)
{
    return QStringLiteral(u"'%1' is not a valid integer value").arg(text);
}

QString TitleInSentence(const QString &title)
{
    return title.endsWith(u':') ? title.chopped(1) : title;
}

QString NotApplicableText()
{
    return QStringLiteral("---");
}

} // namespace kliro
