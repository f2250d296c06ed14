/*
 * Shows a manuscript as numbered sheets of squared paper, one below another, and lets the caret be
 * moved and text typed there. The layout gives each character a sheet, line and column; the
 * geometry functions turn that place into viewport pixels from the zoom and the scroll bars, and
 * positionAt goes the other way. Caret moves are written to the model's selection and typing is
 * handed to the page view; the signals of the model and the layout then bring scrolling and
 * repainting. Painted glyphs are kept per sheet in m_paints until layoutChanged drops them. An
 * input method's unfinished text sits in the layout, not in the document, and must be taken out
 * before the document changes.
 */
#include "sheetview.h"

#include "richtext/manuscript.h"
#include "sheetviewaccessible.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QFontDatabase>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>
#include <cmath>

namespace tovi {
namespace {

// Around a sheet: the room for its frame, and the band under it with the sheet's number; the
// room between two sheets. In cells.
constexpr double kMarginCells = 0.7;
constexpr double kLabelCells = 1.1;
constexpr double kSpacingCells = 0.8;
// Sheets whose glyphs are kept beside those on screen.
constexpr int kKeptSheets = 8;
// The input method sees this much of the caret's paragraph on either side of it.
constexpr int kSurroundingChars = 500;
// One step multiplies or divides by this, so a step in followed by a step out comes back to the
// same zoom, rounding and the limits aside.
constexpr double kZoomStep = 1.1;

const QColor kPaper(255, 255, 252);
const QColor kDesk(226, 226, 222);
// Partly transparent, because it is filled over the paper and its grid, which must still show
// through it.
const QColor kSelection(120, 170, 255, 110);
const QColor kLabel(90, 90, 90);

// The keys keyPressEvent handles itself when Alt is not held; event() also claims them from
// shortcuts. A key added here needs a branch in keyPressEvent too, or it is swallowed without
// effect, since it no longer reaches the page view.
bool isNavigation(int key)
{
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

// What a double click takes together: a run of kanji, of hiragana, of katakana (with ー), or of
// letters and digits, as Japanese editors select a word; anything else alone.
enum class Kind { Kanji, Hiragana, Katakana, Alphanumeric, Other };

Kind kindOf(char32_t c)
{
    // These signs are tested before the script. Unicode counts ー as common to several scripts, and
    // it is a letter, so by script alone it would end up Alphanumeric and コーヒー would fall into
    // pieces.
    if (c == U'々' || c == U'〆' || c == U'〇') return Kind::Kanji;
    if (c == U'ー' || c == U'ｰ') return Kind::Katakana;
    switch (QChar::script(c)) {
    case QChar::Script_Han:
        return Kind::Kanji;
    case QChar::Script_Hiragana:
        return Kind::Hiragana;
    case QChar::Script_Katakana:
        return Kind::Katakana;
    default:
        // Letters of the remaining scripts, Greek for instance, land here beside Latin ones and
        // digits, so a run may mix them.
        return QChar::isLetterOrNumber(c) ? Kind::Alphanumeric : Kind::Other;
    }
}

// The characters a double click at `at` selects in text: [first, second).
std::pair<int, int> runAround(QStringView text, int at)
{
    // Bounds the search on either side of `at`, so that a very long run of one kind costs no more
    // than this. mouseDoubleClickEvent cuts its piece of text to match; change the two together.
    constexpr int kLongest = 256;
    if (text.isEmpty()) return {0, 0};
    at = std::clamp(at, 0, int(text.size()) - 1);
    // In the second half of a surrogate pair, step back to its first half, so that the pair is
    // read and selected whole.
    if (text[at].isLowSurrogate() && at > 0) --at;
    // The code point starting at i. A high surrogate at the very end of the text is returned as it
    // is, which avoids reading past the end.
    auto codeAt = [&](int i) {
        return QChar::isHighSurrogate(text[i].unicode()) && i + 1 < text.size()
                   ? QChar::surrogateToUcs4(text[i], text[i + 1])
                   : char32_t(text[i].unicode());
    };
    // The run grows from the character at `at` in both directions while the kind stays the same.
    // In 漢字かな with at = 1 the kind is Kanji: start goes back to 0, end stops at 2 before か, and
    // the result is {0, 2}.
    const Kind kind = kindOf(codeAt(at));
    int end = at + (codeAt(at) > 0xFFFF ? 2 : 1);
    if (kind == Kind::Other) return {at, end};
    int start = at;
    while (start > 0 && at - start < kLongest) {
        // A low surrogate just before start means that the previous character takes two units;
        // start >= 2 keeps the index from going below 0.
        const int before = start >= 2 && text[start - 1].isLowSurrogate() ? start - 2 : start - 1;
        if (kindOf(codeAt(before)) != kind) break;
        start = before;
    }
    while (end < text.size() && end - at < kLongest && kindOf(codeAt(end)) == kind)
        end += codeAt(end) > 0xFFFF ? 2 : 1;
    return {start, end};
}

// Equal counts as plus because many keyboards have + on the shifted = key. keyPressEvent takes
// each of these keys other than minus and 0 as zooming in.
bool isZoomKey(const QKeyEvent *e)
{
    if (!(e->modifiers() & Qt::ControlModifier)) return false;
    const int k = e->key();
    return k == Qt::Key_Plus || k == Qt::Key_Equal || k == Qt::Key_Minus || k == Qt::Key_0;
}

} // namespace

// Members are initialised in the order the class declares them, not in the order written here. The
// layout is built from m_model, so m_model has to stay declared before m_layout.
SheetView::SheetView(Editor *pageView, QWidget *parent)
    : QAbstractScrollArea(parent), m_pageView(pageView), m_model(pageView->manuscript()),
      m_layout(std::make_unique<SheetViewLayout>(m_model, SheetSize{}, SheetRules{})),
      m_glyphs(std::make_unique<SheetGlyphs>())
{
    // Before the name: Qt makes the view's interface at its first accessibility event.
    SheetViewAccessible::attach(this);
    setObjectName(QStringLiteral("SheetView"));
    setAccessibleName(QStringLiteral("原稿用紙"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAcceptDrops(true);
    viewport()->setCursor(Qt::IBeamCursor);
    // paintEvent fills the exposed area with the desk colour itself, so a background filled by Qt
    // first would be wasted work.
    viewport()->setAutoFillBackground(false);
    m_imeColors = pageView->imeColors();
    connect(m_layout.get(), &SheetViewLayout::changed, this, &SheetView::layoutChanged);
    connect(m_model, &Manuscript::selectionMoved, this, &SheetView::selectionChanged);
    connect(m_model, &Manuscript::highlightsChanged, viewport(), qOverload<>(&QWidget::update));
    // selectionChanged does nothing while an undo group is open; this connection makes up for the
    // calls skipped until then.
    connect(m_model, &Manuscript::undoGroupEnded, this, &SheetView::selectionChanged);
    // An edit at the caret moves the model's cursor with the text, which tells no move; the
    // caret's place changes all the same.
    connect(m_model, &Manuscript::changed, this, &SheetView::selectionChanged);
    // Back to the top first, then selectionChanged, which scrolls on to the caret if the view is
    // visible and the caret lies further down.
    connect(m_model, &Manuscript::refilled, this, [this] {
        verticalScrollBar()->setValue(0);
        selectionChanged();
    });
    m_glyphs->setGeometry(geometryAt({}));
    updateScrollBars();
}

SheetView::~SheetView() = default;

// ---- settings -----------------------------------------------------------------------------

void SheetView::setVertical(bool vertical)
{
    if (vertical == m_vertical) return;
    m_vertical = vertical;
    // layoutChanged is called directly because the layout is not told of the direction: a
    // character keeps its line and column, but these now lie elsewhere on the paper, so the kept
    // glyphs and the scroll ranges are out of date.
    m_goalColumn = -1;
    layoutChanged(0);
    ensureCaretVisible();
}

// Nothing is dropped from m_paints here; that depends on the layout's changed signal, which the
// constructor connects to layoutChanged. The caret is then sought at its new place.
void SheetView::setSheetSize(SheetSize size)
{
    m_layout->setSize(size);
    ensureCaretVisible();
}

void SheetView::setRules(SheetRules rules)
{
    m_layout->setRules(rules);
}

// The zoom is clamped before it is compared, so zooming in at kMaxZoom gives the same value again
// and returns without a repaint or a signal. zoomChanged comes last, when the scroll bars and the
// caret already fit the new zoom.
void SheetView::setZoom(double zoom)
{
    zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    if (std::abs(zoom - m_zoom) < 1e-9) return;
    m_zoom = zoom;
    layoutChanged(0);
    ensureCaretVisible();
    Q_EMIT zoomChanged(m_zoom);
}

void SheetView::zoomIn()
{
    setZoom(m_zoom * kZoomStep);
}

void SheetView::zoomOut()
{
    setZoom(m_zoom / kZoomStep);
}

// ---- geometry -----------------------------------------------------------------------------

SheetGeometry SheetView::geometryAt(QPointF origin) const
{
    // With an empty origin this is the geometry of a sheet by itself, which the kept glyphs use;
    // with sheetOrigin(sheet) it is in viewport pixels.
    return {m_layout->size(), m_vertical, cell(), origin};
}

// The paper, not just its grid: a margin on all four sides and the number's band below. At 40
// pixels a cell, the margins are 28 each and the band 44, so the paper is 56 wider and 100 higher
// than the grid.
QSizeF SheetView::sheetSize() const
{
    const QSizeF grid = SheetGeometry::gridCells(m_layout->size(), m_vertical) * cell();
    const double margin = kMarginCells * cell();
    return {grid.width() + 2 * margin, grid.height() + 2 * margin + kLabelCells * cell()};
}

// From the top of one sheet to the top of the next. The scroll range, sheetOrigin, visibleSheets
// and positionAt all count sheets with it, so they must go on sharing this one value.
double SheetView::sheetPitch() const
{
    return sheetSize().height() + kSpacingCells * cell();
}

// The top left corner of the sheet's grid, inside the margin, in viewport pixels; paintSheet
// subtracts the margin to find the paper.
QPointF SheetView::sheetOrigin(int sheet) const
{
    const QSizeF size = sheetSize();
    const double spacing = kSpacingCells * cell();
    const double contentWidth = size.width() + 2 * spacing;
    // A sheet that fits with its spacing is centred, and a wider one follows the scroll bar. At
    // exactly equal widths both branches give left = spacing, so the sheet does not jump as the
    // window is resized past that point.
    const double left = viewport()->width() > contentWidth ? (viewport()->width() - size.width()) / 2
                                                          : spacing - horizontalScrollBar()->value();
    const double top = spacing + sheet * sheetPitch() - verticalScrollBar()->value();
    const double margin = kMarginCells * cell();
    return {left + margin, top + margin};
}

void SheetView::updateScrollBars()
{
    // The height has one spacing above the first sheet, and each pitch holds the spacing below its
    // sheet. Three sheets of pitch 1000 with spacing 32 make 3032; in a viewport 800 high the bar
    // runs from 0 to 2232. Rounding up keeps the last fraction of a pixel reachable, and content
    // that fits gives the range 0 to 0.
    const QSizeF size = sheetSize();
    const double spacing = kSpacingCells * cell();
    const double height = m_layout->sheets() * sheetPitch() + spacing;
    const double width = size.width() + 2 * spacing;
    const QSize view = viewport()->size();
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(height)) - view.height()));
    verticalScrollBar()->setPageStep(view.height());
    verticalScrollBar()->setSingleStep(std::max(1, int(cell())));
    horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(width)) - view.width()));
    horizontalScrollBar()->setPageStep(view.width());
    horizontalScrollBar()->setSingleStep(std::max(1, int(cell())));
}

