#include "editor.h"

#include "annotationpainter.h"
#include "annotations.h"
#include "linemap.h"
#include "rubyroom.h"
#include "rtfreader.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QUrl>
#include <QtMath>
#include <algorithm>
#include <limits>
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

// The end of a byte range, which a length up to INT_MAX must not carry past the largest int.
int rangeEnd(int start, int length)
{
    return int(std::min<qint64>(qint64(start) + std::max(length, 0), std::numeric_limits<int>::max()));
}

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

Editor::Editor(QWidget *parent) : Editor(nullptr, parent) {}

Editor::Editor(Manuscript *model, QWidget *parent) : QTextEdit(parent)
{
    setObjectName(u"Editor"_s);
    setLineWrapMode(WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAcceptDrops(true);
    setAcceptRichText(true);
    setAttribute(Qt::WA_InputMethodEnabled);

    attach(model ? model : new Manuscript(this));

    connect(this, &QTextEdit::cursorPositionChanged, this, &Editor::shareSelection);
    connect(this, &QTextEdit::selectionChanged, this, &Editor::shareSelection);
    connect(this, &QTextEdit::cursorPositionChanged, this, &Editor::noteSelection);
    connect(this, &QTextEdit::selectionChanged, this, &Editor::noteSelection);
    connect(this, &QTextEdit::cursorPositionChanged, this, &Editor::keepTypingOutOfFields);
}

void Editor::setManuscript(Manuscript *model)
{
    if (!model || model == m_model) return;
    attach(model);
}

void Editor::attach(Manuscript *model)
{
    for (const QMetaObject::Connection &c : std::as_const(m_modelConnections)) disconnect(c);
    m_modelConnections.clear();
    m_lines.reset();
    m_rubyRoom.reset();
    m_model = model;
    QTextDocument *doc = model->document();
    // The view shows the model's document with a caret of its own, laid out at the viewport's
    // resolution. The document has one layout, so views of one model share its width.
    setDocument(doc);
    doc->documentLayout()->setPaintDevice(viewport());
    m_lines = std::make_unique<LineMap>(doc);
    m_rubyRoom = std::make_unique<RubyRoom>(doc);

    QFont font(u"ＭＳ ゴシック"_s);
    font.setPointSize(11);
    setFont(font);
    doc->setDefaultFont(font);

    m_modelConnections = {
        connect(model, &Manuscript::changed, this, &Editor::changed),
        connect(model, &Manuscript::selectionMoved, this, &Editor::followSelection),
        connect(model, &Manuscript::undoGroupEnded, this, &Editor::noteSelection),
        // No caret while the model refills the text (see Manuscript::replaceDocument).
        connect(model, &Manuscript::refillStarting, this, [this] { setTextCursor(QTextCursor()); }),
        connect(model, &Manuscript::refillEnded, this, [this] { setTextCursor(QTextCursor(m_model->document())); }),
        connect(model, &Manuscript::refilled, this, [this] { verticalScrollBar()->setValue(0); }),
        // A model that goes while shown leaves the view an empty one of its own.
        connect(model, &QObject::destroyed, this, [this] { attach(new Manuscript(this)); }),
        connect(model, &Manuscript::highlightsChanged, this, &Editor::showHighlights),
    };
    showHighlights();
    // The first line's ruby needs a strip above the text.
    m_modelConnections.append(connect(doc, &QTextDocument::contentsChanged, this, &Editor::updateTopRoom));
    updateTopRoom();
    // The view starts at the model's selection.
    const QTextCursor shared = model->selection();
    if (!shared.isNull()) {
        QTextCursor c(doc);
        c.setPosition(shared.anchor());
        c.setPosition(shared.position(), QTextCursor::KeepAnchor);
        const QSignalBlocker quiet(this);
        setTextCursor(c);
    }
}

Editor::~Editor()
{
    // The model of its own goes with the view's children; nothing of this view hears of it.
    for (const QMetaObject::Connection &c : std::as_const(m_modelConnections)) disconnect(c);
}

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
    // caret leaves the field, while inside the result typing stays part of it. A ruby's base
    // and a 縦中横 run are the same: typing after them writes plain text.
    QTextCursor c = textCursor();
    if (c.hasSelection()) return;
    const QTextCharFormat before = c.charFormat();
    const bool field = inField(before);
    const bool annotated = annotation::endsAnnotatedRun(before);
    if (!field && !annotated) return;
    if (!c.atBlockEnd()) {
        QTextCursor next(c);
        next.movePosition(QTextCursor::NextCharacter);
        const QTextCharFormat after = next.charFormat();
        const bool sameRuby = annotation::hasRuby(before) &&
                              after.intProperty(annotation::RubyId) == before.intProperty(annotation::RubyId);
        const bool sameUpright = annotation::isUpright(before) &&
                                 after.intProperty(annotation::Upright) == before.intProperty(annotation::Upright);
        if ((field && sameField(before, after)) || (!field && (sameRuby || sameUpright))) return;
    }
    QTextCharFormat outside = annotation::withoutRunAnnotations(before);
    for (int property : {int(rtf::FieldInstruction), int(rtf::FieldNumber), int(QTextFormat::AnchorHref),
                         int(QTextFormat::AnchorName), int(QTextFormat::IsAnchor)})
        outside.clearProperty(property);
    // Not setCurrentCharFormat: that tells the format bars of a change that is none.
    c.setCharFormat(outside);
    QSignalBlocker quiet(this);
    setTextCursor(c);
}

