#include "editor.h"

#include "base/cp932.h"
#include "base/error.h"
#include "bytemap.h"
#include "rtfreader.h"
#include "rtfwriter.h"

#include <QAbstractEventDispatcher>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QSaveFile>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QUrl>
#include <QtMath>
#include <algorithm>
#include <limits>
#include <new>
#include <type_traits>
#include <vector>

using namespace Qt::StringLiterals;

namespace tovi {
namespace {

constexpr qreal kPixelsPerPoint = 4.0 / 3.0;

// Clipboard formats the editor takes in. The rich-text reader will add text/rtf and
// application/rtf here.
constexpr QLatin1StringView kPasteFormats[] = {
    "text/plain"_L1,
    "text/html"_L1,
    "application/x-qt-richtext"_L1,
};

// Text as text() gives it: every break between blocks (a paragraph's, or a table's start and
// end) and every line break is "\r\n".
QString crlf(QString text)
{
    for (const QChar brk : {QChar(QChar::ParagraphSeparator), QChar(QChar::LineSeparator),
                            QChar(0xFDD0), QChar(0xFDD1)})
        text.replace(brk, "\r\n"_L1);
    return text;
}

// The end of a byte range, which a length up to INT_MAX must not carry past the largest int.
int rangeEnd(int start, int length)
{
    return int(std::min<qint64>(qint64(start) + std::max(length, 0), std::numeric_limits<int>::max()));
}

// Qt lays a long document out in steps on a timer, each step twice the last, up to some
// 200,000 characters at once: half a second in which keys and clicks wait. The pacer takes
// those steps over and ends each after a few milliseconds, so that input is answered between
// them. Whatever needs the layout further on still lays it out at once.
class LayoutPacer : public QObject {
public:
    explicit LayoutPacer(QTextDocument *doc) : QObject(doc), m_doc(doc)
    {
        doc->documentLayout()->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Timer || watched != m_doc->documentLayout()) return false;
        if (!isStepTimer(watched, static_cast<QTimerEvent *>(event)->timerId())) return false;
        // Should the layout not move on, Qt's own step takes over.
        return step();
    }

private:
    static constexpr qint64 kStepMs = 15;

    // The layout's step timer runs at an interval; the one that reports the document's new
    // size fires at once and passes.
    static bool isStepTimer(QObject *layout, int id)
    {
        const QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(layout->thread());
        if (!dispatcher) return false;
        for (const QAbstractEventDispatcher::TimerInfo &t : dispatcher->registeredTimers(layout))
            if (t.timerId == id) return t.interval > 0;
        return false;
    }

    static bool laidOut(const QTextBlock &b)
    {
        return !b.isVisible() || (b.layout() && b.layout()->lineCount() > 0);
    }

    // The layout runs from the top, so the laid-out blocks are the first ones.
    int firstBlockToLayOut() const
    {
        int lo = 0, hi = m_doc->blockCount();
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (laidOut(m_doc->findBlockByNumber(mid))) lo = mid + 1;
            else hi = mid;
        }
        return lo;
    }

    bool step()
    {
        QElapsedTimer t;
        t.start();
        const int from = firstBlockToLayOut();
        int next = from;
        // Each request lays out one of Qt's small steps past the block asked for.
        while (next < m_doc->blockCount() && t.elapsed() < kStepMs) {
            m_doc->documentLayout()->blockBoundingRect(m_doc->findBlockByNumber(next));
            next = firstBlockToLayOut();
        }
        return next > from || next >= m_doc->blockCount();
    }

    QTextDocument *m_doc;
};

// Ends an undo step: text typed next is not merged into an insertion before it.
class StepEnd : public QAbstractUndoItem {
public:
    void undo() override {}
    void redo() override {}
};

// The format of the character at a document position.
QTextCharFormat formatOfChar(const QTextDocument *doc, int pos)
{
    const QTextBlock block = doc->findBlock(pos);
    for (auto it = block.begin(); !it.atEnd(); ++it)
        if (it.fragment().contains(pos)) return it.fragment().charFormat();
    return block.charFormat();
}

// Calls f(start, length, format) for each run of one format inside [from, to).
template <class F>
void forEachRun(const QTextDocument *doc, int from, int to, F f)
{
    for (QTextBlock b = doc->findBlock(from); b.isValid() && b.position() < to; b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            const int s = std::max(from, frag.position());
            const int e = std::min(to, frag.position() + frag.length());
            if (s >= e) continue;
            // A visitor that answers false has seen enough.
            if constexpr (std::is_same_v<std::invoke_result_t<F, int, int, const QTextCharFormat &>, bool>) {
                if (!f(s, e - s, frag.charFormat())) return;
            } else {
                f(s, e - s, frag.charFormat());
            }
        }
    }
}

TColor colorOf(const QTextCharFormat &f)
{
    if (!f.hasProperty(QTextFormat::ForegroundBrush) || f.foreground().style() == Qt::NoBrush)
        return clWindowText;
    return fromQColor(f.foreground().color());
}

// The paragraphs a selection touches; one that the selection only reaches the start of is
// left out, as a word processor does.
std::vector<QTextBlock> selectedBlocks(const QTextCursor &c)
{
    const QTextDocument *doc = c.document();
    const int start = c.selectionStart(), end = c.selectionEnd();
    std::vector<QTextBlock> blocks;
    for (QTextBlock b = doc->findBlock(start); b.isValid(); b = b.next()) {
        if (b.position() > end || (b.position() == end && end > start && !blocks.empty())) break;
        blocks.push_back(b);
    }
    return blocks;
}