// The first and last sheet in view, both included. With pitch 1000, spacing 32, scroll value 1500
// and height 800, top is 1468 and the result is {1, 2}. The room below a sheet counts as that
// sheet's. The clamps need the layout to have at least one sheet.
std::pair<int, int> SheetView::visibleSheets() const
{
    const double pitch = sheetPitch();
    const double top = verticalScrollBar()->value() - kSpacingCells * cell();
    const int last = m_layout->sheets() - 1;
    const int first = std::clamp(int(std::floor(top / pitch)), 0, last);
    const int end = std::clamp(int(std::floor((top + viewport()->height()) / pitch)), first, last);
    return {first, end};
}

// The whole cell in viewport pixels. place.hanging is not looked at here; a caller that wants a
// character's share of a cell it hangs in applies ownPart, as characterRect does.
QRectF SheetView::cellRect(SheetPlace place) const
{
    return geometryAt(sheetOrigin(place.sheet)).cellRect(place.line, place.column);
}

// A document position. Before the model has a cursor it is 0, so callers need no check for null.
int SheetView::caretPosition() const
{
    const QTextCursor c = m_model->selection();
    return c.isNull() ? 0 : c.position();
}

SheetPlace SheetView::caretPlace() const
{
    return m_layout->placeOf(caretPosition());
}

