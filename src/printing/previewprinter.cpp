#include "previewprinter.h"

#include "base/error.h"
#include "richtext/annotationpainter.h"
#include "sheetprinter.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QToolButton>

#include <climits>
#include <cmath>

namespace tovi {
namespace {

// A text area never shrinks below an inch each way, whatever the margins say: the layout
// would otherwise make a page for every line, or none.
constexpr double kMinTextPoints = 72;
// Blocks laid out between two progress reports.
constexpr int kBlocksPerStep = 200;
// The document's lengths (indents, spacing, pictures) are pixels of a 96-dpi screen, as the
// editor shows them; it is laid out at that resolution and drawn scaled to the device.
constexpr double kLayoutDpi = 96;

// What the layout measures with: a 96-dpi surface that is never painted on.
class LayoutDevice : public QPaintDevice {
public:
    QPaintEngine *paintEngine() const override { return nullptr; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
        case PdmHeight: return 1 << 20;
        case PdmWidthMM:
        case PdmHeightMM: return int((1 << 20) * 25.4 / kLayoutDpi);
        case PdmNumColors: return INT_MAX;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return int(kLayoutDpi);
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        default: return QPaintDevice::metric(m);
        }
    }
};

LayoutDevice &layoutDevice()
{
    static LayoutDevice device;
    return device;
}

Qt::Alignment horizontal(LineAlign a)
{
    switch (a) {
    case LineAlign::Left: return Qt::AlignLeft;
    case LineAlign::Center: return Qt::AlignHCenter;
    case LineAlign::Right: return Qt::AlignRight;
    }
    return Qt::AlignLeft;
}

// Images are the document's resources; a copy has to be told them again.
void copyImages(const QTextDocument &from, QTextDocument &to)
{
    for (QTextBlock b = from.begin(); b.isValid(); b = b.next()) {
        for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (!f.isImageFormat()) continue;
            const QUrl name(f.toImageFormat().name());
            const QVariant image = from.resource(QTextDocument::ImageResource, name);
            if (image.isValid()) to.addResource(QTextDocument::ImageResource, name, image);
        }
    }
}

// The page (from 0) that a line whose top lies at y belongs to. Qt puts a line that does not fit
// at the very top of the next page; half a pixel keeps rounding from moving it back.
int pageOf(double y, double pageHeight)
{
    return int(std::floor((y + 0.5) / pageHeight));
}

// The page that something ending at y reaches down onto (Qt's drawing of a page looks half a
// pixel inside it).
int footPage(double y, double pageHeight)
{
    return int(std::floor((y - 0.5) / pageHeight));
}

} // namespace

PreviewPrinter::PreviewPrinter(QObject *parent) : QObject(parent), Setup(PageSettings::loadDefaults())
{
    setObjectName(QStringLiteral("PreviewPrinter1"));
}

PreviewPrinter::~PreviewPrinter() = default;

QPageLayout PreviewPrinter::sheet() const
{
    const QPrinterInfo printer = QPrinterInfo::defaultPrinter();
    QPageSize paper = printer.isNull() ? QPageSize(QPageSize::Letter) : printer.defaultPageSize();
    if (!paper.isValid()) paper = QPageSize(QPageSize::Letter);
    return QPageLayout(paper, Setup.Orientation, QMarginsF(0, 0, 0, 0), QPageLayout::Point);
}

double PreviewPrinter::toDevice(double units) const
{
    return units * Setup.pointsPerUnit() / 72.0 * m_dpiY;
}

