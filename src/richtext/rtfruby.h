#pragma once

// Ruby as RTF holds it: an EQ field whose instruction carries the reading, the base and how
// the ruby is set, "EQ \* jc2 \* "Font:name" \* hps10 \o\ad(\s\up 9(reading),base)". Word
// writes the base again as the field's result, LibreOffice leaves the result empty. Private to
// src/richtext.

#include <QString>
#include <QStringView>
#include <climits>
#include <optional>

namespace tovi::rtf {

struct RubyField {
    QString reading;
    QString base;
    int align = 0;       // the jc value, or what the \o directive says without one
    int halfPoints = 0;  // the ruby's size (hps); 0 when the instruction names none
    int raise = INT_MIN; // \up N, in points
    QString font;
};

// The ruby an EQ instruction sets; nothing for any other instruction (another EQ formula, a
// nested or unbalanced argument, an unknown switch before \o).
std::optional<RubyField> parseRubyField(QStringView instruction);

// What a ruby over a base of this size is when its instruction does not say otherwise: half
// the base's size, raised by the base's size less a point (as LibreOffice writes it).
inline int defaultRubyHalfPoints(int baseHalfPoints) { return qMax(1, (baseHalfPoints + 1) / 2); }
inline int defaultRubyRaise(int baseHalfPoints) { return (baseHalfPoints * 10 + 10) / 20 - 1; }

} // namespace tovi::rtf