QString SheetView::placeText() const
{
    const SheetPlace p = caretPlace();
    return QStringLiteral("%1枚 %2行 %3字").arg(p.sheet + 1).arg(p.line + 1).arg(p.column + 1);
}

// Empty for a position with no character to show: outside the document, at a paragraph's end or on
// a line separator. An empty rectangle contains no point, on which mouseDoubleClickEvent relies.
QRectF SheetView::characterRect(int position) const
{
    QTextDocument *doc = m_model->document();
    if (position < 0 || position >= doc->characterCount()) return {};
    const QTextBlock block = doc->findBlock(position);
    const int rel = position - block.position();
    // A block's length includes its paragraph separator, so length - 1 is the offset of the
    // separator itself.
    if (rel >= block.length() - 1 || doc->characterAt(position) == QChar::LineSeparator) return {};
    const SheetPlace place = m_layout->placeOf(position);
    return geometryAt({}).ownPart(cellRect(place), place.hanging);
}

QRectF SheetView::caretRect() const
{
    // In a composition, the caret is the input method's, inside it.
    const SheetPlace place = m_layout->composing() ? m_layout->compositionPlace(m_preeditCursor) : caretPlace();
    const QRectF r = cellRect(place);
    // The caret is a bar across the writing direction: lying at the cell's top in vertical
    // writing, upright at its left in horizontal writing, and halfway along the cell for a hanging
    // place. With a cell of 48 it is 4 pixels thick and starts 3.84 in from the sides.
    const double thick = std::max(2.0, cell() / 12);
    const double inset = cell() * 0.08;
    const double at = place.hanging ? 0.5 : 0.0;
    if (m_vertical)
        return {r.left() + inset, r.top() + r.height() * at - thick / 2, r.width() - 2 * inset, thick};
    return {r.left() + r.width() * at - thick / 2, r.top() + inset, thick, r.height() - 2 * inset};
}

// The document position of the cell boundary nearest a point in the viewport. Points beside or
// between sheets are taken to the nearest line of the sheet chosen by height, so a drag that
// leaves the paper still gives a position.
int SheetView::positionAt(const QPointF &point) const
{
    const double spacing = kSpacingCells * cell();
    const int sheets = m_layout->sheets();
    const double y = point.y() + verticalScrollBar()->value() - spacing;
    const int sheet = std::clamp(int(std::floor(y / sheetPitch())), 0, sheets - 1);
    const SheetGeometry g = geometryAt(sheetOrigin(sheet));
    const SheetSize size = m_layout->size();
    // The line nearest the point across, and the cell boundary nearest it along.
    int line = 0;
    // Comparing the distance to each line's centre works in both writing directions and for points
    // in the gaps between lines, without assuming which way the lines run.
    double best = 1e300;
    for (int l = 0; l < size.rows; ++l) {
        const QRectF r = g.cellRect(l, 0);
        const double d = m_vertical ? std::abs(point.x() - r.center().x()) : std::abs(point.y() - r.center().y());
        if (d < best) {
            best = d;
            line = l;
        }
    }
    const double along = m_vertical ? (point.y() - g.origin.y()) / g.cell : (point.x() - g.origin.x()) / g.cell;
    // Rounded, not cut off: 3.4 cells along gives boundary 3 and 3.6 gives 4, so a click on the
    // far half of a character puts the caret after it. The value size.columns, after the last
    // cell, is allowed.
    const int column = std::clamp(int(std::lround(along)), 0, size.columns);
    const long long global = (long long)sheet * size.rows + line;
    // Below the text on the last sheet, the caret goes to the end of the document. characterCount
    // includes the last paragraph's separator, hence the - 1.
    if (global >= m_layout->lines()) return m_model->document()->characterCount() - 1;
    return m_layout->positionAt({sheet, line, column, false});
}