bool PreviewPrinter::LayoutRichText(const QTextDocument &document, QPaintDevice *device)
{
    m_copy.reset();
    m_sheets.reset();
    m_device = device;
    m_dpiX = device->logicalDpiX();
    m_dpiY = device->logicalDpiY();

    const QSizeF points = sheet().fullRectPoints().size();
    m_sheet = QRectF(0, 0, points.width() / 72.0 * m_dpiX, points.height() / 72.0 * m_dpiY);
    const struct TextOptions &t = Setup.TextOptions;
    const double ppu = Setup.pointsPerUnit();
    const double minWidth = kMinTextPoints / 72.0 * m_dpiX;
    const double minHeight = kMinTextPoints / 72.0 * m_dpiY;
    double left = t.MarginLeft * ppu / 72.0 * m_dpiX;
    double width = m_sheet.width() - left - t.MarginRight * ppu / 72.0 * m_dpiX;
    if (width < minWidth) {
        width = std::min(minWidth, m_sheet.width());
        left = std::clamp(left, 0.0, m_sheet.width() - width);
    }
    double top = toDevice(t.MarginTop);
    double height = m_sheet.height() - top - toDevice(t.MarginBottom);
    if (height < minHeight) {
        height = std::min(minHeight, m_sheet.height());
        top = std::clamp(top, 0.0, m_sheet.height() - height);
    }
    m_textRect = QRectF(left, top, width, height);

    if (Setup.Mode == PrintMode::Sheets) {
        auto sheets = std::make_unique<SheetPrinter>();
        const SheetPrinter::Options options{Setup.Sheet, Setup.Rules, Setup.Vertical, DocumentName};
        if (!sheets->layout(document, options, m_textRect, progress)) return false;
        m_sheets = std::move(sheets);
        return true;
    }
    m_copy.reset(document.clone());
    copyImages(document, *m_copy);

    // The editor keeps its side margins in the root frame; on paper the margins are the
    // settings'.
    QTextFrameFormat root = m_copy->rootFrame()->frameFormat();
    root.setMargin(0);
    root.setPadding(0);
    m_copy->rootFrame()->setFrameFormat(root);
    m_copy->setDocumentMargin(0);
    // The same line breaks at every resolution: the preview's and the printer's pages agree.
    m_copy->setUseDesignMetrics(true);
    m_copy->documentLayout()->setPaintDevice(&layoutDevice());
    m_copy->setPageSize(QSizeF(m_textRect.width() / m_dpiX * kLayoutDpi, m_textRect.height() / m_dpiY * kLayoutDpi));

    // Laid out from the top a stretch at a time, so that a long document can show how far it
    // has come and be stopped.
    QAbstractTextDocumentLayout *layout = m_copy->documentLayout();
    const int blocks = m_copy->blockCount();
    int done = 0;
    for (QTextBlock b = m_copy->begin(); b.isValid(); b = b.next()) {
        if (++done % kBlocksPerStep != 0) continue;
        layout->blockBoundingRect(b);
        if (progress && !progress(done, blocks)) {
            m_copy.reset();
            return false;
        }
    }
    layout->blockBoundingRect(m_copy->lastBlock());
    // Qt's layout, resumed a stretch at a time, now and then misses a page break and lets a
    // line run over the foot of its page, where it is cut off; laid out again in one pass, the
    // copy breaks at every page.
    if (findCarriedBlocks()) {
        m_copy->markContentsDirty(0, m_copy->characterCount());
        layout->blockBoundingRect(m_copy->lastBlock());
        findCarriedBlocks();
    }
    return !progress || blocks % kBlocksPerStep == 0 || progress(blocks, blocks);
}