// Indents in pixels: the first line, the following lines relative to it, the right edge.
struct Indents {
    qreal first, left, right;

    static Indents of(const QTextBlockFormat &f)
    {
        return {f.leftMargin() + f.textIndent(), -f.textIndent(), f.rightMargin()};
    }
    void applyTo(QTextBlockFormat &f) const
    {
        f.setLeftMargin(first + left);
        f.setTextIndent(-left);
        f.setRightMargin(right);
    }
};

// The first selected paragraph speaks for the selection.
QTextBlockFormat firstParagraphFormat(const QTextCursor &c)
{
    return c.document()->findBlock(c.selectionStart()).blockFormat();
}

int toPoints(qreal pixels) { return qRound(pixels / kPixelsPerPoint); }

template <class F>
void changeParagraphs(const QTextCursor &selection, F change)
{
    QTextCursor edit(selection);
    edit.beginEditBlock();
    for (const QTextBlock &b : selectedBlocks(selection)) {
        QTextBlockFormat f = b.blockFormat();
        change(f);
        QTextCursor(b).setBlockFormat(f);
    }
    edit.endEditBlock();
}

bool isWordChar(char32_t c) { return c == U'_' || QChar::isLetterOrNumber(c); }

// A search word as the document holds it: every kind of break a paragraph separator.
QString searchNeedle(const QString &what)
{
    QString needle = what;
    needle.replace("\r\n"_L1, QString(QChar::ParagraphSeparator));
    needle.replace(u'\n', QChar::ParagraphSeparator);
    needle.replace(u'\r', QChar::ParagraphSeparator);
    needle.replace(QChar::LineSeparator, QChar::ParagraphSeparator);
    return needle;
}

// Whether letter case can matter for a word: it holds a letter with case. Without one, a
// search that ignores case finds what an exact one finds, and the exact one is faster.
bool hasCase(QStringView word)
{
    for (char32_t c : word.toUcs4()) {
        const QChar::Category cat = QChar::category(c);
        if (cat == QChar::Letter_Uppercase || cat == QChar::Letter_Lowercase ||
            cat == QChar::Letter_Titlecase || QChar::toCaseFolded(c) != c || QChar::toUpper(c) != c ||
            QChar::toLower(c) != c)
            return true;
    }
    return false;
}

bool wordCharBefore(QStringView s, qsizetype i)
{
    if (i <= 0) return false;
    char32_t c = s[i - 1].unicode();
    if (QChar::isLowSurrogate(c) && i >= 2 && s[i - 2].isHighSurrogate())
        c = QChar::surrogateToUcs4(s[i - 2], s[i - 1]);
    return isWordChar(c);
}

bool wordCharAt(QStringView s, qsizetype i)
{
    if (i >= s.size()) return false;
    char32_t c = s[i].unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < s.size() && s[i + 1].isLowSurrogate())
        c = QChar::surrogateToUcs4(s[i], s[i + 1]);
    return isWordChar(c);
}

// A plain-text file: the Unicode encoding its byte order mark names (UTF-8, UTF-16 or UTF-32),
// else UTF-8 when it is valid UTF-8 beyond ASCII, else code page 932.
QString decodePlainFile(QByteArrayView bytes)
{
    // The detector looks for a mark only in data longer than the mark itself; the padding
    // lets a file that holds nothing but its mark be seen as empty text in that encoding.
    QByteArray head = bytes.first(std::min<qsizetype>(bytes.size(), 4)).toByteArray();
    head.append(8 - head.size(), ' ');
    if (const auto encoding = QStringDecoder::encodingForData(head)) {
        QStringDecoder decoder(*encoding, QStringDecoder::Flag::Stateless);
        return decoder(bytes);
    }
    const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char b) { return uchar(b) < 0x80; });
    if (!ascii) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8(bytes);
        if (!utf8.hasError()) return text;
    }
    return cp932::decode(bytes);
}

// Files are read whole, and a document holds about three times the file's size; past this
// a file is refused before it is read.
constexpr qint64 kMaxFileSize = qint64(512) << 20;

Error fileTooLarge(const QString &path)
{
    return Error(u"ファイル %1 は大きすぎるので開けません（512 MB まで）"_s.arg(path));
}

// The whole content of a regular file. Folders, pipes and devices are refused: reading
// them would block or never end.
QByteArray readWholeFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile()) throw cannotOpenFile(path);
    if (info.size() > kMaxFileSize) throw fileTooLarge(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw cannotOpenFile(path);
    QByteArray bytes;
    try {
        bytes = file.readAll();
    } catch (const std::bad_alloc &) {
        throw fileTooLarge(path);
    }
    if (file.error() != QFileDevice::NoError) throw streamReadFailed();
    // It may have grown since it was measured.
    if (bytes.size() > kMaxFileSize) throw fileTooLarge(path);
    return bytes;
}

// Merged over the text's own format: the effects add to it, they do not take away.
QTextCharFormat imeFormat(const ImeColor &c)
{
    QTextCharFormat f;
    f.setForeground(toQColor(c.text));
    f.setBackground(toQColor(c.background));
    if (c.effects & 1) f.setFontWeight(QFont::Bold);
    if (c.effects & 2) f.setFontItalic(true);
    if (c.effects & 4) f.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    return f;
}

