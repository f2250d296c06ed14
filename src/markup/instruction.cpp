/*
 * Joins the six fields in a fixed order, writing labels for three of them even when those are
 * empty.
 */
#include "instruction.h"

namespace tovi {

QString composeInstruction(const InstructionFields &f)
{
    return QStringLiteral("書体:") + f.typeface + QStringLiteral("/級数:") + f.size + QStringLiteral("Q/") +
           f.deformation + QStringLiteral("/字送り:") + f.letterSpacing + f.lineSpacing + f.sameBelow;
}

} // namespace tovi
