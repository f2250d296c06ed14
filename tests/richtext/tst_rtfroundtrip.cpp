#include "richtext/editor.h"
#include "richtext/rtfreader.h"
#include "richtext/rtfwriter.h"

#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <functional>

using namespace tovi;
using namespace Qt::StringLiterals;

// A document described as the user sees it: paragraphs with their alignment and indents, and
// runs of text with the attributes the program sets.
static QStringList describe(const QTextDocument &doc)
{
    QStringList out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const QTextBlockFormat bf = b.blockFormat();
        out << u"¶ align=%1 left=%2 first=%3 right=%4"_s.arg(int(bf.alignment() & Qt::AlignHorizontal_Mask))
                   .arg(qRound(bf.leftMargin() * 0.75))
                   .arg(qRound(bf.textIndent() * 0.75))
                   .arg(qRound(bf.rightMargin() * 0.75));
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QTextCharFormat cf = f.charFormat();
            const QStringList families = cf.fontFamilies().toStringList();
            const QString family = families.isEmpty() ? doc.defaultFont().family() : families.first();
            const qreal size = cf.hasProperty(QTextFormat::FontPointSize) ? cf.fontPointSize() : doc.defaultFont().pointSizeF();
            out << u"  [%1] font=%2 size=%3 b=%4 i=%5 u=%6 fg=%7 bg=%8"_s.arg(f.text(), family)
                       .arg(size)
                       .arg(cf.fontWeight() >= QFont::Bold)
                       .arg(cf.fontItalic())
                       .arg(cf.fontUnderline())
                       .arg(cf.hasProperty(QTextFormat::ForegroundBrush) ? cf.foreground().color().name() : u"auto"_s)
                       .arg(cf.hasProperty(QTextFormat::BackgroundBrush) ? cf.background().color().name() : u"none"_s);
        }
    }
    // Adjacent runs with the same look are one run to the reader of a file.
    for (qsizetype i = out.size() - 1; i > 0; --i) {
        if (!out[i].startsWith(u"  [") || !out[i - 1].startsWith(u"  [")) continue;
        const qsizetype a = out[i].indexOf(u"] "), b = out[i - 1].indexOf(u"] ");
        if (out[i].mid(a) != out[i - 1].mid(b)) continue;
        out[i - 1] = out[i - 1].left(b) + out[i].mid(3, a - 3) + out[i - 1].mid(b);
        out.removeAt(i);
    }
    return out;
}

using Build = std::function<void(Editor &)>;
Q_DECLARE_METATYPE(Build)

class tst_RtfRoundTrip : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void roundTrip_data();
    void roundTrip();
};

static void run(Editor &e, const QString &text, const std::function<void()> &format = {})
{
    const int start = e.textLength();
    e.setSelStart(start);
    e.setSelText(text);
    e.select(start, e.textLength() - start);
    if (format) format();
    e.setSelStart(e.textLength());
}

void tst_RtfRoundTrip::roundTrip_data()
{
    QTest::addColumn<Build>("build");
    QTest::newRow("empty document") << Build([](Editor &) {});
    QTest::newRow("every character attribute") << Build([](Editor &e) {
        run(e, u"書体:ゴナB/級数:13Q"_s, [&] { e.setSelColor(rgb(255, 0, 0)); e.setSelFontSize(11); });
        run(e, u"太字"_s, [&] { e.setSelStyle(FontStyle::Bold); e.setSelFontName(u"ＭＳ 明朝"_s); });
        run(e, u"斜体と下線"_s, [&] { e.setSelStyle(FontStyle::Italic | FontStyle::Underline); e.setSelFontSize(20); });
        run(e, u"自動の色"_s, [&] { e.setSelColor(clWindowText); e.setSelFontName(u"ＭＳ Ｐゴシック"_s); });
        run(e, u"背景"_s, [&] {
            QTextCharFormat f;
            f.setBackground(QColor(0, 255, 255));
            e.textCursor().mergeCharFormat(f);
            e.setSelColor(rgb(0, 0, 255));
        });
        run(e, u"Arial 9pt"_s, [&] { e.setSelFontName(u"Arial"_s); e.setSelFontSize(9); });
    });
    QTest::newRow("paragraph attributes") << Build([](Editor &e) {
        run(e, u"中央\r\n右\r\n字下げ\r\nぶら下げ\r\n"_s);
        struct P { ParaAlignment a; int first, left, right; };
        const P ps[] = {{ParaAlignment::Center, 0, 0, 0}, {ParaAlignment::Right, 0, 0, 36},
                        {ParaAlignment::Left, 24, 12, 0}, {ParaAlignment::Left, 30, -18, 6}};
        for (int i = 0; i < 4; ++i) {
            e.setSelStart(e.lineIndex(i));
            e.setParaAlignment(ps[i].a);
            e.setParaFirstIndent(ps[i].first);
            e.setParaLeftIndent(ps[i].left);
            e.setParaRightIndent(ps[i].right);
        }
    });
    QTest::newRow("empty paragraphs first, between and last") << Build([](Editor &e) {
        run(e, u"\r\n一\r\n\r\n\r\n二\r\n"_s);
    });
    QTest::newRow("characters that need escapes or lie outside code page 932") << Build([](Editor &e) {
        run(e, u"{braces} back\\slash\ttab ①⑳ ｶﾀｶﾅ 髙 𠮷 é 😀 ～ \\par"_s);
    });
    QTest::newRow("a long paragraph") << Build([](Editor &e) {
        QString s;
        for (int i = 0; i < 300; ++i) s += u"長い段落%1。"_s.arg(i);
        run(e, s, [&] { e.setSelStyle(FontStyle::Bold); });
    });
}

void tst_RtfRoundTrip::roundTrip()
{
    QFETCH(Build, build);
    Editor e;
    build(e);
    const QByteArray rtf = rtf::write(e.document());
    QTextDocument back;
    back.setDefaultFont(e.document()->defaultFont());
    rtf::read(rtf, &back);
    QCOMPARE(describe(back), describe(*e.document()));
    // What was read writes the same file again.
    QCOMPARE(rtf::write(&back), rtf);
}

QTEST_MAIN(tst_RtfRoundTrip)
#include "tst_rtfroundtrip.moc"
