/*
 * Words a transfer's caption and result, and turns its position into a gauge value and a
 * percentage.
 */
#include "transferText.h"

#include <QtGlobal>
#include <algorithm>

namespace kliro {

QString TransferCaption(TransferKind kind)
{
    switch (kind) {
    case TransferKind::Read:
        return QStringLiteral(u"Считывание данных с прибора");
    case TransferKind::ReadBeforeWrite:
        return QStringLiteral(u"Чтение прибора перед записью");
    case TransferKind::ReadToCompare:
        return QStringLiteral(u"Чтение прибора для сравнения");
    case TransferKind::Write:
        break;
    }
    return QStringLiteral(u"Запись данных в прибор");
}

QString WrittenBlocksText(int written, int planned)
{
    // The genitive after "из": 1, 21, 31 ... блока; every other count блоков.
    const bool one = planned % 10 == 1 && planned % 100 != 11;
    // 121 planned blocks take the singular form, 111 the plural, since 111 % 100 is 11.
    return QStringLiteral(u"Записано %1 из %2 %3")
        .arg(written)
        .arg(planned)
        .arg(one ? QStringLiteral(u"блока") : QStringLiteral(u"блоков"));
}

QString ReadDescription()
{
    return QStringLiteral(u"Считано с прибора");
}

int GaugePosition(int minimum, int maximum, int position)
{
    // std::clamp needs its bounds in order; a reversed range collapses to `minimum`.
    return std::clamp(position, minimum, std::max(minimum, maximum));
}

int GaugePercent(int minimum, int maximum, int position)
{
    if (maximum <= minimum)
        return 0;
    // 64 bits keep the subtraction and the multiplication by 100 from overflowing. A read over
    // 0..334 ends at 336, which is held at 334 and gives 100; 328 gives 98, rounded down.
    const qint64 done = qint64(GaugePosition(minimum, maximum, position)) - minimum;
    return int(done * 100 / (qint64(maximum) - minimum));
}

} // namespace kliro
