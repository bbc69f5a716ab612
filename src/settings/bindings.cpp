/*
 * Turns a binding row into the 1-based numbers of its nonzero entries, and such a list into
 * display text; neither function keeps state.
 */
#include "bindings.h"

#include <QStringList>

namespace kliro {

QString FormatRangeList(const QList<int> &numbers)
{
    if (numbers.isEmpty())
        return QStringLiteral(u"нет ");

    QStringList runs;
    qsizetype i = 0;
    while (i < numbers.size()) {
        qsizetype j = i;
        // The run grows while the next number is one higher: 1, 2, 3, 5, 6, 9 becomes "1--3, 5, 6,
        // 9 ".
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1)
            ++j;
        const int first = numbers[i];
        const int last = numbers[j];
        if (j - i >= 2)
            runs << QStringLiteral("%1--%2").arg(first).arg(last);
        else if (j - i == 1)
            runs << QStringLiteral("%1, %2").arg(first).arg(last);
        else
            runs << QString::number(first);
        i = j + 1;
    }
    return runs.join(QStringLiteral(", ")) + u' ';
}

QList<int> BoundNumbers(std::span<const quint8> row)
{
    QList<int> numbers;
    for (size_t i = 0; i < row.size(); ++i)
        if (row[i] != 0)
            numbers << int(i) + 1;
    return numbers;
}

} // namespace kliro