// Input methods mark the clause being converted with a highlight: a background, reversed
// colours or an emphasis other than an underline.
bool isHighlighted(const QTextCharFormat &f)
{
    const bool background =
        f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush;
    return background || f.hasProperty(QTextFormat::ForegroundBrush) ||
           (f.hasProperty(QTextFormat::FontWeight) && f.fontWeight() > QFont::Medium) ||
           f.fontItalic() || f.fontStrikeOut() || f.fontOverline();
}

} // namespace

Editor::Editor(QWidget *parent) : QTextEdit(parent), m_bytes(std::make_unique<ByteMap>(document()))
{
    setObjectName(u"Editor"_s);
    setLineWrapMode(WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAcceptDrops(true);
    setAcceptRichText(true);
    setAttribute(Qt::WA_InputMethodEnabled);

    QFont font(u"ＭＳ ゴシック"_s);
    font.setPointSize(11);
    setFont(font);
    document()->setDefaultFont(font);
    // Manuscripts run left to right. Saying so spares the layout a scan of every paragraph
    // for its direction after each edit.
    QTextOption option = document()->defaultTextOption();
    option.setTextDirection(Qt::LeftToRight);
    document()->setDefaultTextOption(option);
    applyTextMargins();

    new LayoutPacer(document());

    connect(document(), &QTextDocument::contentsChanged, this, [this] {
        // A load reports its change once, when it is done and the modified flag is clear.
        if (m_applyingMargins || m_replacing) return;
        // Replacing the whole text (setPlainText, clear) brings a new root frame without
        // the margins; it also empties the undo stack, so putting them back costs no step.
        if (!document()->isUndoAvailable() && !document()->isRedoAvailable()) applyTextMargins();
        Q_EMIT changed();
    });
    connect(this, &QTextEdit::cursorPositionChanged, this, &Editor::noteSelection);
    connect(this, &QTextEdit::selectionChanged, this, &Editor::noteSelection);
    connect(this, &QTextEdit::cursorPositionChanged, this, &Editor::keepTypingOutOfFields);
}

Editor::~Editor() = default;

namespace {

bool inField(const QTextCharFormat &f)
{
    return f.isAnchor() || f.hasProperty(rtf::FieldInstruction);
}

bool sameField(const QTextCharFormat &a, const QTextCharFormat &b)
{
    return inField(b) && a.stringProperty(rtf::FieldInstruction) == b.stringProperty(rtf::FieldInstruction) &&
           a.intProperty(rtf::FieldNumber) == b.intProperty(rtf::FieldNumber) && a.anchorHref() == b.anchorHref();
}

} // namespace

void Editor::keepTypingOutOfFields()
{
    // Qt gives typed text the format of the character before the caret, so what is typed right
    // after a link or a field's result would join it, as no word processor does: there the
    // caret leaves the field, while inside the result typing stays part of it.
    QTextCursor c = textCursor();
    if (c.hasSelection()) return;
    const QTextCharFormat before = c.charFormat();
    if (!inField(before)) return;
    if (!c.atBlockEnd()) {
        QTextCursor next(c);
        next.movePosition(QTextCursor::NextCharacter);
        if (sameField(before, next.charFormat())) return;
    }
    QTextCharFormat outside = before;
    for (int property : {int(rtf::FieldInstruction), int(rtf::FieldNumber), int(QTextFormat::AnchorHref),
                         int(QTextFormat::AnchorName), int(QTextFormat::IsAnchor)})
        outside.clearProperty(property);
    // Not setCurrentCharFormat: that tells the format bars of a change that is none.
    c.setCharFormat(outside);
    QSignalBlocker quiet(this);
    setTextCursor(c);
}

void Editor::noteSelection()
{
    // Qt reports a moved caret and a changed selection separately; one move is one signal.
    if (m_undoGroups > 0 || m_replacing) return;
    const QTextCursor c = textCursor();
    if (c.anchor() == m_lastAnchor && c.position() == m_lastPosition) return;
    m_lastAnchor = c.anchor();
    m_lastPosition = c.position();
    Q_EMIT selChanged();
}

void Editor::applyTextMargins()
{
    QTextDocument *doc = document();
    QTextFrame *root = doc->rootFrame();
    QTextFrameFormat f = root->frameFormat();
    if (f.leftMargin() == m_textMargins.left() && f.topMargin() == m_textMargins.top() &&
        f.rightMargin() == m_textMargins.right() && f.bottomMargin() == 0)
        return;
    // The margins live in the document's root frame, which makes the change an edit: keep
    // the modified flag, and drop the undo step when there is no history to keep it apart
    // from (a new document or one just loaded).
    const bool wasModified = doc->isModified();
    const bool history = doc->isUndoAvailable() || doc->isRedoAvailable();
    m_applyingMargins = true;
    f.setLeftMargin(m_textMargins.left());
    f.setTopMargin(m_textMargins.top());
    f.setRightMargin(m_textMargins.right());
    // The bottom edge stays open: the text scrolls on below the client area.
    f.setBottomMargin(0);
    root->setFrameFormat(f);
    if (!history) doc->clearUndoRedoStacks();
    doc->setModified(wasModified);
    m_applyingMargins = false;
}

// ---- selection --------------------------------------------------------------------------

int Editor::selStart() const { return m_bytes->bytesOf(textCursor().selectionStart()); }

void Editor::setSelStart(int pos)
{
    QTextCursor c = textCursor();
    c.setPosition(m_bytes->docOf(pos));
    setTextCursor(c);
}

int Editor::selLength() const
{
    const QTextCursor c = textCursor();
    if (!c.hasSelection()) return 0;
    return m_bytes->bytesOf(c.selectionEnd()) - m_bytes->bytesOf(c.selectionStart());
}

void Editor::setSelLength(int length)
{
    select(selStart(), length);
    ensureCursorVisible();
}

void Editor::select(int start, int length)
{
    start = std::max(start, 0);
    QTextCursor c = textCursor();
    c.setPosition(m_bytes->docOf(start));
    c.setPosition(m_bytes->docOf(rangeEnd(start, length)), QTextCursor::KeepAnchor);
    setTextCursor(c);
}

QString Editor::selText() const { return crlf(textCursor().selectedText()); }

QTextCharFormat Editor::selectionFormat() const
{
    const QTextCursor c = textCursor();
    return c.hasSelection() ? formatOfChar(document(), c.selectionStart()) : c.charFormat();
}

void Editor::setSelText(const QString &text)
{
    const QTextCharFormat format = selectionFormat();
    QTextCursor c = textCursor();
    c.beginEditBlock();
    c.removeSelectedText();
    c.insertText(text, format);
    c.endEditBlock();
    setTextCursor(c);
}

void Editor::clearSelection()
{
    QTextCursor c = textCursor();
    c.removeSelectedText();
    setTextCursor(c);
}

void Editor::clearAll()
{
    m_lastLoadSkipped.clear();
    replaceAllText(QString());
}

void Editor::replaceAllText(const QString &text)
{
    replaceDocument([&](QTextDocument *doc) {
        doc->clear();
        applyTextMargins();
        QTextCursor(doc).insertText(text);
    });
}

void Editor::replaceDocument(const std::function<void(QTextDocument *)> &fill)
{
    QTextDocument *doc = document();
    // No caret while the text goes in, as QTextEdit::setPlainText does it: a caret would be
    // carried along into a selection of the whole text, and placing the new caret would then
    // lay out all of it to repaint that selection, where the layout would rather run in steps.
    m_replacing = true;
    setTextCursor(QTextCursor());
    // A new text is no undo step. The margins go on before the text where they can, so that
    // the document is laid out once.
    doc->setUndoRedoEnabled(false);
    QTextCursor edit(doc);
    edit.beginEditBlock();
    const auto finish = [&] {
        m_replacing = false;
        setTextCursor(QTextCursor(doc));
        // Reported with the flag already in its new state, so that listeners read it right.
        Q_EMIT changed();
    };
    try {
        fill(doc);
    } catch (...) {
        edit.endEditBlock();
        doc->setUndoRedoEnabled(true);
        finish();
        throw;
    }
    applyTextMargins();
    edit.endEditBlock();
    doc->setUndoRedoEnabled(true);
    doc->setModified(false);
    finish();
    verticalScrollBar()->setValue(0);
}

QString Editor::text() const
{
    QString out;
    out.reserve(document()->characterCount() + document()->blockCount());
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        if (b != document()->begin()) out += "\r\n"_L1;
        out += b.text();
    }
    out.replace(QChar::LineSeparator, "\r\n"_L1);
    return out;
}