void SheetView::ensureCaretVisible()
{
    // The ranges come first, because a scroll bar cuts a value to its range: after text has grown,
    // the old range could stop short of the caret.
    updateScrollBars();
    // Half a cell of room is kept around the caret's cell. A bottom edge at 830 in a viewport 800
    // high scrolls down by 30. If the area is larger than the viewport, its top and left edges
    // win.
    const QRectF r = cellRect(caretPlace()).adjusted(-cell() / 2, -cell() / 2, cell() / 2, cell() / 2);
    const QSize view = viewport()->size();
    QScrollBar *v = verticalScrollBar();
    QScrollBar *h = horizontalScrollBar();
    if (r.top() < 0) v->setValue(v->value() + int(std::floor(r.top())));
    else if (r.bottom() > view.height()) v->setValue(v->value() + int(std::ceil(r.bottom() - view.height())));
    if (r.left() < 0) h->setValue(h->value() + int(std::floor(r.left())));
    else if (r.right() > view.width()) h->setValue(h->value() + int(std::ceil(r.right() - view.width())));
}

// ---- lines for the commands --------------------------------------------------------------

int SheetView::lineCount() const
{
    return std::max(m_layout->lines(), 1);
}

int SheetView::lineFromChar(int pos) const
{
    const int at = pos < 0 ? caretPosition() : m_model->docOf(pos);
    const SheetPlace p = m_layout->placeOf(at);
    return p.sheet * m_layout->size().rows + p.line;
}

int SheetView::lineIndex(int line) const
{
    if (line < 0) line = lineFromChar(-1);
    if (line >= lineCount()) return -1;
    const int rows = m_layout->size().rows;
    return m_model->bytesOf(m_layout->positionAt({line / rows, line % rows, 0, false}));
}

QString SheetView::lineText(int line) const
{
    const auto [block, paragraphLine] = m_layout->blockAndLineOf(line);
    if (block < 0) return {};
    const QTextBlock b = m_model->document()->findBlockByNumber(block);
    const int rows = m_layout->size().rows;
    const int start = m_layout->positionAt({line / rows, line % rows, 0, false}) - b.position();
    // A line ends where the next one starts, except the paragraph's last, which ends before the
    // paragraph separator. Asking for the next line there would lead into another paragraph, whose
    // offset does not fit b.
    const bool last = paragraphLine + 1 >= m_layout->paragraphLines(block);
    const int end = last ? b.length() - 1
                         : m_layout->positionAt({(line + 1) / rows, (line + 1) % rows, 0, false}) - b.position();
    QString text = b.text().mid(start, std::max(0, end - start));
    // A line broken inside a paragraph carries its separator as its last character; it is not part
    // of the line's text.
    if (text.endsWith(QChar::LineSeparator)) text.chop(1);
    return text;
}

// ---- following the model ------------------------------------------------------------------

void SheetView::layoutChanged(int line)
{
    const int rows = m_layout->size().rows;
    if (line <= 0) {
        m_paints.clear();
        m_glyphs->setGeometry(geometryAt({}));
    } else {
        const int from = line / rows;
        for (auto it = m_paints.begin(); it != m_paints.end();) {
            if (it.key() >= from) it = m_paints.erase(it);
            else ++it;
        }
    }
    updateScrollBars();
    viewport()->update();
}

void SheetView::selectionChanged()
{
    // Inside an undo group the caret may pass through many places; following each would scroll and
    // signal for nothing. undoGroupEnded calls this again at the end.
    if (m_model->inUndoGroup()) return;
    restartBlink();
    if (isVisible()) ensureCaretVisible();
    viewport()->update();
    Q_EMIT caretMoved();
}

void SheetView::moveCaret(int position, bool extend)
{
    // Only the model's selection is set here; scrolling and caretMoved follow from its signals
    // through selectionChanged. Extending keeps the anchor and moves the other end.
    const QTextCursor c = m_model->selection();
    if (c.isNull()) return;
    position = std::clamp(position, 0, m_model->document()->characterCount() - 1);
    m_model->setSelection(extend ? c.anchor() : position, position);
    // A caret that did not move still shows where it is.
    restartBlink();
    viewport()->update();
}

// Moves by lines and keeps the column the moves began from. From column 12 through a line of 5
// characters to a long one, the caret returns to column 12, because m_goalColumn and not the
// caret's own column is used. Other caret moves set it to -1 to begin anew.
void SheetView::moveAcross(int lines, bool extend)
{
    const SheetSize size = m_layout->size();
    const SheetPlace here = caretPlace();
    if (m_goalColumn < 0) m_goalColumn = here.column;
    const long long to = std::clamp<long long>((long long)here.sheet * size.rows + here.line + lines, 0,
                                               std::max(m_layout->lines() - 1, 0));
    const SheetPlace there{int(to / size.rows), int(to % size.rows), m_goalColumn, false};
    const int goal = m_goalColumn;
    moveCaret(m_layout->positionAt(there), extend);
    m_goalColumn = goal;
}

// ---- painting -----------------------------------------------------------------------------

