/*
 * Fills a document with text and formats that follow from a running line number alone, with no
 * random source, so the benchmarks that call it with the same length measure identical content.
 */
#pragma once

// The manuscript the benchmarks work on: Japanese text with a change of font, size, weight,
// slant, underline or colour every line, and paragraphs of three lines in two alignments.
#include <QColor>
#include <QString>
#include <QTextCursor>
#include <QTextDocument>

using namespace Qt::StringLiterals;

inline void buildDocument(QTextDocument *doc, int characters)
{
    const QString pieces[] = {
        u"吾輩は猫である。名前はまだ無い。"_s, u"どこで生れたかとんと見当がつかぬ。"_s,
        u"何でも薄暗いじめじめした所でニャーニャー泣いていた事だけは記憶している。"_s,
        u"ABC abc 123 ｱｲｳｴｵ ①②③ "_s, u"写植指定 書体:ゴナB/級数:13Q/長体1/字送り:ベタ"_s,
    };
    const QString fonts[] = {u"ＭＳ ゴシック"_s, u"ＭＳ 明朝"_s, u"ＭＳ Ｐゴシック"_s};
    const QColor colours[] = {QColor(255, 0, 0), QColor(0, 0, 255), QColor()};
    QTextCursor c(doc);
    // One edit block around the whole loop lets the document announce a single change at the end
    // instead of one for each insertion.
    c.beginEditBlock();
    int written = 0, line = 0;
    while (written < characters) {
        QTextCharFormat f;
        // The cycles of 3, 4, 5, 6 and 7 lines bring the same combination back after 420 lines.
        f.setFontFamilies({fonts[line % 3]});
        f.setFontPointSize(9 + line % 4 * 2);
        f.setFontWeight(line % 5 == 0 ? QFont::Bold : QFont::Normal);
        f.setFontItalic(line % 7 == 0);
        f.setFontUnderline(line % 6 == 0);
        if (colours[line % 3].isValid()) f.setForeground(colours[line % 3]);
        QString text;
        for (int i = 0; i < 3; ++i) text += pieces[(line + i) % 5];
        c.insertText(text, f);
        // The extra 1 counts the separator or paragraph break. Lines are added whole, so the total
        // can pass the requested length.
        written += int(text.size()) + 1;
        if (line % 3 == 2) {
            QTextBlockFormat b;
            b.setAlignment(line % 2 ? Qt::AlignLeft : Qt::AlignHCenter);
            b.setLeftMargin(line % 4 * 10);
            c.insertBlock(b);
        } else {
            c.insertText(QString(QChar::LineSeparator));
        }
        ++line;
    }
    c.endEditBlock();
}