void Editor::shareSelection()
{
    if (m_following || m_model->replacing()) return;
    const QTextCursor c = textCursor();
    if (!c.isNull()) m_model->setSelection(c.anchor(), c.position());
}

void Editor::followSelection()
{
    const QTextCursor shared = m_model->selection();
    QTextCursor c = textCursor();
    if (shared.isNull() || c.isNull() || (c.anchor() == shared.anchor() && c.position() == shared.position()))
        return;
    c.setPosition(shared.anchor());
    c.setPosition(shared.position(), QTextCursor::KeepAnchor);
    m_following = true;
    setTextCursor(c);
    m_following = false;
}

void Editor::noteSelection()
{
    // Qt reports a moved caret and a changed selection separately; one move is one signal.
    if (m_model->inUndoGroup() || m_model->replacing()) return;
    const QTextCursor c = textCursor();
    if (c.anchor() == m_lastAnchor && c.position() == m_lastPosition) return;
    m_lastAnchor = c.anchor();
    m_lastPosition = c.position();
    Q_EMIT selChanged();
}

// ---- selection --------------------------------------------------------------------------

int Editor::selStart() const { return m_model->bytesOf(textCursor().selectionStart()); }

void Editor::setSelStart(int pos)
{
    QTextCursor c = textCursor();
    c.setPosition(m_model->docOf(pos));
    setTextCursor(c);
}

int Editor::selLength() const
{
    const QTextCursor c = textCursor();
    if (!c.hasSelection()) return 0;
    return m_model->bytesOf(c.selectionEnd()) - m_model->bytesOf(c.selectionStart());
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
    c.setPosition(m_model->docOf(start));
    c.setPosition(m_model->docOf(rangeEnd(start, length)), QTextCursor::KeepAnchor);
    setTextCursor(c);
}

QString Editor::selText() const { return Manuscript::withCrlf(textCursor().selectedText()); }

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

int Editor::lineCount() const { return m_lines->lineCount(); }

int Editor::caretLine() const { return m_lines->lineOfDoc(textCursor().position()); }

QString Editor::lineText(int line) const
{
    int k = 0;
    const QTextBlock block = m_lines->blockOfLine(line, &k);
    if (!block.isValid()) return {};
    const QString text = block.text();
    const QTextLayout *layout = block.layout();
    if (!layout || k >= layout->lineCount()) return Manuscript::withCrlf(text);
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
    return m_lines->lineOfDoc(m_model->docOf(pos));
}

