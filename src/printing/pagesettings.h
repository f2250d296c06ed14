#pragma once

#include "markup/sheetlayout.h"

#include <QFont>
#include <QPageLayout>
#include <QString>

// The page settings of printing: sheet orientation, the unit of every length, the margins,
// header, footer and page number. They start as the values below, or as the defaults saved
// with "Set &Default".
namespace tovi {

enum class PageUnits { Inches, Centimetres };
enum class PageNumberPosition { Bottom, Top, None };
// What a print holds: the text as it flows on pages, or 原稿用紙 sheets of so many cells.
enum class PrintMode { Pages, Sheets };

// Alignment of a header, footer or page-number line.
enum class LineAlign { Left, Center, Right };

struct TextOptions {
    // In the settings' unit, from the sheet's physical edge.
    double MarginLeft = 1;
    double MarginTop = 1;
    double MarginRight = 1;
    double MarginBottom = 1;
    double HeaderMargin = 0.5;  // the header's top, from the top edge
    double FooterMargin = 0.75; // the footer's top, above the bottom edge
    QString Header;
    QString Footer;
    LineAlign HeaderAlign = LineAlign::Center;
    LineAlign FooterAlign = LineAlign::Center;
    QFont HeaderFont = defaultFont(15);
    QFont FooterFont = defaultFont(15);
    PageNumberPosition PrintPageNumber = PageNumberPosition::Bottom;
    LineAlign PageNumAlign = LineAlign::Right;
    QString PageNumText = QStringLiteral("%d Page ");
    QFont PageNumFont = defaultFont(13);

    // "ＭＳ Ｐゴシック" so many pixels high on a 96-dpi screen, kept in points so that it
    // has the same size on every device.
    static QFont defaultFont(int screenPixels);

    bool operator==(const TextOptions &) const = default;
};

struct PageSettings {
    QPageLayout::Orientation Orientation = QPageLayout::Portrait;
    PageUnits Units = PageUnits::Inches;
    struct TextOptions TextOptions;
    PrintMode Mode = PrintMode::Pages;
    bool Vertical = true; // sheets in 縦書き (columns right to left), else 横書き
    // The sheet and its line rules are the 原稿用紙 count's: the printer is given them before
    // each print, and they are stored with the count, not with these defaults.
    SheetSize Sheet;
    SheetRules Rules;

    // One unit of the settings in points.
    double pointsPerUnit() const { return Units == PageUnits::Inches ? 72.0 : 72.0 / 2.54; }
    // The same settings in another unit: every length converted.
    PageSettings inUnits(PageUnits units) const;

    // The defaults saved with "Set &Default", else the values above.
    static PageSettings loadDefaults();
    // Stores these as the defaults; false when they could not be stored.
    bool saveAsDefaults() const;
    static QString settingsKey();

    bool operator==(const PageSettings &) const = default;
};

} // namespace tovi