bool PreviewPrinter::findCarriedBlocks()
{
    m_carried.assign(size_t(pageCount()), {});
    const double pageHeight = m_copy->pageSize().height();
    QAbstractTextDocumentLayout *layout = m_copy->documentLayout();
    bool overrun = false;
    for (QTextBlock b = m_copy->begin(); b.isValid(); b = b.next()) {
        const QTextLayout *lines = b.layout();
        if (!lines || lines->lineCount() == 0) continue;
        // Qt's bounding rectangle of a block starts where its lines are measured from, its
        // frames' and table cell's offsets included (not at its first line, which may lie lower).
        const double origin = layout->blockBoundingRect(b).top();
        for (int i = 0; i < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            const double top = origin + line.y();
            if (line.height() < pageHeight && pageOf(top, pageHeight) != footPage(top + line.height(), pageHeight))
                overrun = true;
        }
        const QTextLine last = lines->lineAt(lines->lineCount() - 1);
        const int first = pageOf(origin + lines->lineAt(0).y(), pageHeight);
        const int reach = footPage(origin + last.y() + last.height(), pageHeight);
        if (first >= reach) continue;
        // Qt moves the lines of a cell that is centred or set to the bottom by an amount it keeps
        // to itself; such a cell is left to Qt's drawing.
        if (auto *table = qobject_cast<QTextTable *>(QTextCursor(b).currentFrame())) {
            const auto align = table->cellAt(b.position()).format().verticalAlignment();
            if (align == QTextCharFormat::AlignMiddle || align == QTextCharFormat::AlignBottom) continue;
        }
        for (int page = std::max(first + 1, 0); page <= reach && page < int(m_carried.size()); ++page)
            m_carried[size_t(page)].push_back(b.blockNumber());
    }
    return overrun;
}

int PreviewPrinter::pageCount() const
{
    if (m_sheets) return m_sheets->sheetCount();
    return m_copy ? std::max(m_copy->pageCount(), 1) : 0;
}

int PreviewPrinter::pageOfPosition(int position) const
{
    if (m_sheets) return m_sheets->sheetOfPosition(position);
    if (!m_copy) return 0;
    // The copy is a clone: its positions are the document's.
    const int pos = std::clamp(position, 0, m_copy->characterCount() - 1);
    const QTextBlock b = m_copy->findBlock(pos);
    const double origin = m_copy->documentLayout()->blockBoundingRect(b).top();
    const QTextLayout *lines = b.layout();
    double top = origin;
    if (lines && lines->lineCount() > 0) {
        QTextLine line = lines->lineForTextPosition(pos - b.position());
        if (!line.isValid()) line = lines->lineAt(lines->lineCount() - 1);
        top = origin + line.y();
    }
    return std::clamp(pageOf(top, m_copy->pageSize().height()), 0, pageCount() - 1) + 1;
}

void PreviewPrinter::paintLine(QPainter &painter, const QString &text, const QFont &font, LineAlign align, double top) const
{
    if (text.isEmpty()) return;
    painter.save();
    painter.setFont(QFont(font, m_device));
    painter.setPen(Qt::black);
    const QRectF line(m_textRect.left(), top, m_textRect.width(), m_sheet.height() - top);
    painter.drawText(line, int(horizontal(align) | Qt::AlignTop) | Qt::TextSingleLine, text);
    painter.restore();
}