int Editor::lineIndex(int line) const
{
    if (line == -1) line = caretLine();
    int k = 0;
    const QTextBlock block = m_lines->blockOfLine(line, &k);
    if (!block.isValid()) return -1;
    const QTextLayout *layout = block.layout();
    const int start = layout && k < layout->lineCount() ? layout->lineAt(k).textStart() : 0;
    return m_model->bytesOf(block.position() + start);
}

void Editor::lineScroll(int lines)
{
    if (lines == 0) return;
    // Scroll values are whole pixels and line tops are not: probe a pixel into the view.
    const int top = m_lines->lineOfDoc(cursorForPosition(QPoint(0, 1)).position());
    const int target = std::clamp(top + lines, 0, lineCount() - 1);
    int k = 0;
    const QTextBlock block = m_lines->blockOfLine(target, &k);
    if (!block.isValid()) return;
    const QTextLayout *layout = block.layout();
    qreal y = document()->documentLayout()->blockBoundingRect(block).top();
    if (layout && k < layout->lineCount()) y += layout->lineAt(k).y();
    verticalScrollBar()->setValue(qCeil(y));
}

// ---- state ------------------------------------------------------------------------------

bool Editor::canPaste(const QString &format) const
{
    const QString type = format.section(u';', 0, 0).trimmed().toLower();
    return std::any_of(std::begin(kPasteFormats), std::end(kPasteFormats),
                       [&](QLatin1StringView f) { return type == f; });
}

