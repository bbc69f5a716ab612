// The geometry every page shares: rows one every 30 pixels on rounded bands, navy captions,
// and the places of a cell's label and list within a row.
#pragma once

#include <QString>
#include <QStringList>
#include <span>

class QLabel;
class QWidget;

namespace kliro {

class Band;

// Row r of a page has its base line at y = 30 * r + 30. The row's band, a rounded rectangle
// 770 x 31, lies at (2, y - 10) behind the row; value labels sit at y - 2, their drop-down
// lists a little higher so that the list's text lines up with the label's.
namespace PageRows {
inline constexpr int Pitch = 30;
inline constexpr int FirstBaseLine = 30;
inline constexpr int BandLeft = 2;
inline constexpr int BandTopOffset = -10;
inline constexpr int BandWidth = 770;
inline constexpr int BandHeight = 31;
inline constexpr int LabelTopOffset = -2;
inline constexpr int ListTopOffset = -5;
inline constexpr int CaptionTop = 5; // the column captions above the first row

inline constexpr int baseLine(int row)
{
    return Pitch * row + FirstBaseLine;
}
inline constexpr int labelTop(int row)
{
    return baseLine(row) + LabelTopOffset;
}
} // namespace PageRows

// Where an editable cell lies in its row: the value label (fixed width, text centred) and
// the drop-down list that opens over it.
struct CellPlace
{
    int labelLeft = 0;
    int labelWidth = 0;
    int listLeft = 0;
    int listWidth = 0;
    int listTopOffset = PageRows::ListTopOffset;
};

// The band behind row `row` of a page: button-face on even rows, silver on odd ones.
Band *AddRowBand(QWidget *page, int row);

// A fixed label of a page: navy, transparent, sized to its text; plain text always.
QLabel *AddCaption(QWidget *page, const QString &text, int left, int top);

// The column captions above the first row: the texts (from the page's core module) at their
// left edges (from the page's pixel table), moved right by `shift`.
void AddColumnCaptions(QWidget *page, const QStringList &texts, std::span<const int> lefts,
                       int shift = 0);

} // namespace kliro
