#include "manuscript.h"

#include "aozora.h"
#include "base/cp932.h"
#include "base/error.h"
#include "bytemap.h"
#include "rtfreader.h"
#include "rtfwriter.h"
#include "wordchars.h"

#include <QAbstractEventDispatcher>
#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <algorithm>
#include <limits>
#include <new>

using namespace Qt::StringLiterals;

namespace tovi {
namespace {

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
            if (laidOut(m_doc->findBlockByNumber(mid)))
                lo = mid + 1;
            else
                hi = mid;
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

} // namespace

Manuscript::Manuscript(QObject *parent)
    : QObject(parent), m_doc(new QTextDocument(this)), m_bytes(std::make_unique<ByteMap>(m_doc))
{
    // Nothing is laid out until a view gives the text its width, as a text edit does with a
    // document of its own.
    m_doc->setPageSize(QSizeF(0, 0));
    QFont font(u"ＭＳ ゴシック"_s);
    font.setPointSize(11);
    m_doc->setDefaultFont(font);
    // Manuscripts run left to right. Saying so spares the layout a scan of every paragraph
    // for its direction after each edit. The wrapping is the page view's, so that a copy laid
    // out for print breaks lines as the view does, whether a view showed the text or not.
    QTextOption option = m_doc->defaultTextOption();
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_doc->setDefaultTextOption(option);
    // Changes are reported only by a document that has a layout.
    m_doc->documentLayout();
    applyTextMargins();
    m_selection = QTextCursor(m_doc);

    new LayoutPacer(m_doc);

    connect(m_doc, &QTextDocument::contentsChanged, this, [this] {
        // A load reports its change once, when it is done and the modified flag is clear.
        if (m_applyingMargins || m_replacing) return;
        // Replacing the whole text (setPlainText, clear) brings a new root frame without
        // the margins; it also empties the undo stack, so putting them back costs no step.
        if (!m_doc->isUndoAvailable() && !m_doc->isRedoAvailable()) applyTextMargins();
        // Found text marked before the edit is no longer what was found.
        clearHighlights();
        Q_EMIT changed();
    });
}

void Manuscript::setHighlights(QList<Range> ranges)
{
    if (ranges.isEmpty() && m_highlights.isEmpty()) return;
    m_highlights = std::move(ranges);
    Q_EMIT highlightsChanged();
}

void Manuscript::clearHighlights()
{
    setHighlights({});
}

Manuscript::~Manuscript()
{
    // The byte map listens to the document; it goes first.
    m_bytes.reset();
}

// ---- byte positions ---------------------------------------------------------------------

int Manuscript::bytesOf(int docPos) const
{
    return m_bytes->bytesOf(docPos);
}
int Manuscript::docOf(int bytePos) const
{
    return m_bytes->docOf(bytePos);
}
int Manuscript::textLength() const
{
    return m_bytes->totalBytes();
}

QString Manuscript::withCrlf(QString text)
{
    for (const QChar brk :
         {QChar(QChar::ParagraphSeparator), QChar(QChar::LineSeparator), QChar(0xFDD0), QChar(0xFDD1)})
        text.replace(brk, "\r\n"_L1);
    return text;
}

QString Manuscript::text() const
{
    QString out;
    out.reserve(m_doc->characterCount() + m_doc->blockCount());
    for (QTextBlock b = m_doc->begin(); b.isValid(); b = b.next()) {
        if (b != m_doc->begin()) out += "\r\n"_L1;
        out += b.text();
    }
    out.replace(QChar::LineSeparator, "\r\n"_L1);
    return out;
}

QString Manuscript::textRange(int start, int length) const
{
    start = std::max(start, 0);
    QTextCursor c(m_doc);
    c.setPosition(m_bytes->docOf(start));
    c.setPosition(m_bytes->docOf(rangeEnd(start, length)), QTextCursor::KeepAnchor);
    return withCrlf(c.selectedText());
}

// ---- the shared selection ---------------------------------------------------------------

void Manuscript::setSelection(int anchor, int position)
{
    if (!m_selection.isNull() && m_selection.anchor() == anchor && m_selection.position() == position) return;
    if (m_selection.isNull()) m_selection = QTextCursor(m_doc);
    m_selection.setPosition(anchor);
    m_selection.setPosition(position, QTextCursor::KeepAnchor);
    Q_EMIT selectionMoved();
}

int Manuscript::selStart() const
{
    return m_bytes->bytesOf(m_selection.selectionStart());
}

int Manuscript::selLength() const
{
    if (!m_selection.hasSelection()) return 0;
    return m_bytes->bytesOf(m_selection.selectionEnd()) - m_bytes->bytesOf(m_selection.selectionStart());
}

QString Manuscript::selText() const
{
    return withCrlf(m_selection.selectedText());
}

void Manuscript::select(int start, int length)
{
    start = std::max(start, 0);
    setSelection(m_bytes->docOf(start), m_bytes->docOf(rangeEnd(start, length)));
}

// ---- find -------------------------------------------------------------------------------

QString Manuscript::searchNeedle(const QString &what)
{
    QString needle = what;
    needle.replace("\r\n"_L1, QString(QChar::ParagraphSeparator));
    needle.replace(u'\n', QChar::ParagraphSeparator);
    needle.replace(u'\r', QChar::ParagraphSeparator);
    needle.replace(QChar::LineSeparator, QChar::ParagraphSeparator);
    return needle;
}

int Manuscript::findText(const QString &what, int start, int length, FindOptions options) const
{
    if (what.isEmpty()) return -1;
    const QString needle = searchNeedle(what);

    start = std::max(start, 0);
    const int from = m_bytes->docOf(start);
    const int to = length < 0 ? m_doc->characterCount() - 1 : m_bytes->docOf(rangeEnd(start, length));
    const int found = findInDocument(needle, from, to, options);
    return found < 0 ? -1 : m_bytes->bytesOf(found);
}

int Manuscript::findInDocument(const QString &needle, int from, int to, FindOptions options) const
{
    if (needle.isEmpty() || to - from < needle.size()) return -1;
    const QTextDocument *doc = m_doc;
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

// ---- state ------------------------------------------------------------------------------

bool Manuscript::modified() const
{
    return m_doc->isModified();
}
void Manuscript::setModified(bool modified)
{
    m_doc->setModified(modified);
}
bool Manuscript::canUndo() const
{
    return m_doc->isUndoAvailable();
}

void Manuscript::beginUndoGroup()
{
    if (m_undoGroups++ > 0) return;
    m_groupUndoItems = m_doc->availableUndoSteps();
    // Begun on the caret's cursor: an undo of the group puts the caret back where it began.
    m_groupCursor = m_selection;
    m_groupCursor.beginEditBlock();
}

void Manuscript::endUndoGroup()
{
    if (m_undoGroups == 0 || --m_undoGroups > 0) return;
    // Qt merges typing into an insertion just before it, even across an edit block; a step
    // that ends in an item of its own keeps the group whole and the typing apart.
    if (m_doc->availableUndoSteps() != m_groupUndoItems) m_doc->appendUndoItem(new StepEnd);
    m_groupCursor.endEditBlock();
    m_groupCursor = QTextCursor();
    Q_EMIT undoGroupEnded();
}

void Manuscript::setTextMargins(const QMargins &margins)
{
    m_textMargins = margins;
    applyTextMargins();
}

void Manuscript::applyTextMargins()
{
    QTextFrame *root = m_doc->rootFrame();
    QTextFrameFormat f = root->frameFormat();
    if (f.leftMargin() == m_textMargins.left() && f.topMargin() == m_textMargins.top() &&
        f.rightMargin() == m_textMargins.right() && f.bottomMargin() == 0)
        return;
    // The margins live in the document's root frame, which makes the change an edit: keep
    // the modified flag, and drop the undo step when there is no history to keep it apart
    // from (a new document or one just loaded).
    const bool wasModified = m_doc->isModified();
    const bool history = m_doc->isUndoAvailable() || m_doc->isRedoAvailable();
    m_applyingMargins = true;
    f.setLeftMargin(m_textMargins.left());
    f.setTopMargin(m_textMargins.top());
    f.setRightMargin(m_textMargins.right());
    // The bottom edge stays open: the text scrolls on below the client area.
    f.setBottomMargin(0);
    root->setFrameFormat(f);
    if (!history) m_doc->clearUndoRedoStacks();
    m_doc->setModified(wasModified);
    m_applyingMargins = false;
}

// ---- files ------------------------------------------------------------------------------

void Manuscript::loadFromFile(const QString &path)
{
    const QByteArray bytes = readWholeFile(path);
    // A load that fails leaves the document, and what its own load skipped, as they were.
    QStringList skipped;
    if (m_plainTextMode) {
        replaceAllText(cp932::decode(bytes));
    } else if (rtf::isRtf(bytes)) {
        // The reader leaves the document as it was when it throws.
        replaceDocument(
            [&](QTextDocument *doc) { skipped = rtf::read(bytes, doc, QTextCharFormat()).skipped; });
    } else {
        replaceAllText(decodePlainFile(bytes));
    }
    m_lastLoadSkipped = skipped;
}

void Manuscript::saveToFile(const QString &path) const
{
    m_lastSaveLost = 0;
    qsizetype lost = 0;
    // Plain text carries each ruby in 青空文庫 notation, so that no reading is lost.
    const QByteArray bytes =
        m_plainTextMode ? cp932::encode(aozora::plainTextWithRubies(m_doc), &lost) : rtf::write(m_doc);
    writeFile(path, bytes);
    m_lastSaveLost = int(std::min<qsizetype>(lost, std::numeric_limits<int>::max()));
}

void Manuscript::writeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw cannotCreateFile(path);
    // Check the flush too: a commit after a failed buffered write still reports success.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        file.cancelWriting();
        throw streamWriteFailed();
    }
    if (!file.commit()) throw streamWriteFailed();
}

void Manuscript::clearAll()
{
    m_lastLoadSkipped.clear();
    replaceAllText(QString());
}

void Manuscript::replaceAllText(const QString &text)
{
    replaceDocument([&](QTextDocument *doc) {
        doc->clear();
        applyTextMargins();
        QTextCursor(doc).insertText(text);
    });
}

void Manuscript::replaceDocument(const std::function<void(QTextDocument *)> &fill)
{
    QTextDocument *doc = m_doc;
    // No caret while the text goes in, as QTextEdit::setPlainText does it: a caret would be
    // carried along into a selection of the whole text, and placing the new caret would then
    // lay out all of it to repaint that selection, where the layout would rather run in steps.
    m_replacing = true;
    m_selection = QTextCursor();
    Q_EMIT refillStarting();
    // A new text is no undo step. The margins go on before the text where they can, so that
    // the document is laid out once.
    doc->setUndoRedoEnabled(false);
    QTextCursor edit(doc);
    edit.beginEditBlock();
    const auto finish = [&] {
        m_replacing = false;
        m_selection = QTextCursor(doc);
        Q_EMIT refillEnded();
        Q_EMIT selectionMoved();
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
    Q_EMIT refilled();
}

} // namespace tovi