const SheetView::SheetPaint &SheetView::sheetPaint(int sheet)
{
    // The result refers to an entry of m_paints; use it before anything is added to or removed
    // from m_paints, as paintSheet does. The glyphs are placed from a zero origin, so scrolling
    // does not make them stale.
    auto it = m_paints.find(sheet);
    if (it != m_paints.end()) return *it;
    if (m_paints.size() > kKeptSheets) {
        // Keep the sheets near the ones on screen.
        const auto [first, last] = visibleSheets();
        for (auto i = m_paints.begin(); i != m_paints.end();) {
            if (i.key() < first - 1 || i.key() > last + 1) i = m_paints.erase(i);
            else ++i;
        }
    }
    SheetPaint paint;
    const SheetGeometry g = geometryAt({});
    const QList<SheetViewLine> lines = m_layout->sheetLines(sheet);
    QTextDocument *doc = m_model->document();
    int shownBlock = -1;
    QTextBlock block;
    QString text;
    SheetAnnotations notes;
    for (int row = 0; row < lines.size(); ++row) {
        const SheetViewLine &line = lines[row];
        if (line.cells.isEmpty()) continue;
        // Lines of one paragraph follow each other, so its text and annotations are fetched once
        // and not for each line.
        if (line.block != shownBlock) {
            shownBlock = line.block;
            block = doc->findBlockByNumber(line.block);
            text = m_layout->paragraphText(line.block);
            // Ruby, 縦中横 and 傍点 in the positions of the text as laid out.
            notes = SheetAnnotations::of(block);
            if (line.block == m_layout->compositionBlock())
                notes.makeRoom(m_layout->compositionStart(), m_layout->compositionLength());
        }
        // Cell starts count in the paragraph as laid out, with any composition inside it. The
        // document lacks those characters, so documentOffset must convert an offset before it is
        // used for the document's colours.
        const int from = line.cells.front().start;
        const int to = line.cells.back().start + line.cells.back().length;
        const bool composed = line.block == m_layout->compositionBlock();
        const int compStart = m_layout->compositionStart();
        const int compEnd = compStart + m_layout->compositionLength();
        SheetColours colours(block, m_layout->documentOffset(line.block, from), m_layout->documentOffset(line.block, to));
        m_glyphs->place(
            text, from, to, line.cells, [&](const SheetCell &c) { return g.cellRect(row, c.column); },
            [&](int laidOut) {
                // Characters of the composition have no format in the document; they take the text
                // colour of the input method's segment they belong to.
                if (composed && laidOut >= compStart && laidOut < compEnd)
                    return toQColor(m_imeColors[size_t(compositionKind(laidOut - compStart))].text);
                return colours.at(m_layout->documentOffset(line.block, laidOut));
            },
            [&](const SheetCell &) -> SheetGlyphs::Output & { return paint.glyphs; }, &notes);
    }
    return *m_paints.insert(sheet, std::move(paint));
}

void SheetView::paintSelection(QPainter &painter, int, const QList<SheetViewLine> &lines, const QPointF &origin)
{
    // The marks over found text first, the selection over them.
    const QList<Manuscript::Range> &marks = m_model->highlights();
    if (!marks.isEmpty() && !lines.isEmpty()) {
        const SheetViewLine *first = nullptr;
        for (const SheetViewLine &l : lines)
            if (!l.cells.isEmpty() && !first) first = &l;
        if (first) {
            // The search skips marks that end at or before the sheet's first character, and it
            // needs them sorted and not overlapping. With from = 100 and marks [10, 20), [95,
            // 105), [300, 310), it starts at the second, which reaches into the sheet.
            const int from = first->blockPosition + m_layout->documentOffset(first->block, first->cells.front().start);
            auto it = std::lower_bound(marks.cbegin(), marks.cend(), from,
                                       [](const Manuscript::Range &r, int p) { return r.end <= p; });
            const QColor mark = Editor::highlightColour();
            for (; it != marks.cend(); ++it)
                if (!paintRange(painter, lines, origin, it->start, it->end, mark)) break;
        }
    }
    const QTextCursor c = m_model->selection();
    if (c.isNull() || !c.hasSelection()) return;
    paintRange(painter, lines, origin, c.selectionStart(), c.selectionEnd(), kSelection);
}

// Fills the cells that the document range [start, end) touches. The result is false if all these
// lines end at or before start, which tells paintSelection that later marks lie beyond the sheet
// as well.
bool SheetView::paintRange(QPainter &painter, const QList<SheetViewLine> &lines, const QPointF &origin, int start,
                           int end, const QColor &colour)
{
    bool before = false; // some of the lines lie at or after start
    const SheetGeometry g = geometryAt(origin);
    const int composed = m_layout->compositionBlock();
    const int from = m_layout->compositionStart(), to = from + m_layout->compositionLength();
    for (int row = 0; row < lines.size(); ++row) {
        const SheetViewLine &line = lines[row];
        if (line.cells.isEmpty()) continue;
        const auto at = [&](int laidOut) { return line.blockPosition + m_layout->documentOffset(line.block, laidOut); };
        if (at(line.cells.back().start + line.cells.back().length) <= start) continue;
        before = true;
        if (at(line.cells.front().start) >= end) break;
        for (const SheetCell &cell : line.cells) {
            // Composition cells stand for no character of the document, so no range covers them;
            // paintComposition colours them.
            if (line.block == composed && cell.start >= from && cell.start < to) continue;
            const int pos = at(cell.start);
            // A cell may hold more than one unit of text; it is filled whole as soon as the range
            // touches part of it.
            if (pos + cell.length <= start || pos >= end) continue;
            painter.fillRect(g.ownPart(g.cellRect(row, cell.column), cell.hanging), colour);
        }
    }
    // A range past the sheet's last line: the ranges after it are too.
    return before;
}

// The order is from back to front: shadow, paper, grid, marks and selection, composition, and then
// the glyphs, so that no coloured ground covers a character.
void SheetView::paintSheet(QPainter &painter, int sheet, const QRectF &clip)
{
    const QPointF origin = sheetOrigin(sheet);
    const double margin = kMarginCells * cell();
    const QRectF paper(origin - QPointF(margin, margin), sheetSize());
    if (!paper.intersects(clip)) return;
    painter.fillRect(paper.translated(2, 2), QColor(0, 0, 0, 40));
    painter.fillRect(paper, kPaper);
    const SheetGeometry g = geometryAt(origin);
    // Grid lines thicken with the cell up to kCellPixels and no further, and never go under one
    // pixel. For a value of 36 here they are 1 and 2 pixels.
    const double normal = std::min(cell(), kCellPixels);
    paintSheetGrid(painter, g, {std::max(1.0, normal / 40), std::max(1.0, normal / 18), g.gap()});
    const QList<SheetViewLine> lines = m_layout->sheetLines(sheet);
    paintSelection(painter, sheet, lines, origin);
    if (m_layout->composing()) paintComposition(painter, lines, origin);
    const SheetPaint &paint = sheetPaint(sheet);
    painter.save();
    // The kept glyphs are placed from a zero origin and moved to the sheet's place here. The
    // restore matters: the number below is given in viewport pixels and would otherwise be moved
    // twice.
    painter.translate(origin);
    m_glyphs->paint(painter, paint.glyphs);
    painter.restore();
    // The sheet's number under its frame.
    QFont font = painter.font();
    font.setPixelSize(std::max(8, int(cell() * 0.45)));
    painter.setFont(font);
    painter.setPen(kLabel);
    // The width is less by one margin, so the right-aligned number ends level with the grid's
    // right edge and not with the paper's.
    const QRectF band(paper.left(), paper.bottom() - kLabelCells * cell(), paper.width() - margin, kLabelCells * cell());
    painter.drawText(band, Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("%1 / %2").arg(sheet + 1).arg(m_layout->sheets()));
}