void PreviewPrinter::paintPage(QPainter &painter, int page, bool textApart) const
{
    // A sheet carries its own number and the file name; the page lines are for pages.
    if (m_sheets) {
        m_sheets->paintSheet(painter, page, textApart ? SheetGlyphs::Text::Apart : SheetGlyphs::Text::Drawn);
        return;
    }
    if (!m_copy) return;
    // In the layout's units; the painter scales them to the device. A line belongs to the page
    // its top is on, and is drawn there only: a clipped line would still be text in a PDF.
    const QSizeF pageSize = m_copy->pageSize();
    painter.save();
    painter.translate(m_textRect.topLeft());
    painter.scale(m_dpiX / kLayoutDpi, m_dpiY / kLayoutDpi);
    painter.translate(0, -page * pageSize.height());
    const QRectF area(0, page * pageSize.height(), pageSize.width(), pageSize.height());
    painter.setClipRect(area);

    // Of a block that runs onto the page from the one before, Qt draws the line just above the
    // page as well. Such blocks, in the root frame or in a table's cell, are hidden from Qt's
    // drawing and their lines on the page drawn here, one by one, after Qt's cell backgrounds.
    // Hidden, a block is only left out of drawing; it is shown again before anything could lay
    // the copy out anew.
    QAbstractTextDocumentLayout *layout = m_copy->documentLayout();
    struct Carried {
        QTextBlock block;
        QPointF origin;
    };
    std::vector<Carried> carried;
    if (size_t(page) < m_carried.size()) {
        for (int number : m_carried[size_t(page)]) {
            QTextBlock b = m_copy->findBlockByNumber(number);
            carried.push_back({b, layout->blockBoundingRect(b).topLeft()});
            b.setVisible(false);
        }
    }
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = area.adjusted(0, 0.5, 0, -0.5);
    context.palette.setColor(QPalette::Text, Qt::black);
    layout->draw(&painter, context);
    for (Carried &c : carried) {
        c.block.setVisible(true);
        const QTextLayout *lines = c.block.layout();
        const QTextLine firstLine = lines->lineAt(0);
        const QTextLine lastLine = lines->lineAt(lines->lineCount() - 1);
        if (c.block.blockFormat().hasProperty(QTextFormat::BackgroundBrush)) {
            const QRectF whole(c.origin.x() + lines->boundingRect().left(), c.origin.y() + firstLine.y(),
                               lines->boundingRect().width(), lastLine.y() + lastLine.height() - firstLine.y());
            painter.fillRect(whole.intersected(area), c.block.blockFormat().background());
        }
        for (int i = 0; i < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            if (pageOf(c.origin.y() + line.y(), pageSize.height()) == page) line.draw(&painter, c.origin);
        }
    }
    // Ruby above its base, 傍点 and 縦中横 as the page view shows them, for the lines of this
    // page; over the page's first line the marks reach into the top margin.
    painter.setPen(Qt::black);
    const double topMargin = m_textRect.top() / m_dpiY * kLayoutDpi;
    painter.setClipRect(area.adjusted(0, -topMargin, 0, 0));
    annotation::PaintOptions marks;
    marks.roomAboveTop = true;
    marks.drawsLine = [&](qreal top) { return pageOf(top, pageSize.height()) == page; };
    annotation::paintAnnotations(painter, m_copy.get(), area, marks);
    painter.restore();

    const struct TextOptions &t = Setup.TextOptions;
    const double headerTop = toDevice(t.HeaderMargin);
    const double footerTop = m_sheet.height() - toDevice(t.FooterMargin);
    paintLine(painter, t.Header, t.HeaderFont, t.HeaderAlign, headerTop);
    paintLine(painter, t.Footer, t.FooterFont, t.FooterAlign, footerTop);
    if (t.PrintPageNumber != PageNumberPosition::None) {
        QString number = t.PageNumText;
        number.replace(QStringLiteral("%d"), QString::number(page + 1));
        paintLine(painter, number, t.PageNumFont, t.PageNumAlign,
                  t.PrintPageNumber == PageNumberPosition::Top ? headerTop : footerTop);
    }
}

bool PreviewPrinter::paintPages(QPainter &painter, QPagedPaintDevice &device, int from, int to, bool textApart)
{
    const int count = pageCount();
    const int first = from > 0 ? std::min(from, count) : 1;
    const int last = to > 0 ? std::clamp(to, first, count) : count;
    for (int page = first; page <= last; ++page) {
        if (page > first) device.newPage();
        paintPage(painter, page - 1, textApart);
        if (progress && !progress(page - first + 1, last - first + 1)) return false;
    }
    return true;
}

QByteArray PreviewPrinter::sheetsPdf(const QByteArray &pdf, double dpi, int from) const
{
    if (!m_sheets || dpi <= 0) return pdf;
    return m_sheets->withText(pdf, 72.0 / dpi, QPointF(), std::max(from, 1) - 1);
}