int Editor::textLength() const { return m_bytes->totalBytes(); }

// ---- character attributes ---------------------------------------------------------------

QString Editor::selFontName() const
{
    const QTextCharFormat f = selectionFormat();
    const QStringList families = f.fontFamilies().toStringList();
    if (!families.isEmpty() && !families.first().isEmpty()) return families.first();
    if (f.hasProperty(QTextFormat::FontFamily)) return f.property(QTextFormat::FontFamily).toString();
    return document()->defaultFont().family();
}

void Editor::setSelFontName(const QString &name)
{
    QTextCharFormat f;
    f.setFontFamilies({name});
    mergeCurrentCharFormat(f);
}

int Editor::selFontSize() const
{
    const QTextCharFormat f = selectionFormat();
    if (f.hasProperty(QTextFormat::FontPointSize)) return qRound(f.fontPointSize());
    if (f.hasProperty(QTextFormat::FontPixelSize))
        return qRound(f.intProperty(QTextFormat::FontPixelSize) / kPixelsPerPoint);
    const QFont font = document()->defaultFont();
    return font.pointSizeF() > 0 ? qRound(font.pointSizeF()) : qRound(font.pixelSize() / kPixelsPerPoint);
}

void Editor::setSelFontSize(int points)
{
    QTextCharFormat f;
    f.setFontPointSize(points);
    mergeCurrentCharFormat(f);
}

TColor Editor::selColor() const { return colorOf(selectionFormat()); }