// The kind of the segment that holds this index of the composition, clamped to 0 to 3 since it is
// used as an index into m_imeColors. An index in no segment is kind 0.
int SheetView::compositionKind(int index) const
{
    for (const ImeSegment &seg : m_preeditSegments)
        if (index >= seg.start && index < seg.start + seg.length) return std::clamp(seg.kind, 0, 3);
    return 0;
}

QList<QRectF> SheetView::compositionCells() const
{
    QList<QRectF> cells;
    const int length = m_layout->compositionLength();
    for (int i = 0; i < length; ++i)
        cells.append(cellRect(m_layout->compositionPlace(i)));
    return cells;
}

void SheetView::paintComposition(QPainter &painter, const QList<SheetViewLine> &lines, const QPointF &origin)
{
    // The composition's cells in the input method's colours, under its characters, which the
    // sheet's own glyphs draw.
    const int block = m_layout->compositionBlock();
    const int start = m_layout->compositionStart();
    const int end = start + m_layout->compositionLength();
    const SheetGeometry g = geometryAt(origin);
    for (int row = 0; row < lines.size(); ++row) {
        const SheetViewLine &line = lines[row];
        if (line.block != block) continue;
        for (const SheetCell &unit : line.cells) {
            if (unit.start + unit.length <= start || unit.start >= end) continue;
            const QRectF r = g.ownPart(g.cellRect(row, unit.column), unit.hanging);
            // A cell can begin before the composition and reach into it; it then takes the colours
            // of the composition's first character, and the index stays at 0 or more.
            const ImeColor &c = m_imeColors[size_t(compositionKind(std::max(unit.start, start) - start))];
            painter.fillRect(r, toQColor(c.background));
            // The line runs along the text: at the right of the cells in vertical writing, below
            // them in horizontal writing.
            if (c.effects & 4) {
                painter.setPen(QPen(toQColor(c.text), std::max(1.0, cell() / 20)));
                const QRectF side = r.adjusted(1, 1, -1, -1);
                if (m_vertical) painter.drawLine(side.topRight(), side.bottomRight());
                else painter.drawLine(side.bottomLeft(), side.bottomRight());
            }
        }
    }
}

void SheetView::paintEvent(QPaintEvent *e)
{
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(e->rect(), kDesk);
    const auto [first, last] = visibleSheets();
    for (int sheet = first; sheet <= last; ++sheet)
        paintSheet(painter, sheet, e->rect());
    // The caret is drawn last, over everything else, in the lit half of its blink and with the
    // focus. A negative m_preeditCursor means that the input method has asked for no caret.
    if (m_caretShown && hasFocus() && m_preeditCursor >= 0) painter.fillRect(caretRect(), Qt::black);
}

// ---- events -------------------------------------------------------------------------------

bool SheetView::event(QEvent *e)
{
    // Accepting a ShortcutOverride makes Qt deliver the key as an ordinary key press instead of
    // running a shortcut bound to it.
    if (e->type() == QEvent::ShortcutOverride) {
        auto *k = static_cast<QKeyEvent *>(e);
        // Moves and zoom are this view's; whatever typing takes is the page view's.
        if ((isNavigation(k->key()) && !(k->modifiers() & Qt::AltModifier)) || isZoomKey(k) ||
            m_pageView->takesShortcut(k)) {
            e->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(e);
}

void SheetView::resizeEvent(QResizeEvent *e)
{
    QAbstractScrollArea::resizeEvent(e);
    updateScrollBars();
}

void SheetView::scrollContentsBy(int, int)
{
    // The whole viewport is painted anew: sheetOrigin reads the scroll bars each time, so nothing
    // else has to be moved.
    viewport()->update();
}

void SheetView::keyPressEvent(QKeyEvent *e)
{
    // Escape takes the marks of found text away.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier && !m_model->highlights().isEmpty()) {
        m_model->clearHighlights();
        return;
    }
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    // Tested before the split below, which would send these keys to the page view as typing.
    if (isZoomKey(e)) {
        if (e->key() == Qt::Key_Minus) zoomOut();
        else if (e->key() == Qt::Key_0) setZoom(1.0);
        else zoomIn();
        return;
    }
    if (!isNavigation(e->key()) || (mods & Qt::AltModifier)) {
        // Typing, deleting, Enter, the clipboard and undo: as the page view types.
        m_goalColumn = -1;
        m_pageView->typeKey(e);
        return;
    }
    const bool extend = mods & Qt::ShiftModifier;
    const bool ctrl = mods & Qt::ControlModifier;
    const int key = e->key();
    // Along the line: ↑↓ in 縦書き, ←→ in 横書き. Across: ←→ in 縦書き (← is forward),
    // ↑↓ in 横書き.
    const bool alongBack = m_vertical ? key == Qt::Key_Up : key == Qt::Key_Left;
    const bool alongOn = m_vertical ? key == Qt::Key_Down : key == Qt::Key_Right;
    const bool acrossBack = m_vertical ? key == Qt::Key_Right : key == Qt::Key_Up;
    const bool acrossOn = m_vertical ? key == Qt::Key_Left : key == Qt::Key_Down;
    QTextCursor c = m_model->selection();
    if (c.isNull()) return;
    const int rows = m_layout->size().rows;
    if (alongBack || alongOn) {
        m_goalColumn = -1;
        // With Ctrl held, the move goes on from the caret by a word instead of collapsing the
        // selection.
        if (!extend && c.hasSelection() && !ctrl) {
            // A selection collapses to the end the move goes to.
            moveCaret(alongOn ? c.selectionEnd() : c.selectionStart(), false);
            return;
        }
        // The step is tried on a cursor of its own, so the model's selection changes once, in
        // moveCaret, with the anchor handled there.
        QTextCursor move(m_model->document());
        move.setPosition(c.position());
        const auto op = ctrl ? (alongOn ? QTextCursor::NextWord : QTextCursor::PreviousWord)
                             : (alongOn ? QTextCursor::NextCharacter : QTextCursor::PreviousCharacter);
        move.movePosition(op);
        moveCaret(move.position(), extend);
    } else if (acrossBack || acrossOn) {
        moveAcross(acrossOn ? 1 : -1, extend);
    } else if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
        // A page is as many lines as a sheet has, so the caret lands on the same line of the next
        // or previous sheet, in the goal column.
        moveAcross(key == Qt::Key_PageDown ? rows : -rows, extend);
    } else if (key == Qt::Key_Home || key == Qt::Key_End) {
        m_goalColumn = -1;
        if (ctrl) {
            moveCaret(key == Qt::Key_Home ? 0 : m_model->document()->characterCount() - 1, extend);
            return;
        }
        SheetPlace p = caretPlace();
        p.hanging = false;
        // End asks for the boundary after the last cell, the same column that a click beyond the
        // line's end gives.
        p.column = key == Qt::Key_Home ? 0 : m_layout->size().columns;
        moveCaret(m_layout->positionAt(p), extend);
    }
}