int Editor::replaceEach(const QString &what, FindOptions options, const QString &with,
                        const std::function<bool(const QString &)> &accept)
{
    const QString needle = Manuscript::searchNeedle(what);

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
    if (c.hasSelection() && accept(Manuscript::withCrlf(c.selectedText()))) {
        replace();
        pos = c.position();
    }
    for (;;) {
        const int found = m_model->findInDocument(needle, pos, document()->characterCount() - 1, options);
        if (found < 0) break;
        c.setPosition(found);
        c.setPosition(found + int(needle.size()), QTextCursor::KeepAnchor);
        if (accept(Manuscript::withCrlf(c.selectedText()))) {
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
    const QMargins m = m_model->textMargins();
    return QRect(m.left(), m.top(), client.width() - m.left() - m.right(), client.height() - m.top() - m.bottom());
}

void Editor::setFormattingRect(const QRect &rect)
{
    const QSize client = viewport()->size();
    m_model->setTextMargins(QMargins(std::max(rect.left(), 0), std::max(rect.top(), 0),
                                     std::max(client.width() - rect.x() - rect.width(), 0),
                                     std::max(client.height() - rect.y() - rect.height(), 0)));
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

// ---- events -----------------------------------------------------------------------------

void Editor::undo()
{
    QTextEdit::undo();
    // Qt drops the selection of an undone step without a signal: what follows the selection
    // (copy, cut) hears of it from here.
    shareSelection();
    noteSelection();
}

void Editor::redo()
{
    QTextEdit::redo();
    shareSelection();
    noteSelection();
}

void Editor::showHighlights()
{
    QList<QTextEdit::ExtraSelection> marks;
    const QList<Manuscript::Range> &ranges = m_model->highlights();
    marks.reserve(ranges.size());
    QTextCharFormat mark;
    mark.setBackground(highlightColour());
    QTextCursor c(document());
    for (const Manuscript::Range &r : ranges) {
        c.setPosition(r.start);
        c.setPosition(r.end, QTextCursor::KeepAnchor);
        marks.append({c, mark});
    }
    setExtraSelections(marks);
}

QColor Editor::highlightColour()
{
    return QColor(255, 214, 80);
}

void Editor::keyPressEvent(QKeyEvent *e)
{
    // Escape takes the marks of found text away.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier && !m_model->highlights().isEmpty()) {
        m_model->clearHighlights();
        e->accept();
        return;
    }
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
std::vector<ImeSegment> imeSegments(const QInputMethodEvent &e)
{
    const QString preedit = e.preeditString();
    std::vector<ImeSegment> segments;
    bool target = false;
    for (const QInputMethodEvent::Attribute &a : e.attributes()) {
        if (a.type != QInputMethodEvent::TextFormat) continue;
        const QTextCharFormat f = qvariant_cast<QTextFormat>(a.value).toCharFormat();
        int kind = -1;
        if (isHighlighted(f)) {
            target = true;
            kind = f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush ? 1 : 3;
        }
        segments.push_back({a.start, a.length, kind});
    }
    std::vector<bool> covered(size_t(preedit.size()), false);
    for (ImeSegment &s : segments) {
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
    return segments;
}

void Editor::inputMethodEvent(QInputMethodEvent *e)
{
    const QString preedit = e->preeditString();
    if (preedit.isEmpty()) {
        QTextEdit::inputMethodEvent(e);
        return;
    }
    QList<QInputMethodEvent::Attribute> attributes;
    for (const QInputMethodEvent::Attribute &a : e->attributes())
        if (a.type != QInputMethodEvent::TextFormat) attributes << a;
    for (const ImeSegment &s : imeSegments(*e))
        attributes << QInputMethodEvent::Attribute(QInputMethodEvent::TextFormat, s.start, s.length,
                                                   imeFormat(m_imeColors[size_t(s.kind)]));
    QInputMethodEvent styled(preedit, attributes);
    styled.setCommitString(e->commitString(), e->replacementStart(), e->replacementLength());
    QTextEdit::inputMethodEvent(&styled);
    e->setAccepted(styled.isAccepted());
}

bool Editor::takesShortcut(QKeyEvent *e)
{
    QKeyEvent probe(QEvent::ShortcutOverride, e->key(), e->modifiers(), e->text(), e->isAutoRepeat(), ushort(e->count()));
    probe.ignore();
    event(&probe);
    return probe.isAccepted();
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
    // The margins stay; the text width follows the new client width. A resting view lays
    // nothing out: it takes its width when it wakes.
    if (!m_resting) QTextEdit::resizeEvent(e);
}

void Editor::paintEvent(QPaintEvent *e)
{
    QTextEdit::paintEvent(e);
    if (m_resting) return;
    // In document coordinates, as QTextEdit draws the text: scrolled by the bars.
    QPainter painter(viewport());
    const QPointF scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
    painter.translate(-scroll);
    painter.setPen(palette().color(QPalette::Text));
    annotation::PaintOptions options;
    options.roomAboveTop = m_topRoom > 0;
    annotation::paintAnnotations(painter, document(), QRectF(e->rect()).translated(scroll), options);
}

bool Editor::event(QEvent *e)
{
    const bool done = QTextEdit::event(e);
    if (e->type() != QEvent::Paint || m_topRoom <= 0 || m_resting) return done;
    // The strip above the text: the first line's marks, as they stand over the document's top.
    const QRect viewRect = viewport()->geometry();
    const QRect strip(viewRect.left(), viewRect.top() - m_topRoom, viewRect.width(), m_topRoom);
    QPainter painter(this);
    painter.fillRect(strip, viewport()->palette().color(viewport()->backgroundRole()));
    painter.setClipRect(strip);
    const QPointF scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
    painter.translate(QPointF(viewRect.topLeft()) - scroll);
    painter.setPen(palette().color(QPalette::Text));
    annotation::PaintOptions options;
    options.roomAboveTop = true;
    annotation::paintAnnotations(painter, document(), QRectF(strip).translated(-QPointF(viewRect.topLeft()) + scroll),
                                 options);
    return done;
}

void Editor::updateTopRoom()
{
    const int room = m_resting ? 0 : int(std::ceil(RubyRoom::roomAbove(document(), document()->firstBlock())));
    if (room == m_topRoom) return;
    m_topRoom = room;
    setViewportMargins(0, room, 0, 0);
    update();
}

void Editor::setLayoutResting(bool resting)
{
    if (resting == m_resting) return;
    m_resting = resting;
    if (resting) {
        // A document without a page size drops its line layouts and lays nothing out on edits.
        document()->setPageSize(QSizeF(0, 0));
        return;
    }
    updateTopRoom();
    // Qt lays the text out again for a width that changed; from no width, it lays it all out.
    QResizeEvent wake(viewport()->size(), QSize(-1, -1));
    QTextEdit::resizeEvent(&wake);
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
