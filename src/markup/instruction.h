#pragma once

#include "base/color.h"

#include <QString>
#include <QStringList>

namespace tovi {

// The colour an instruction goes into the text in, which tells it from the manuscript's text.
inline constexpr TColor kInstructionColor = rgb(255, 0, 0);

// What the six fields of the typesetting panel show, as typed or picked.
struct InstructionFields {
    QString typeface;
    QString size;          // a number of Q, without the unit
    QString deformation;
    QString letterSpacing;
    QString lineSpacing;   // empty, or an entry that carries its own "/行送り:" label
    QString sameBelow;     // empty, or the whole "/「[     ]は以下同じ」" piece
};

// The instruction text for the phototypesetting shop. The fields go in as they are: nothing
// is checked or trimmed, and an empty field just adds nothing.
QString composeInstruction(const InstructionFields &fields);

// The sizes in Q that the size list offers, smallest first.
QStringList instructionSizes();
// The letter spacings the spacing list offers: the words (ツメ, ツメツメ, ベタ), then each size
// in H. The line spacing list offers the same behind its "/行送り:" label.
QStringList instructionSpacings();

} // namespace tovi
