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

QString NotApplicableText()
{
    return QStringLiteral("---");
}

// ---- Loops page -------------------------------------------------------------------------

QString LoopsTabCaption()
{
    return QStringLiteral(u"Шлейфы");
}

QString LoopModeUnknownText()
{
    return QStringLiteral(u"Неизвестный");
}

namespace {

QStringList delayChoices()
{
    QStringList choices;
    for (int code = 0; code < LoopDelayCodes; ++code)
        choices << QString::number(30 * code);
    return choices;
}

} // namespace

const ChoiceColumn &LoopModeColumn()
{
    static const ChoiceColumn column{{QStringLiteral(u"Выключен"), QStringLiteral(u"Пожарный 1"),
                                      QStringLiteral(u"Пожарный 2"), QStringLiteral(u"Охранный")},
                                     QStringLiteral(u"Режим работы ШС"),
                                     68,
                                     70,
                                     68,
                                     90};
    return column;
}

const ChoiceColumn &LoopEntryDelayColumn()
{
    static const ChoiceColumn column{
        delayChoices(), QStringLiteral(u"Время задержки по входу охранных ШС"), 155, 50, 155, 50};
    return column;
}

const ChoiceColumn &LoopExitDelayColumn()
{
    static const ChoiceColumn column{
        delayChoices(), QStringLiteral(u"Время задержки по выходу охранных ШС"), 220, 50, 220, 50};
    return column;
}

QString LoopName(int loop)
{
    return QStringLiteral(u"ШС%1:").arg(loop + 1, 2, 10, QLatin1Char('0'));
}

QString LoopNameHint(int loop)
{
    return loop < LoopsLayout::Rows ? QString()
                                    : QStringLiteral(u"Щелкните для сброса или нормирования");
}

QString LoopNormHint()
{
    return QStringLiteral(u"Норма ШС. Для обновления данных нажмите кнопку \"Обновить\"");
}

const QList<Caption> &LoopsCaptions()
{
    static const QList<Caption> captions = [] {
        const QList<Caption> left = {{QStringLiteral(u"Шлейфы:"), 8},
                                     {QStringLiteral(u"Режим работы:"), 65},
                                     {QStringLiteral(u"Задержки - вход/выход:"), 155},
                                     {QStringLiteral(u"Норма, mA:"), 303}};
        QList<Caption> both = left;
        for (const Caption &caption : left)
            both.append({caption.text, caption.left + LoopsLayout::ColumnShift});
        return both;
    }();
    return captions;
}

QString LoopSeparatorText()
{
    return QStringLiteral("/");
}

// ---- Outputs page -----------------------------------------------------------------------

QString OutputsTabCaption()
{
    return QStringLiteral(u"Выходы");
}

const ChoiceColumn &OutputConnectionColumn()
{
    static const ChoiceColumn column{{QStringLiteral(u"Отключен"), QStringLiteral(u"Подключен")},
                                     QStringLiteral(u"Подключение выхода"),
                                     155,
                                     70,
                                     155,
                                     90};
    return column;
}

const QStringList &OutputTitles()
{
    static const QStringList titles = {
        QStringLiteral(u"Звук (З):"),          QStringLiteral(u"Свет (С):"),
        QStringLiteral(u"Пожар (П):"),         QStringLiteral(u"Неисправность (Н):"),
        QStringLiteral(u"Авария (А)"),         QStringLiteral(u"Реле (Р):"),
        QStringLiteral(u"Коммуникаторы (Т):"), QStringLiteral(u"Оповещение (О):")};
    return titles;
}

const QList<Caption> &OutputsCaptions()
{
    static const QList<Caption> captions = {{QStringLiteral(u"Выход:"), 8},
                                            {QStringLiteral(u"Подключение:"), 155}};
    return captions;
}

} // namespace kliro
