#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

class QTextBlock;
class QTextDocument;

// 青空文庫 notation: plain text that carries ruby, 傍点, 縦中横 and page breaks as marks in the
// text. Writing and reading work on the annotations of annotations.h.
//
// Written forms:
// - ruby: ｜base《reading》; the ｜ is left out where the base is all kanji (with 々 〆 ヶ 〇 〻)
//   and the character before it is none, so that a reader finds the same base without it. A
//   mono ruby is written one ruby per character (漢《かん》｜字《じ》): the notation has no mono
//   form. Reading joins one-character rubies that follow each other directly into one mono
//   ruby, which shows the same.
// - 傍点: a note after the run, ［＃「run」に傍点］, that names the run's text; the reader takes
//   the nearest occurrence before the note, which is the run itself since the note follows it
//   at once. Where the run's text holds a character that would end the quote or the note, or
//   is long, the range form ［＃傍点］run［＃傍点終わり］. The kinds: Sesame 傍点 (the notation's
//   plain 傍点 is the black sesame), Dot 丸傍点, Circle 白丸傍点, UnderDot 左に傍点 (the left of
//   a vertical line is below a horizontal one). Read back: 傍点 and 白ゴマ傍点 as Sesame, 丸傍点
//   and 黒丸傍点 as Dot, 白丸傍点 as Circle, every 左に… as UnderDot; the other marks (三角,
//   二重丸, 蛇の目, ばつ) have no kind here and stay text.
// - 縦中横: ［＃縦中横］run［＃縦中横終わり］; ［＃「run」は縦中横］ is read too.
// - a paragraph that starts a page: a line ［＃改ページ］ before it.
// - the text's own 《 》 ｜ and the ［ of a ［＃…］ that would read as a note, where a reader
//   would take them as notation: ※［＃始め二重山括弧、1-1-52］, ※［＃終わり二重山括弧、1-1-53］,
//   ※［＃縦線、1-1-35］, ※［＃始め角括弧、1-1-46］. Other ［＃…］ notes stay text both ways.
namespace tovi {
class Manuscript;
}

namespace tovi::aozora {

struct WriteOptions {
    bool emphasis = true;
    bool upright = true;
    bool pageBreaks = true;
};

// The document in notation, paragraphs separated by "\r\n" (line breaks inside a paragraph
// too, as Manuscript::text gives them).
QString write(const QTextDocument *document, const WriteOptions &options = {});
// One paragraph's notation, its line breaks as the paragraph holds them; a page break before
// it is not part of it.
QString writeBlock(const QTextBlock &block, const WriteOptions &options = {});

// The plain text that the plain-text export and the mail carry: the text with each ruby in
// notation, so that no reading is lost; nothing else of the notation. A document without ruby
// gives its text as it is.
QString plainTextWithRubies(const QTextDocument *document);
// The same, one string per paragraph, line breaks inside one as the paragraph holds them.
QStringList plainParagraphsWithRubies(const QTextDocument *document);
int rubyCount(const QTextDocument *document);

// Replaces the document's content by the notation's text, read as described above. The
// document holds at most as many characters as the text.
void read(QStringView text, QTextDocument *document);

// Whether the text holds something that reads as notation: a ruby (a kanji or a ｜base before
// 《reading》) or a ［＃…］ note this reader knows.
bool holdsNotation(QStringView text);

// The bytes of a notation file: code page 932 when it holds every character, else UTF-8
// with a byte order mark (which the plain-text reader takes as UTF-8). *unicode tells which.
QByteArray encodeFile(const QString &text, bool *unicode = nullptr);
// Writes the document's notation to path through a temporary file; throws tovi::Error with
// the program's file texts.
void saveToFile(const QTextDocument *document, const QString &path, bool *unicode = nullptr);

// Whether the file at path is plain text (not rich text), so that it may hold notation.
bool isPlainTextFile(const QString &path);
// The manuscript's text, as a plain-text load left it, read again as notation: one load, no
// undo step, the modified flag clear.
void rereadAsNotation(Manuscript &manuscript);

} // namespace tovi::aozora
