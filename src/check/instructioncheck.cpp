/*
 * Checks phototypesetting instructions written in a text, such as "書体:X/級数:12Q/字送り:Y/行送り:Z".
 * checkInstructions() cuts the text at each "書体:" and checkOne() walks the fields of one piece
 * from left to right, comparing the values with the catalogue and the lists from markup. Faults
 * carry a position and length in the whole text.
 */
#include "instructioncheck.h"

#include "markup/instruction.h"
#include "markup/typefacecatalogue.h"

namespace tovi::check {
namespace {

const QString kTypeface = QStringLiteral("書体:");
const QString kSize = QStringLiteral("/級数:");
// Its slash is also the first character of the 字送り or 行送り marker that follows.
const QString kSizeEnd = QStringLiteral("Q/");
const QString kLetterSpacing = QStringLiteral("/字送り:");
const QString kLineSpacing = QStringLiteral("/行送り:");
const QString kSameBelow = QStringLiteral("/「[     ]は以下同じ」");

// A missing marker ends the check, because later fields are located from it; a wrong value is
// reported and the walk goes on. Ranges are half-open within t, and base moves them into the whole
// text.
void checkOne(QStringView t, int base, QList<InstructionFault> &faults)
{
    auto fault = [&](qsizetype from, qsizetype to, const QString &message) {
        faults.append({base + int(from), int(to - from), message});
    };
    const qsizetype sizeAt = t.indexOf(kSize, kTypeface.size());
    if (sizeAt < 0) {
        fault(0, t.size(), QStringLiteral("写植指定に級数がありません: 写植指定パネルで指定し直してください"));
        return;
    }
    const QStringView typeface = t.mid(kTypeface.size(), sizeAt - kTypeface.size());
    if (typeface.isEmpty())
        fault(0, kTypeface.size(), QStringLiteral("写植指定に書体がありません: 書体一覧から選んでください"));
    else if (!isCatalogueTypeface(typeface))
        fault(kTypeface.size(), sizeAt,
              QStringLiteral("写植指定の書体「%1」は書体一覧にありません: 書体一覧から選び直してください").arg(typeface));

    const qsizetype sizeFrom = sizeAt + kSize.size();
    const qsizetype sizeEnd = t.indexOf(kSizeEnd, sizeFrom);
    if (sizeEnd < 0) {
        fault(sizeAt, t.size(), QStringLiteral("写植指定の級数が「Q/」で終わっていません: 写植指定パネルで指定し直してください"));
        return;
    }
    const QStringView size = t.mid(sizeFrom, sizeEnd - sizeFrom);
    // An empty value has no characters to mark, so the fault covers "/級数:Q" instead of the number.
    if (!instructionSizes().contains(size))
        fault(size.isEmpty() ? sizeAt : sizeFrom, size.isEmpty() ? sizeEnd + 1 : sizeEnd,
              size.isEmpty() ? QStringLiteral("写植指定に級数がありません: 級数の一覧から選んでください")
                             : QStringLiteral("写植指定の級数「%1Q」は級数の一覧にありません: 級数の一覧から選び直してください")
                                   .arg(size));

    // Steps back one character to the slash shared with "Q/"; starting after it would miss the
    // marker.
    const qsizetype letterAt = t.indexOf(kLetterSpacing, sizeEnd + kSizeEnd.size() - 1);
    if (letterAt < 0) {
        fault(sizeEnd, t.size(), QStringLiteral("写植指定に字送りの欄がありません: 写植指定パネルで指定し直してください"));
        return;
    }
    qsizetype restEnd = t.size();
    // The closing note is cut off first, or it would be read as part of the last spacing.
    if (t.endsWith(kSameBelow)) restEnd -= kSameBelow.size();
    const qsizetype letterFrom = letterAt + kLetterSpacing.size();
    const qsizetype lineAt = t.indexOf(kLineSpacing, letterFrom);
    // 行送り is optional. Without it, the 字送り value runs to the end of the piece.
    const qsizetype letterEnd = lineAt >= 0 && lineAt < restEnd ? lineAt : restEnd;
    const QStringList spacings = instructionSpacings();
    const QStringView letter = t.mid(letterFrom, letterEnd - letterFrom);
    // No spacing picked writes nothing, which the shop reads as its default.
    if (!letter.isEmpty() && !spacings.contains(letter))
        fault(letterFrom, letterEnd,
              QStringLiteral("写植指定の字送り「%1」は字送りの一覧にありません: 一覧から選び直してください").arg(letter));
    if (letterEnd < restEnd) {
        const qsizetype lineFrom = lineAt + kLineSpacing.size();
        const QStringView line = t.mid(lineFrom, restEnd - lineFrom);
        if (!spacings.contains(line))
            fault(line.isEmpty() ? lineAt : lineFrom, line.isEmpty() ? lineFrom : restEnd,
                  line.isEmpty() ? QStringLiteral("写植指定の行送りが空です: 行送りの一覧から選んでください")
                                 : QStringLiteral("写植指定の行送り「%1」は行送りの一覧にありません: 一覧から選び直してください")
                                       .arg(line));
    }
}

} // namespace

// Gives -1 when there is no instruction.
qsizetype instructionStart(QStringView red) { return red.indexOf(kTypeface); }

// Each piece runs to the next "書体:" or the end of the text. Text before the first one is not
// checked.
QList<InstructionFault> checkInstructions(QStringView red)
{
    QList<InstructionFault> faults;
    qsizetype at = red.indexOf(kTypeface);
    while (at >= 0) {
        const qsizetype next = red.indexOf(kTypeface, at + kTypeface.size());
        const qsizetype end = next < 0 ? red.size() : next;
        checkOne(red.mid(at, end - at), int(at), faults);
        at = next;
    }
    return faults;
}

} // namespace tovi::check