void Editor::setSelColor(TColor color)
{
    const QColor qc = color == clWindowText ? QColor() : toQColor(color);
    if (qc.isValid()) {
        QTextCharFormat f;
        f.setForeground(qc);
        mergeCurrentCharFormat(f);
        return;
    }
    // The automatic colour is the absence of one, which a merge cannot express: every run of
    // the selection loses its colour.
    QTextCursor c = textCursor();
    if (!c.hasSelection()) {
        QTextCharFormat f = c.charFormat();
        f.clearForeground();
        setCurrentCharFormat(f);
        return;
    }
    struct Run { int start, length; QTextCharFormat format; };
    std::vector<Run> runs;
    forEachRun(document(), c.selectionStart(), c.selectionEnd(),
               [&](int s, int n, const QTextCharFormat &f) { runs.push_back({s, n, f}); });
    c.beginEditBlock();
    for (Run &r : runs) {
        QTextCursor part(document());
        part.setPosition(r.start);
        part.setPosition(r.start + r.length, QTextCursor::KeepAnchor);
        r.format.clearForeground();
        part.setCharFormat(r.format);
    }
    c.endEditBlock();
}

FontStyles Editor::selStyle() const
{
    const QTextCharFormat f = selectionFormat();
    FontStyles s;
    if (f.fontWeight() > QFont::Medium) s |= FontStyle::Bold;
    if (f.fontItalic()) s |= FontStyle::Italic;
    if (f.fontUnderline()) s |= FontStyle::Underline;
    return s;
}

