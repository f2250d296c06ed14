/*
 * Registers, for each Windows name of a Japanese font, the faces that Qt tries in turn when a
 * document asks for that name and no such font is installed.
 */
#include "fonts.h"

#include <QFont>
#include <QStringList>

namespace tovi {

void installJapaneseFontSubstitutes()
{
    const QStringList gothic = {QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans CJK JP"),
                                QStringLiteral("Noto Sans Mono CJK JP")};
    const QStringList pgothic = {QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP")};
    const QStringList mincho = {QStringLiteral("IPAMincho"), QStringLiteral("Noto Serif CJK JP")};
    const QStringList pmincho = {QStringLiteral("IPAPMincho"), QStringLiteral("Noto Serif CJK JP")};
    struct Row { const char16_t *name; const QStringList *faces; };
    // Each font has two rows, its full-width Japanese name and its ASCII one, because Qt looks
    // substitutes up by the name the document holds.
    const Row rows[] = {
        {u"ＭＳ ゴシック", &gothic},   {u"MS Gothic", &gothic},
        {u"ＭＳ Ｐゴシック", &pgothic}, {u"MS PGothic", &pgothic},
        {u"ＭＳ 明朝", &mincho},       {u"MS Mincho", &mincho},
        {u"ＭＳ Ｐ明朝", &pmincho},     {u"MS PMincho", &pmincho},
    };
    for (const Row &row : rows)
        QFont::insertSubstitutions(QString::fromUtf16(row.name), *row.faces);
}

} // namespace tovi
