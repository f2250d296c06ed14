// Destinations in the RTF reader that are not the body: those skipped whole, with the kinds
// of content among them the user is told were left out, and the font and colour tables.
#include "richtext/rtfreading.h"

namespace tovi::rtf::reading {

// Skipped destinations that hold content of the document, which a save would lose, so the
// user is told. Headers and the like count only when they hold text: Word writes empty ones.
struct SkipReport {
    std::string_view destination;
    const char16_t *kind;
    bool onlyWithText;
};

namespace {

constexpr SkipReport kReported[] = {
    {"annotation", u"コメント", true}, {"do", u"図形", false}, {"footer", u"フッター", true},
    {"footerf", u"フッター", true}, {"footerl", u"フッター", true}, {"footerr", u"フッター", true},
    {"footnote", u"脚注", true}, {"header", u"ヘッダー", true}, {"headerf", u"ヘッダー", true},
    {"headerl", u"ヘッダー", true}, {"headerr", u"ヘッダー", true}, {"shp", u"図形", false},
    {"shpgrp", u"図形", false},
};

constexpr char16_t kTextBox[] = u"テキストボックス";
} // namespace

void Reader::skipped(const Token &t)
{
    if (m_report) reportToken(t);
    if (t.type == Token::GroupOpen) {
        ++m_skipNest;
    } else if (t.type == Token::GroupClose && m_skipNest-- == 0) {
        m_skipping = false;
        endReport();
        if (m_skipPushed) closeGroup();
    }
}

void Reader::noteSkipped(const QString &kind)
{
    if (!m_skippedKinds.contains(kind)) m_skippedKinds.append(kind);
}

void Reader::startReport(QByteArrayView destination)
{
    const std::string_view name(destination.data(), size_t(destination.size()));
    m_report = nullptr;
    for (const SkipReport &r : kReported)
        if (r.destination == name) m_report = &r;
    m_reportText = false;
    m_reportTextBox = false;
}

void Reader::reportToken(const Token &t)
{
    switch (t.type) {
    case Token::Text:
        for (char c : t.text)
            if (c != ' ') m_reportText = true;
        break;
    case Token::Hex: m_reportText = true; break;
    case Token::Word:
        if (t.text == "u") m_reportText = true;
        // A shape with text of its own, in the current and in the old drawing-object form.
        if (t.text == "shptxt" || t.text == "dptxbx") m_reportTextBox = true;
        break;
    default: break;
    }
}

void Reader::endReport()
{
    if (!m_report) return;
    if (m_reportTextBox) noteSkipped(QString::fromUtf16(kTextBox));
    else if (m_reportText || !m_report->onlyWithText) noteSkipped(QString::fromUtf16(m_report->kind));
    m_report = nullptr;
}

void Reader::startSkip(bool pushed)
{
    flushBytes();
    m_skipping = true;
    m_skipPushed = pushed;
    m_skipNest = 0;
    m_ucSkip = 0;
    m_report = nullptr;
}

void Reader::startFontEntry(int number)
{
    finishFontEntry();
    m_fontEntry = true;
    m_fontNumber = number;
    m_fontCp = 0;
    m_fontFamily.clear();
    m_fontDepth = depth();
    m_fontBytes.clear();
    m_fontName.clear();
}

void Reader::flushFontBytes()
{
    if (m_fontBytes.isEmpty()) return;
    const int docCp = m_ansiCpg ? m_ansiCpg : m_charsetCp;
    m_decoder.decode(m_fontCp ? m_fontCp : docCp, m_fontBytes, &m_fontName);
    m_fontBytes.clear();
}

void Reader::finishFontEntry()
{
    if (!m_fontEntry) return;
    flushFontBytes();
    m_fontEntry = false;
    m_fonts.insert(m_fontNumber, Font{m_fontName.trimmed(), m_fontCp, m_fontFamily});
    m_fontName.clear();
    m_cpFont = INT_MIN;
}

void Reader::finishColor()
{
    if (m_red < 0 && m_green < 0 && m_blue < 0)
        m_colors.emplace_back(); // the automatic colour
    else
        m_colors.emplace_back(qMax(m_red, 0), qMax(m_green, 0), qMax(m_blue, 0));
    m_red = m_green = m_blue = -1;
}

} // namespace tovi::rtf::reading