void Editor::setSelStyle(FontStyles style)
{
    QTextCharFormat f;
    f.setFontWeight(style & FontStyle::Bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(style & FontStyle::Italic);
    f.setFontUnderline(style & FontStyle::Underline);
    mergeCurrentCharFormat(f);
}

bool Editor::selColorConsistent() const
{
    const QTextCursor c = textCursor();
    if (!c.hasSelection()) return true;
    bool first = true, same = true;
    TColor color = 0;
    forEachRun(document(), c.selectionStart(), c.selectionEnd(), [&](int, int, const QTextCharFormat &f) {
        const TColor runColor = colorOf(f);
        if (first) color = runColor;
        else if (runColor != color) same = false;
        first = false;
        return same;
    });
    return same;
}

// ---- paragraph attributes ---------------------------------------------------------------

ParaAlignment Editor::paraAlignment() const
{
    const Qt::Alignment a = textCursor().blockFormat().alignment() & Qt::AlignHorizontal_Mask;
    if (a & Qt::AlignRight) return ParaAlignment::Right;
    if (a & Qt::AlignHCenter) return ParaAlignment::Center;
    return ParaAlignment::Left;
}

void Editor::setParaAlignment(ParaAlignment alignment)
{
    const Qt::Alignment a = alignment == ParaAlignment::Right    ? Qt::AlignRight
                            : alignment == ParaAlignment::Center ? Qt::AlignHCenter
                                                                 : Qt::AlignLeft;
    changeParagraphs(textCursor(), [a](QTextBlockFormat &f) { f.setAlignment(a); });
}

int Editor::paraFirstIndent() const { return toPoints(Indents::of(firstParagraphFormat(textCursor())).first); }
int Editor::paraLeftIndent() const { return toPoints(Indents::of(firstParagraphFormat(textCursor())).left); }
int Editor::paraRightIndent() const { return toPoints(Indents::of(firstParagraphFormat(textCursor())).right); }

void Editor::setParaFirstIndent(int points)
{
    changeParagraphs(textCursor(), [points](QTextBlockFormat &f) {
        Indents i = Indents::of(f);
        i.first = points * kPixelsPerPoint;
        i.applyTo(f);
    });
}

void Editor::setParaLeftIndent(int points)
{
    changeParagraphs(textCursor(), [points](QTextBlockFormat &f) {
        Indents i = Indents::of(f);
        i.left = points * kPixelsPerPoint;
        i.applyTo(f);
    });
}

void Editor::setParaRightIndent(int points)
{
    changeParagraphs(textCursor(), [points](QTextBlockFormat &f) {
        Indents i = Indents::of(f);
        i.right = points * kPixelsPerPoint;
        i.applyTo(f);
    });
}

// ---- display lines ----------------------------------------------------------------------

int Editor::lineCount() const { return m_bytes->lineCount(); }

int Editor::caretLine() const { return m_bytes->lineOfDoc(textCursor().position()); }

QString Editor::lineText(int line) const
{
    int k = 0;
    const QTextBlock block = m_bytes->blockOfLine(line, &k);
    if (!block.isValid()) return {};
    const QString text = block.text();
    const QTextLayout *layout = block.layout();
    if (!layout || k >= layout->lineCount()) return crlf(text);
    const QTextLine l = layout->lineAt(k);
    QString s = text.mid(l.textStart(), l.textLength());
    if (s.endsWith(QChar::LineSeparator)) s.chop(1);
    return s;
}

void Editor::appendLines(const QString &text)
{
    QTextCursor c = textCursor();
    c.movePosition(QTextCursor::End);
    c.beginEditBlock();
    if (!document()->isEmpty()) c.insertBlock();
    c.insertText(text, c.charFormat());
    c.endEditBlock();
    setTextCursor(c);
}

int Editor::lineFromChar(int pos) const
{
    if (pos < 0) return caretLine();
    return m_bytes->lineOfDoc(m_bytes->docOf(pos));
}

int Editor::lineIndex(int line) const
{
    if (line == -1) line = caretLine();
    int k = 0;
    const QTextBlock block = m_bytes->blockOfLine(line, &k);
    if (!block.isValid()) return -1;
    const QTextLayout *layout = block.layout();
    const int start = layout && k < layout->lineCount() ? layout->lineAt(k).textStart() : 0;
    return m_bytes->bytesOf(block.position() + start);
}

void Editor::lineScroll(int lines)
{
    if (lines == 0) return;
    // Scroll values are whole pixels and line tops are not: probe a pixel into the view.
    const int top = m_bytes->lineOfDoc(cursorForPosition(QPoint(0, 1)).position());
    const int target = std::clamp(top + lines, 0, lineCount() - 1);
    int k = 0;
    const QTextBlock block = m_bytes->blockOfLine(target, &k);
    if (!block.isValid()) return;
    const QTextLayout *layout = block.layout();
    qreal y = document()->documentLayout()->blockBoundingRect(block).top();
    if (layout && k < layout->lineCount()) y += layout->lineAt(k).y();
    verticalScrollBar()->setValue(qCeil(y));
}

// ---- state ------------------------------------------------------------------------------

bool Editor::modified() const { return document()->isModified(); }
void Editor::setModified(bool modified) { document()->setModified(modified); }
bool Editor::canUndo() const { return document()->isUndoAvailable(); }

void Editor::beginUndoGroup()
{
    if (m_undoGroups++ > 0) return;
    m_groupUndoItems = document()->availableUndoSteps();
    textCursor().beginEditBlock();
}

void Editor::endUndoGroup()
{
    if (m_undoGroups == 0 || --m_undoGroups > 0) return;
    // Qt merges typing into an insertion just before it, even across an edit block; a step
    // that ends in an item of its own keeps the group whole and the typing apart.
    if (document()->availableUndoSteps() != m_groupUndoItems) document()->appendUndoItem(new StepEnd);
    textCursor().endEditBlock();
    noteSelection();
}

bool Editor::canPaste(const QString &format) const
{
    const QString type = format.section(u';', 0, 0).trimmed().toLower();
    return std::any_of(std::begin(kPasteFormats), std::end(kPasteFormats),
                       [&](QLatin1StringView f) { return type == f; });
}

int Editor::findText(const QString &what, int start, int length, FindOptions options) const
{
    if (what.isEmpty()) return -1;
    const QString needle = searchNeedle(what);

    start = std::max(start, 0);
    const int from = m_bytes->docOf(start);
    const int to = length < 0 ? document()->characterCount() - 1 : m_bytes->docOf(rangeEnd(start, length));
    const int found = findInDocument(needle, from, to, options);
    return found < 0 ? -1 : m_bytes->bytesOf(found);
}

// Document positions throughout, so that it also works inside an undo group, where the byte
// positions wait for the group's end.
int Editor::findInDocument(const QString &needle, int from, int to, FindOptions options) const
{
    if (needle.isEmpty() || to - from < needle.size()) return -1;
    const QTextDocument *doc = document();
    const Qt::CaseSensitivity cs =
        options & FindOption::MatchCase || !hasCase(needle) ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const bool whole = options & FindOption::WholeWord;
    const auto matchAt = [&](QStringView text, qsizetype i) {
        return !whole || (!wordCharBefore(text, i) && !wordCharAt(text, i + needle.size()));
    };

    if (!needle.contains(QChar::ParagraphSeparator)) {
        // A word without a break lies inside one paragraph. The paragraphs near the start are
        // searched one by one, so that a match close by copies little; a search that goes on
        // takes the rest of the text at once, which is faster than paragraph by paragraph.
        QTextBlock b = doc->findBlock(from);
        int base = b.position();
        for (int copied = 0; b.isValid() && base <= to && copied < 32768; b = b.next()) {
            const QString text = b.text();
            const QStringView searched = QStringView(text).left(std::min<qsizetype>(text.size(), to - base));
            for (qsizetype i = std::max(from - base, 0);; ++i) {
                i = searched.indexOf(needle, i, cs);
                if (i < 0) break;
                if (matchAt(text, i)) return base + int(i);
            }
            copied += int(text.size());
            base += b.length();
        }
        if (!b.isValid() || base > to) return -1;
        // Raw text positions are document positions.
        const QString raw = doc->toRawText();
        const QStringView searched = QStringView(raw).left(to);
        for (qsizetype i = base;; ++i) {
            i = searched.indexOf(needle, i, cs);
            if (i < 0) return -1;
            if (matchAt(raw, i)) return int(i);
        }
    }

    // A word across paragraphs: the searched blocks as one string with a paragraph separator
    // between them, so that string positions are document positions less the first block's.
    // It grows a piece at a time, so that a search that meets its word soon copies little.
    const QTextBlock first = doc->findBlock(from), last = doc->findBlock(to);
    const int base = first.position();
    const qsizetype limit = to - base; // a match ends here at the latest
    QString hay;
    QTextBlock next = first;
    bool complete = false;
    const auto grow = [&] {
        const qsizetype target = hay.size() + std::max<qsizetype>(hay.size(), 4096);
        while (!complete && hay.size() < target) {
            const qsizetype at = hay.size();
            hay += next.text();
            // A line break inside a paragraph is "\r\n" as well; the swap keeps positions.
            for (qsizetype k = at; k < hay.size(); ++k)
                if (hay[k] == QChar::LineSeparator) hay[k] = QChar::ParagraphSeparator;
            if (next == last) {
                complete = true;
            } else {
                hay += QChar::ParagraphSeparator;
                next = next.next();
            }
        }
    };
    qsizetype i = from - base;
    for (grow();; grow()) {
        // Until the range is complete, the last character stays unsearched: a whole word
        // needs to see the character after a match.
        const qsizetype end = std::min(complete ? hay.size() : hay.size() - 1, limit);
        const QStringView searched = QStringView(hay).left(end);
        for (;; ++i) {
            i = searched.indexOf(needle, i, cs);
            if (i < 0) break;
            if (matchAt(hay, i)) return base + int(i);
        }
        if (complete || end == limit) return -1;
        i = std::max<qsizetype>(from - base, end - needle.size() + 1);
    }
}

int Editor::replaceEach(const QString &what, FindOptions options, const QString &with,
                        const std::function<bool(const QString &)> &accept)
{
    const QString needle = searchNeedle(what);

    int replaced = 0;
    QTextCursor c = textCursor();
    const auto replace = [&] {
        const QTextCharFormat format = formatOfChar(document(), c.selectionStart());
        c.removeSelectedText();
        c.insertText(with, format);
        ++replaced;
    };
    const UndoGroup group(*this);
    int pos = c.selectionEnd();
    if (c.hasSelection() && accept(crlf(c.selectedText()))) {
        replace();
        pos = c.position();
    }
    for (;;) {
        const int found = findInDocument(needle, pos, document()->characterCount() - 1, options);
        if (found < 0) break;
        c.setPosition(found);
        c.setPosition(found + int(needle.size()), QTextCursor::KeepAnchor);
        if (accept(crlf(c.selectedText()))) {
            replace();
            pos = c.position();
        } else {
            pos = c.selectionEnd();
        }
    }
    c.setPosition(pos);
    setTextCursor(c);
    return replaced;
}

QRect Editor::formattingRect() const
{
    const QSize client = viewport()->size();
    return QRect(m_textMargins.left(), m_textMargins.top(),
                 client.width() - m_textMargins.left() - m_textMargins.right(),
                 client.height() - m_textMargins.top() - m_textMargins.bottom());
}

void Editor::setFormattingRect(const QRect &rect)
{
    const QSize client = viewport()->size();
    m_textMargins = QMargins(std::max(rect.left(), 0), std::max(rect.top(), 0),
                             std::max(client.width() - rect.x() - rect.width(), 0),
                             std::max(client.height() - rect.y() - rect.height(), 0));
    applyTextMargins();
}

ImeColors Editor::imeColors() const { return m_imeColors; }
void Editor::setImeColors(const ImeColors &colors) { m_imeColors = colors; }

TColor Editor::backgroundColor() const { return m_backgroundColor; }

void Editor::setBackgroundColor(TColor color)
{
    m_backgroundColor = color;
    QPalette p = palette();
    // No colour at all is the window's normal background, not an invalid one (drawn black).
    p.setColor(QPalette::Base,
               color == clNone ? QApplication::palette(this).color(QPalette::Base) : toQColor(color));
    setPalette(p);
}

// ---- files ------------------------------------------------------------------------------

bool Editor::plainTextMode() const { return m_plainTextMode; }
void Editor::setPlainTextMode(bool on) { m_plainTextMode = on; }

void Editor::loadFromFile(const QString &path)
{
    const QByteArray bytes = readWholeFile(path);
    // A load that fails leaves the document, and what its own load skipped, as they were.
    QStringList skipped;
    if (m_plainTextMode) {
        replaceAllText(cp932::decode(bytes));
    } else if (rtf::isRtf(bytes)) {
        // The reader leaves the document as it was when it throws.
        replaceDocument([&](QTextDocument *doc) { skipped = rtf::read(bytes, doc, QTextCharFormat()).skipped; });
    } else {
        replaceAllText(decodePlainFile(bytes));
    }
    m_lastLoadSkipped = skipped;
}

QStringList Editor::lastLoadSkipped() const { return m_lastLoadSkipped; }

void Editor::saveToFile(const QString &path) const
{
    m_lastSaveLost = 0;
    qsizetype lost = 0;
    const QByteArray bytes = m_plainTextMode ? cp932::encode(text(), &lost) : rtf::write(document());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw cannotCreateFile(path);
    // Check the flush too: a commit after a failed buffered write still reports success.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        file.cancelWriting();
        throw streamWriteFailed();
    }
    if (!file.commit()) throw streamWriteFailed();
    m_lastSaveLost = int(std::min<qsizetype>(lost, std::numeric_limits<int>::max()));
}

