#pragma once

#include "pagesettings.h"

#include <QObject>
#include <QPageLayout>
#include <QRectF>
#include <functional>
#include <memory>
#include <vector>

class QPagedPaintDevice;
class QPainter;
class QPaintDevice;
class QPrinter;
class QTextDocument;
class QWidget;

namespace tovi {

// PreviewPrinter1: lays a copy of a rich-text document out page by page into the text
// rectangle of the sheet, paints each page with its header, footer and page number, and shows
// the pages in a modal preview from which they are printed. The same pages go to a PDF file.
// In sheet mode the pages are 原稿用紙 sheets instead, laid out by SheetPrinter into the same
// text rectangle.
// Owns: the page settings, the laid-out copy of the last document.
class SheetPrinter;

class PreviewPrinter : public QObject {
    Q_OBJECT
public:
    // The settings start as the saved defaults.
    explicit PreviewPrinter(QObject *parent = nullptr);
    ~PreviewPrinter() override;

    static constexpr int kPdfDpi = 600;

    PageSettings Setup;
    // The document's file name, shown on 原稿用紙 sheets; empty for an untitled one.
    QString DocumentName;

    // Told how far a layout or a printing has come; false cancels it.
    std::function<bool(int done, int total)> progress;

    // The sheet for the settings' orientation: the default printer's paper, or letter where
    // there is no printer; no margins, as positions are measured from the sheet's edge.
    QPageLayout sheet() const;

    // Lays out a copy of document for device (a printer or PDF writer set to sheet(), full
    // page); the document itself is not touched. False when cancelled.
    bool LayoutRichText(const QTextDocument &document, QPaintDevice *device);
    int pageCount() const;
    // The page (from 1) of the last layout that the character at a document position is printed
    // on: its page, or in sheet mode its sheet; 0 before a layout.
    int pageOfPosition(int position) const;

    // Page (from 0) of the last layout, in the device's coordinates from the sheet's edge.
    // textApart: sheets leave their text to be written into the PDF afterwards (sheetsPdf).
    void paintPage(QPainter &painter, int page, bool textApart = false) const;

    // Pages from..to (from 1; 0 for all) onto a paged device, a new sheet between pages.
    // False when cancelled.
    bool paintPages(QPainter &painter, QPagedPaintDevice &device, int from = 0, int to = 0, bool textApart = false);

    // A PDF of sheets painted with the text apart, from sheet `from` (1 for the first), drawn
    // at dpi, with the sheets' text written in, so that it reads as the manuscript.
    QByteArray sheetsPdf(const QByteArray &pdf, double dpi, int from) const;
    // The same for a PDF file that a printer has written; false when it cannot be done.
    bool addSheetText(const QString &path, double dpi, int from) const;

    // The document as PDF at path, drawn at kPdfDpi. Throws Error "ファイル %s を作成できません" when the file
    // cannot be written; false when cancelled.
    bool writePdf(const QTextDocument &document, const QString &path);

    // The modal preview of document, starting at fit to page with one page at a time.
    void Preview(const QTextDocument &document, QWidget *parent);

    // The sheets of the last layout in sheet mode, else none.
    const SheetPrinter *sheetLayout() const { return m_sheets.get(); }

    // Where the text of every page goes on the sheet, in the device's coordinates.
    QRectF textRect() const { return m_textRect; }

private:
    double toDevice(double units) const; // a length in the settings' unit, in device pixels
    bool findCarriedBlocks(); // true when a line of the copy runs over the foot of its page
    void paintLine(QPainter &painter, const QString &text, const QFont &font, LineAlign align, double top) const;

    std::unique_ptr<QTextDocument> m_copy;
    std::unique_ptr<SheetPrinter> m_sheets; // the last layout was one of 原稿用紙 sheets
    // For each page of the copy, the blocks (by number) whose lines begin on an earlier page
    // and go on onto this one: the root frame's paragraphs and those in table cells alike.
    std::vector<std::vector<int>> m_carried;
    QPaintDevice *m_device = nullptr;
    double m_dpiX = 72;
    double m_dpiY = 72;
    QRectF m_sheet; // device pixels
    QRectF m_textRect;
};

} // namespace tovi
