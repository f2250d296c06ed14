/*
 * Converts page settings between units and keeps the user's defaults in the settings store. Saving
 * writes each value as text under one key, with enums as short words and fonts in Qt's own text
 * form. Loading starts from the built-in values and replaces them with what it can read, so a
 * damaged entry costs that one setting and not the rest. Saving and loading must agree on every
 * value name and word.
 */
#include "pagesettings.h"

#include "base/settings.h"

namespace tovi {
namespace {

constexpr double kScreenDpi = 96.0;

// These words are what alignFrom reads back, so a change here must be made there too.
QString alignName(LineAlign a)
{
    switch (a) {
    case LineAlign::Left: return QStringLiteral("left");
    case LineAlign::Center: return QStringLiteral("center");
    case LineAlign::Right: return QStringLiteral("right");
    }
    return {};
}

// Text that is none of the three words, including empty text, gives the fallback.
LineAlign alignFrom(const QString &text, LineAlign fallback)
{
    if (text == u"left") return LineAlign::Left;
    if (text == u"center") return LineAlign::Center;
    if (text == u"right") return LineAlign::Right;
    return fallback;
}

// Text that is not a number gives the fallback, and so does "nan", which fails both comparisons.
// The limits 0 and 100 are themselves accepted, and count in whichever unit was stored.
double number(const Settings &key, const QString &name, double fallback)
{
    bool ok = false;
    const double v = key.string(name).toDouble(&ok);
    // A stored margin must still leave a sheet: negative or absurd values are not taken.
    return ok && v >= 0 && v <= 100 ? v : fallback;
}

// A font whose size is given in pixels reports a point size of -1 and is refused, because the
// settings keep fonts in points.
QFont font(const Settings &key, const QString &name, const QFont &fallback)
{
    QFont f;
    const std::optional<QString> stored = key.value(name);
    if (!stored || !f.fromString(*stored) || f.pointSizeF() <= 0) return fallback;
    return f;
}

} // namespace

// Pixels become points at 72 to 96: 15 pixels give 11.25 points and 13 give 9.75.
QFont TextOptions::defaultFont(int screenPixels)
{
    QFont f(QStringLiteral("ＭＳ Ｐゴシック"));
    f.setPointSizeF(screenPixels * 72.0 / kScreenDpi);
    return f;
}

PageSettings PageSettings::inUnits(PageUnits units) const
{
    if (units == Units) return *this;
    PageSettings s = *this;
    s.Units = units;
    // The copy already has its new unit here, so this is old unit over new. From inches to
    // centimetres it is 72 / (72 / 2.54) = 2.54, and a header margin of 0.5 becomes 1.27.
    const double k = pointsPerUnit() / s.pointsPerUnit();
    // The word struct is needed: inside PageSettings the member TextOptions hides the type of that
    // name.
    struct TextOptions &t = s.TextOptions;
    for (double *v : {&t.MarginLeft, &t.MarginTop, &t.MarginRight, &t.MarginBottom, &t.HeaderMargin, &t.FooterMargin})
        *v *= k;
    return s;
}

QString PageSettings::settingsKey()
{
    return QStringLiteral("Software\\tovi\\PageSetup\\");
}

PageSettings PageSettings::loadDefaults()
{
    PageSettings s;
    const Settings key(settingsKey());
    // With nothing saved yet, the built-in values are returned whole.
    if (key.valueNames().isEmpty()) return s;
    struct TextOptions &t = s.TextOptions;
    s.Orientation = key.string(QStringLiteral("Orientation")) == u"landscape" ? QPageLayout::Landscape : QPageLayout::Portrait;
    // The stored lengths are in this unit, so they are read below without conversion.
    s.Units = key.string(QStringLiteral("Units")) == u"cm" ? PageUnits::Centimetres : PageUnits::Inches;
    t.MarginLeft = number(key, QStringLiteral("MarginLeft"), t.MarginLeft);
    t.MarginTop = number(key, QStringLiteral("MarginTop"), t.MarginTop);
    t.MarginRight = number(key, QStringLiteral("MarginRight"), t.MarginRight);
    t.MarginBottom = number(key, QStringLiteral("MarginBottom"), t.MarginBottom);
    t.HeaderMargin = number(key, QStringLiteral("HeaderMargin"), t.HeaderMargin);
    t.FooterMargin = number(key, QStringLiteral("FooterMargin"), t.FooterMargin);
    t.Header = key.string(QStringLiteral("Header"));
    t.Footer = key.string(QStringLiteral("Footer"));
    t.HeaderAlign = alignFrom(key.string(QStringLiteral("HeaderAlign")), t.HeaderAlign);
    t.FooterAlign = alignFrom(key.string(QStringLiteral("FooterAlign")), t.FooterAlign);
    t.HeaderFont = font(key, QStringLiteral("HeaderFont"), t.HeaderFont);
    t.FooterFont = font(key, QStringLiteral("FooterFont"), t.FooterFont);
    // Only "top" and "none" are looked for; anything else puts the number at the bottom.
    const QString position = key.string(QStringLiteral("PrintPageNumber"));
    t.PrintPageNumber = position == u"top"    ? PageNumberPosition::Top
                        : position == u"none" ? PageNumberPosition::None
                                              : PageNumberPosition::Bottom;
    t.PageNumAlign = alignFrom(key.string(QStringLiteral("PageNumAlign")), t.PageNumAlign);
    // Asks for the value itself, so that a text saved empty stays empty while a missing one keeps
    // the built-in text.
    if (const std::optional<QString> text = key.value(QStringLiteral("PageNumText"))) t.PageNumText = *text;
    t.PageNumFont = font(key, QStringLiteral("PageNumFont"), t.PageNumFont);
    s.Mode = key.string(QStringLiteral("PrintMode")) == u"sheets" ? PrintMode::Sheets : PrintMode::Pages;
    // Anything but "horizontal" means vertical, which is also the built-in direction.
    s.Vertical = key.string(QStringLiteral("Direction")) != u"horizontal";
    return s;
}

// Each setValue goes unchecked; the result of the final sync is what tells the caller whether the
// defaults were stored.
bool PageSettings::saveAsDefaults() const
{
    Settings key(settingsKey());
    const struct TextOptions &t = TextOptions;
    key.setValue(QStringLiteral("Orientation"), Orientation == QPageLayout::Landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"));
    key.setValue(QStringLiteral("Units"), Units == PageUnits::Centimetres ? QStringLiteral("cm") : QStringLiteral("in"));
    // QString::number keeps six significant digits, so a length of 0.3937008 inches comes back as
    // 0.393701.
    key.setValue(QStringLiteral("MarginLeft"), QString::number(t.MarginLeft));
    key.setValue(QStringLiteral("MarginTop"), QString::number(t.MarginTop));
    key.setValue(QStringLiteral("MarginRight"), QString::number(t.MarginRight));
    key.setValue(QStringLiteral("MarginBottom"), QString::number(t.MarginBottom));
    key.setValue(QStringLiteral("HeaderMargin"), QString::number(t.HeaderMargin));
    key.setValue(QStringLiteral("FooterMargin"), QString::number(t.FooterMargin));
    key.setValue(QStringLiteral("Header"), t.Header);
    key.setValue(QStringLiteral("Footer"), t.Footer);
    key.setValue(QStringLiteral("HeaderAlign"), alignName(t.HeaderAlign));
    key.setValue(QStringLiteral("FooterAlign"), alignName(t.FooterAlign));
    key.setValue(QStringLiteral("HeaderFont"), t.HeaderFont.toString());
    key.setValue(QStringLiteral("FooterFont"), t.FooterFont.toString());
    key.setValue(QStringLiteral("PrintPageNumber"), t.PrintPageNumber == PageNumberPosition::Top    ? QStringLiteral("top")
                                                    : t.PrintPageNumber == PageNumberPosition::None ? QStringLiteral("none")
                                                                                                    : QStringLiteral("bottom"));
    key.setValue(QStringLiteral("PageNumAlign"), alignName(t.PageNumAlign));
    key.setValue(QStringLiteral("PageNumText"), t.PageNumText);
    key.setValue(QStringLiteral("PageNumFont"), t.PageNumFont.toString());
    key.setValue(QStringLiteral("PrintMode"), Mode == PrintMode::Sheets ? QStringLiteral("sheets") : QStringLiteral("pages"));
    key.setValue(QStringLiteral("Direction"), Vertical ? QStringLiteral("vertical") : QStringLiteral("horizontal"));
    return key.sync();
}

} // namespace tovi