void SheetView::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(e);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    m_goalColumn = -1;
    m_dragging = true;
    moveCaret(positionAt(e->position()), e->modifiers() & Qt::ShiftModifier);
}

void SheetView::mouseMoveEvent(QMouseEvent *e)
{
    // Both are needed: m_dragging shows that the press began here, and the button state stops the
    // drag if its release never arrived.
    if (!m_dragging || !(e->buttons() & Qt::LeftButton)) return;
    moveCaret(positionAt(e->position()), true);
}

void SheetView::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(e);
        return;
    }
    m_dragging = false;
    e->accept();
}

void SheetView::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton) return;
    // The character under the pointer and the run of its kind around it.
    const int position = positionAt(e->position());
    const QTextBlock block = m_model->document()->findBlock(position);
    const QRectF under = characterRect(position);
    // positionAt rounds to the nearest boundary, so a pointer 3.7 cells along gives position 4
    // while it is over character 3. If the character at the position does not contain the pointer,
    // the one before it is meant, except at the paragraph's start.
    const int at = position - block.position() - (under.contains(e->position()) || position == block.position() ? 0 : 1);
    // Just enough text for runAround's limit on either side, so that a huge paragraph is not
    // copied. For at = 1000 the piece is 744 to 1257 and runAround is given 256; its results count
    // from the piece's start, so from is added back.
    const int from = std::max(0, at - 256);
    const QString text = documentText(block.position() + from, block.position() + std::min(block.length() - 1, at + 257));
    const auto [start, end] = runAround(text, at - from);
    m_model->setSelection(block.position() + from + start, block.position() + from + end);
}

