#include "instruction.h"

namespace tovi {
namespace {

// Sizes in Q; the letter and line spacings reuse them in H.
const char16_t *const kSizes[] = {
    u"6",  u"7",  u"8",  u"9",  u"10", u"11", u"12", u"13", u"14", u"15", u"16", u"18", u"20",
    u"24", u"28", u"32", u"38", u"44", u"50", u"56", u"62", u"70", u"80", u"90", u"100",
};

// The spacings that are words rather than sizes.
const char16_t *const kSpacingWords[] = {
    u"ツメ",
    u"ツメツメ",
    u"ベタ",
};

} // namespace

QStringList instructionSizes()
{
    QStringList list;
    for (const char16_t *size : kSizes) list << QString::fromUtf16(size);
    return list;
}

QStringList instructionSpacings()
{
    QStringList list;
    for (const char16_t *word : kSpacingWords) list << QString::fromUtf16(word);
    for (const char16_t *size : kSizes) list << QString::fromUtf16(size) + u'H';
    return list;
}

QString composeInstruction(const InstructionFields &f)
{
    return QStringLiteral("書体:") + f.typeface + QStringLiteral("/級数:") + f.size + QStringLiteral("Q/") +
           f.deformation + QStringLiteral("/字送り:") + f.letterSpacing + f.lineSpacing + f.sameBelow;
}

} // namespace tovi
