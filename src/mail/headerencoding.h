#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QStringView>

// Header lines in code page 932 made fit for mail transport: runs of Japanese text become
// ISO-2022-JP encoded words ("=?ISO-2022-JP?B?…?="), and nothing 8-bit is left behind.
namespace tovi::mail {

// Base64 with the standard alphabet and "=" padding, as one unbroken string.
QByteArray Base64Text(QByteArrayView bytes);

// One header line, code page 932 in, 7-bit out. Half-width katakana are written as their
// full-width forms (a following ﾞ or ﾟ joined to the kana), IBM extension characters as
// their duplicates elsewhere in the table, user-defined characters as "〓". Each run of
// double-byte characters, with the blanks between two runs, becomes encoded words of at most
// 75 characters, set off from the text around them by a space. A line longer than 76
// characters is folded with CR LF before a blank; no line exceeds 998 characters. Control
// characters are left out; a single byte without a JIS character (0xA0, 0xFD–0xFF) is "〓".
QByteArray EncodeHeaderLine(QByteArrayView line);

// One header line for a UTF-8 message, Unicode in, 7-bit out: the same tokens and folding
// as EncodeHeaderLine, each run of text outside ASCII as UTF-8 encoded words
// ("=?UTF-8?B?…?="), cut between characters. Every character is kept as it is (half-width
// katakana, U+FEFF too) but control characters, which are left out. ConvertMailHeader leaves
// the result unchanged unless it holds "charset=us-ascii".
QByteArray EncodeUtf8HeaderLine(QStringView line);

// Every line relabelled from "charset=us-ascii" to "charset=iso-2022-jp" (the first
// occurrence) and encoded by EncodeHeaderLine; each line keeps its place.
void ConvertMailHeader(QList<QByteArray> &lines);

// One body line, code page 932 in, ISO-2022-JP out: the characters moved and widened as for
// header lines, each stretch of double-byte characters opened with ESC $ B and the line
// back in ASCII (ESC ( B) before its end. Control characters are left out. Not folded.
QByteArray EncodeBodyLine(QByteArrayView line);

// The same, folded into lines of at most 998 octets (RFC 5322), as servers refuse or split
// longer ones: each line complete ISO-2022-JP on its own (opened and closed again), cut
// between characters, where a line may end if that keeps the line at least half full. A fold
// is a line break the recipient sees, so only lines that must be are folded.
QList<QByteArray> EncodeBodyLines(QByteArrayView line);

// The whole text as encoded words of at most 75 characters each, joined by a space; for a
// value where the text must stay one piece (a file name), unlike EncodeHeaderLine.
QByteArray EncodeWords(QByteArrayView text);

// The same for UTF-8 words.
QByteArray EncodeUtf8Words(QStringView text);

} // namespace tovi::mail