bool PreviewPrinter::addSheetText(const QString &path, double dpi, int from) const
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) return false;
    const QByteArray drawn = in.readAll();
    in.close();
    try {
        const QByteArray pdf = sheetsPdf(drawn, dpi, from);
        QSaveFile out(path);
        return out.open(QIODevice::WriteOnly) && out.write(pdf) == pdf.size() && out.commit();
    } catch (const Error &) {
        return false;
    }
}

bool PreviewPrinter::writePdf(const QTextDocument &document, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw cannotCreateFile(path);
    // Sheets are drawn into memory first; their text goes in after.
    QBuffer drawn;
    drawn.open(QIODevice::WriteOnly);
    const bool sheets = Setup.Mode == PrintMode::Sheets;
    QPdfWriter writer(sheets ? static_cast<QIODevice *>(&drawn) : &file);
    writer.setPageLayout(sheet());
    writer.setResolution(kPdfDpi);
    writer.setCreator(QStringLiteral("tovi"));
    bool done = LayoutRichText(document, &writer);
    if (done) {
        QPainter painter;
        if (!painter.begin(&writer)) throw cannotCreateFile(path);
        done = paintPages(painter, writer, 0, 0, m_sheets && m_sheets->writesPdfText());
        painter.end();
    }
    bool written = true;
    if (done && sheets && !m_sheets->writesPdfText()) {
        written = file.write(drawn.data()) == drawn.size();
    } else if (done && sheets) {
        try {
            const QByteArray pdf = sheetsPdf(drawn.data(), kPdfDpi, 1);
            written = file.write(pdf) == pdf.size();
        } catch (const Error &) {
            written = false;
        }
    }
    written = written && file.error() == QFileDevice::NoError;
    file.close();
    // A stopped or failed file is no PDF: nothing is left behind.
    if (!done || !written) file.remove();
    if (!written) throw cannotCreateFile(path);
    return done;
}

void PreviewPrinter::Preview(const QTextDocument &document, QWidget *parent)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(sheet());
    printer.setFullPage(true);
    if (!LayoutRichText(document, &printer)) return;

    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("PreviewForm"));
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [&](QPrinter *target) {
        // Printing goes to a printer of its own, whose resolution and paper may differ.
        if (target != m_device || target->resolution() != m_dpiY ||
            target->pageLayout().fullRectPoints() != sheet().fullRectPoints()) {
            if (!LayoutRichText(document, target)) return;
        }
        // Sheets printed to a PDF file get their text written in after Qt has written the rest.
        const QString pdf = target->outputFormat() == QPrinter::PdfFormat ? target->outputFileName() : QString();
        const bool apart = m_sheets && m_sheets->writesPdfText() && !pdf.isEmpty();
        {
            QPainter painter(target);
            paintPages(painter, *target, target->fromPage(), target->toPage(), apart);
        }
        if (apart && !addSheetText(pdf, target->resolution(), target->fromPage())) {
            // Where that fails, the sheets as Qt writes them: their text less faithful, but there.
            QPainter painter(target);
            paintPages(painter, *target, target->fromPage(), target->toPage());
        }
    });
    if (auto *view = dialog.findChild<QPrintPreviewWidget *>()) {
        view->setViewMode(QPrintPreviewWidget::SinglePageView);
        view->setZoomMode(QPrintPreviewWidget::FitInView);
    }
    // Qt leaves the page number, the zoom field and the bar's overflow button without a name.
    for (QLineEdit *edit : dialog.findChildren<QLineEdit *>()) {
        if (!edit->accessibleName().isEmpty()) continue;
        auto *zoom = qobject_cast<QComboBox *>(edit->parentWidget());
        edit->setAccessibleName(zoom ? QStringLiteral("倍率") : QStringLiteral("ページ番号"));
        if (zoom) zoom->setAccessibleName(QStringLiteral("倍率"));
    }
    for (QToolButton *more : dialog.findChildren<QToolButton *>(QStringLiteral("qt_toolbar_ext_button")))
        more->setAccessibleName(QStringLiteral("その他のボタン"));
    dialog.exec();
}

} // namespace tovi