int Editor::lastSaveLostCharacters() const { return m_lastSaveLost; }

// ---- events -----------------------------------------------------------------------------

void Editor::undo()
{
    QTextEdit::undo();
    // Qt drops the selection of an undone step without a signal: what follows the selection
    // (copy, cut) hears of it from here.
    noteSelection();
}

void Editor::redo()
{
    QTextEdit::redo();
    noteSelection();
}

void Editor::keyPressEvent(QKeyEvent *e)
{
    int key = e->key();
    Q_EMIT keyDown(key, e->modifiers());
    // Some input sends text with no key code; only a handler's 0 swallows.
    if (key == 0 && e->key() != 0) {
        e->accept();
        return;
    }
    if (key == e->key() && !isReadOnly() && (e->matches(QKeySequence::Undo) || e->matches(QKeySequence::Redo))) {
        if (e->matches(QKeySequence::Undo)) undo();
        else redo();
        e->accept();
        return;
    }
    if (key == Qt::Key_Insert && !(e->modifiers() & ~Qt::KeypadModifier)) {
        setOverwriteMode(!overwriteMode());
        e->accept();
        return;
    }
    QString text = key == e->key() ? e->text() : QString();
    if (text.size() == 1 && text[0].isPrint()) {
        QChar ch = text[0];
        Q_EMIT keyPressed(ch);
        if (ch.isNull()) {
            e->accept();
            return;
        }
        text = QString(ch);
    }
    if (key == e->key() && text == e->text()) {
        QTextEdit::keyPressEvent(e);
        return;
    }
    QKeyEvent changed(e->type(), key, e->modifiers(), e->nativeScanCode(), e->nativeVirtualKey(),
                      e->nativeModifiers(), text, e->isAutoRepeat(), quint16(e->count()), e->device());
    QTextEdit::keyPressEvent(&changed);
    e->setAccepted(changed.isAccepted());
}