void SheetView::wheelEvent(QWheelEvent *e)
{
    if (e->modifiers() & Qt::ControlModifier) {
        // One zoom step for each event, whatever the size of its angle; a purely sideways turn
        // changes nothing.
        if (e->angleDelta().y() > 0) zoomIn();
        else if (e->angleDelta().y() < 0) zoomOut();
        e->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(e);
}

void SheetView::inputMethodEvent(QInputMethodEvent *e)
{
    // Whether a composition begins must be settled first, because the next step takes any old one
    // out of the layout and composing() would no longer tell.
    const QTextCursor c = m_model->selection();
    const bool starting = !e->preeditString().isEmpty() && !m_layout->composing();
    // The composition leaves the layout before the text changes under it.
    m_layout->setComposition(0, QString());
    if (starting && !c.isNull() && c.hasSelection() && e->commitString().isEmpty()) {
        // A composition over a selection takes its place, as typing does.
        QTextCursor edit = m_pageView->textCursor();
        edit.removeSelectedText();
        m_pageView->setTextCursor(edit);
    }
    // A replacement length without text is a request to delete, so it counts as well. The page
    // view gets a new event with the commit alone; the unfinished text is shown by this view.
    if (!e->commitString().isEmpty() || e->replacementLength() > 0) {
        QInputMethodEvent commit;
        commit.setCommitString(e->commitString(), e->replacementStart(), e->replacementLength());
        m_pageView->typeInput(&commit);
    }
    m_preedit = e->preeditString();
    m_preeditSegments = imeSegments(*e);
    // The caret stands at the end of the composition unless the input method says otherwise. A
    // Cursor attribute of length 0 hides it, kept here as -1.
    m_preeditCursor = int(m_preedit.size());
    for (const QInputMethodEvent::Attribute &a : e->attributes())
        if (a.type == QInputMethodEvent::Cursor) m_preeditCursor = a.length > 0 ? std::clamp(a.start, 0, int(m_preedit.size())) : -1;
    // Laid out where it is typed, the text after it moved on.
    m_layout->setComposition(caretPosition(), m_preedit);
    // This comes after the commit, so the place given to the composition just above was the
    // caret's new one.
    m_goalColumn = -1;
    e->accept();
    restartBlink();
    ensureCaretVisible();
    viewport()->update();
    Q_EMIT caretMoved();
}

QString SheetView::documentText(int from, int to) const
{
    // A range of a long paragraph without a copy of all of it.
    QTextCursor c(m_model->document());
    // A range given backwards comes out empty, since the end is never put before from.
    c.setPosition(from);
    c.setPosition(std::max(from, to), QTextCursor::KeepAnchor);
    return c.selectedText();
}

QVariant SheetView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    const QTextCursor c = m_model->selection();
    const int position = c.isNull() ? 0 : c.position();
    const int anchor = c.isNull() ? 0 : c.anchor();
    const QTextBlock block = m_model->document()->findBlock(position);
    const int rel = position - block.position();
    // The caret's paragraph, as far as kSurroundingChars on either side.
    const int from = std::max(0, rel - kSurroundingChars);
    // The surrounding text and the positions in it must be counted from the same start. For a
    // caret 800 into a paragraph of 2000, the piece is 300 to 1300 and the caret is reported at
    // 500.
    const int to = std::min(block.length() - 1, rel + kSurroundingChars);
    // Cell rectangles are in viewport pixels, but the query is answered for the whole widget, so
    // the viewport's place in it is added.
    const QPointF offset = viewport()->pos();
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle:
    case Qt::ImAnchorRectangle: {
        // The whole composition, so the candidate window goes beside it and never over it.
        QRectF r;
        const QList<QRectF> cells = compositionCells();
        for (const QRectF &cellRect : cells)
            r |= cellRect;
        // With no composition there are no cells to join, and the caret's cell stands in.
        if (r.isEmpty()) r = cellRect(caretPlace());
        return r.translated(offset).toAlignedRect();
    }
    case Qt::ImFont: {
        // Until the glyphs have a font with a family name, the widget's own font is used. The
        // pixel size is kept at 1 or more, as QFont does not take 0.
        QFont f = m_glyphs->font().familyName().isEmpty() ? font() : QFont(m_glyphs->font().familyName());
        f.setPixelSize(std::max(1, int(m_glyphs->fontPixels())));
        return f;
    }
    case Qt::ImSurroundingText:
        return documentText(block.position() + from, block.position() + to);
    case Qt::ImCursorPosition:
        return rel - from;
    case Qt::ImAnchorPosition: {
        const int a = anchor - block.position();
        // An anchor in another paragraph, or further off than the piece reaches, is moved to the
        // piece's nearer end, so that it stays a valid index into the text reported.
        return std::clamp(a, from, to) - from;
    }
    case Qt::ImAbsolutePosition:
        return position;
    case Qt::ImCurrentSelection:
        return c.isNull() ? QString() : c.selectedText().left(kSurroundingChars * 2);
    case Qt::ImTextBeforeCursor:
        return documentText(block.position() + from, position);
    case Qt::ImTextAfterCursor:
        return documentText(position, block.position() + to);
    case Qt::ImHints:
        return int(Qt::ImhMultiLine);
    case Qt::ImReadOnly:
        return false;
    case Qt::ImMaximumTextLength:
        return QVariant();
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

void SheetView::focusInEvent(QFocusEvent *e)
{
    QAbstractScrollArea::focusInEvent(e);
    restartBlink();
    viewport()->update();
}

void SheetView::focusOutEvent(QFocusEvent *e)
{
    QAbstractScrollArea::focusOutEvent(e);
    // Without the focus paintEvent draws no caret, so the timer would only cause repaints;
    // focusInEvent starts it again.
    if (m_blinkTimer) killTimer(m_blinkTimer);
    m_blinkTimer = 0;
    viewport()->update();
}

void SheetView::hideEvent(QHideEvent *e)
{
    // A composition does not outlive the view that shows it.
    m_preedit.clear();
    m_preeditSegments.clear();
    m_layout->setComposition(0, QString());
    QAbstractScrollArea::hideEvent(e);
}

bool SheetView::focusNextPrevChild(bool next)
{
    // Tab is typed here as in the page view, unless that view gives it to the focus.
    if (!m_pageView->tabChangesFocus()) return false;
    return QAbstractScrollArea::focusNextPrevChild(next);
}

void SheetView::restartBlink()
{
    // Shown at once, so the caret stays visible while it is being moved and does not vanish in the
    // dark half of a blink.
    m_caretShown = true;
    if (m_blinkTimer) killTimer(m_blinkTimer);
    m_blinkTimer = 0;
    const int flash = QApplication::cursorFlashTime();
    // The flash time covers a whole cycle, on and off, so the timer takes half: 1000 ms toggles
    // every 500. A time of 0 or less means no blinking, and the caret stays lit.
    if (hasFocus() && flash > 0) m_blinkTimer = startTimer(flash / 2);
}

void SheetView::timerEvent(QTimerEvent *e)
{
    // Timers that are not the blink belong to the base class and must be passed on.
    if (e->timerId() != m_blinkTimer) {
        QAbstractScrollArea::timerEvent(e);
        return;
    }
    m_caretShown = !m_caretShown;
    // Just the caret's surroundings are repainted; the 2 extra pixels cover the rounding of its
    // edges.
    viewport()->update(caretRect().toAlignedRect().adjusted(-2, -2, 2, 2));
}

void SheetView::dragEnterEvent(QDragEnterEvent *e)
{
    if (!localFiles(e->mimeData()).isEmpty()) e->acceptProposedAction();
}

void SheetView::dragMoveEvent(QDragMoveEvent *e)
{
    // Tested again on each move, as the drag is taken only for local files; anything else is left
    // unaccepted.
    if (!localFiles(e->mimeData()).isEmpty()) e->acceptProposedAction();
}

void SheetView::dropEvent(QDropEvent *e)
{
    const QStringList files = localFiles(e->mimeData());
    if (files.isEmpty()) return;
    e->acceptProposedAction();
    Q_EMIT filesDropped(files);
}

} // namespace tovi