void Editor::keyReleaseEvent(QKeyEvent *e)
{
    int key = e->key();
    Q_EMIT keyUp(key, e->modifiers());
    if (key == 0 && e->key() != 0) {
        e->accept();
        return;
    }
    QTextEdit::keyReleaseEvent(e);
}

void Editor::mousePressEvent(QMouseEvent *e)
{
    Q_EMIT mouseDown(e->button(), e->modifiers(), e->position().toPoint());
    QTextEdit::mousePressEvent(e);
}

void Editor::mouseReleaseEvent(QMouseEvent *e)
{
    Q_EMIT mouseUp(e->button(), e->modifiers(), e->position().toPoint());
    QTextEdit::mouseReleaseEvent(e);
}

// Qt's input methods give formats, not composition attributes, so the attribute of each
// segment is read from how the input method marks it:
//  - a highlighted segment (see isHighlighted) is the target clause: with a background it
//    has been converted (1); marked by emphasis alone, without a background, it is a target
//    whose reading is still unconverted (3);
//  - any other formatted segment is a converted clause (2) when the preedit has a target,
//    else still input (0);
//  - preedit text that no format covers is input (0).
void Editor::inputMethodEvent(QInputMethodEvent *e)
{
    const QString preedit = e->preeditString();
    if (preedit.isEmpty()) {
        QTextEdit::inputMethodEvent(e);
        return;
    }
    struct Segment { int start, length, kind; };
    std::vector<Segment> segments;
    QList<QInputMethodEvent::Attribute> attributes;
    bool target = false;
    for (const QInputMethodEvent::Attribute &a : e->attributes()) {
        if (a.type != QInputMethodEvent::TextFormat) {
            attributes << a;
            continue;
        }
        const QTextCharFormat f = qvariant_cast<QTextFormat>(a.value).toCharFormat();
        int kind = -1;
        if (isHighlighted(f)) {
            target = true;
            kind = f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush ? 1 : 3;
        }
        segments.push_back({a.start, a.length, kind});
    }
    std::vector<bool> covered(size_t(preedit.size()), false);
    for (Segment &s : segments) {
        if (s.kind < 0) s.kind = target ? 2 : 0;
        for (int i = std::max(s.start, 0); i < std::min<qsizetype>(s.start + s.length, preedit.size()); ++i)
            covered[size_t(i)] = true;
    }
    for (int i = 0; i < preedit.size();) {
        if (covered[size_t(i)]) {
            ++i;
            continue;
        }
        int j = i;
        while (j < preedit.size() && !covered[size_t(j)]) ++j;
        segments.push_back({i, j - i, 0});
        i = j;
    }
    for (const Segment &s : segments)
        attributes << QInputMethodEvent::Attribute(QInputMethodEvent::TextFormat, s.start, s.length,
                                                   imeFormat(m_imeColors[size_t(s.kind)]));
    QInputMethodEvent styled(preedit, attributes);
    styled.setCommitString(e->commitString(), e->replacementStart(), e->replacementLength());
    QTextEdit::inputMethodEvent(&styled);
    e->setAccepted(styled.isAccepted());
}

void Editor::dragEnterEvent(QDragEnterEvent *e)
{
    if (!localFiles(e->mimeData()).isEmpty()) e->acceptProposedAction();
    else QTextEdit::dragEnterEvent(e);
}

void Editor::dragMoveEvent(QDragMoveEvent *e)
{
    if (!localFiles(e->mimeData()).isEmpty()) e->acceptProposedAction();
    else QTextEdit::dragMoveEvent(e);
}

void Editor::dropEvent(QDropEvent *e)
{
    const QStringList files = localFiles(e->mimeData());
    if (files.isEmpty()) {
        QTextEdit::dropEvent(e);
        return;
    }
    e->acceptProposedAction();
    Q_EMIT filesDropped(files);
}

void Editor::resizeEvent(QResizeEvent *e)
{
    // The margins stay; the text width follows the new client width.
    QTextEdit::resizeEvent(e);
}

QStringList localFiles(const QMimeData *mime)
{
    QStringList files;
    if (mime && mime->hasUrls()) {
        for (const QUrl &url : mime->urls())
            if (url.isLocalFile()) files << QDir::toNativeSeparators(url.toLocalFile());
    }
    return files;
}

} // namespace tovi
