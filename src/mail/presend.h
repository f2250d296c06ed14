#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// The checks made before a mail goes out: characters that ISO-2022-JP cannot carry, and
// recipient entries that hold no address.
namespace tovi::mail {

struct Unsendable {
    int line; // 1-based line of the body; 0 for a header text
    char32_t character;

    friend bool operator==(const Unsendable &, const Unsendable &) = default;
};

// True when the ISO-2022-JP message carries the character: ASCII, half-width katakana (sent
// widened), and what code page 932 writes as a JIS X 0208 character, IBM extensions moved to
// their JIS X 0208 copies as the encoder moves them. Not carried: the NEC row 13 (①, ㈱, №),
// the NEC-selected and IBM extensions (髙, 﨑), user-defined characters, characters that code
// page 932 holds only as a look-alike (é as "e", ¥ as "\") or not at all (𠮷, emoji), and
// control characters other than tab and line breaks (ESC, NUL, DEL, U+0080–U+009F), which the
// encoder leaves out.
bool iso2022JpCarries(char32_t c);

// Every character of the lines that ISO-2022-JP cannot carry, one entry per occurrence, in
// order; line numbers count the entries from 1.
QList<Unsendable> charactersIso2022JpCannotCarry(const QStringList &lines);

// The same for one text (the subject, the sender's name, a recipient), every entry with the
// given line number; header texts use 0.
QList<Unsendable> charactersIso2022JpCannotCarry(QStringView text, int line);

// The question shown before sending: one row per line with its characters (each once), at
// most 20 rows, then how many more characters the other lines hold. Header texts (line 0)
// are shown as "ヘッダー", characters without a visible form by their code ("[U+001B]").
// Empty for an empty list.
QString describeUnsendable(const QList<Unsendable> &characters);

// True when the recipient entry's envelope address (as the client extracts it: inside <…>,
// else between the first two ':', else the whole entry) looks like local@domain: no blanks or
// control characters, one '@' with text on both sides, and a domain that is "localhost" or
// holds a dot between two parts.
bool isAddress(const QString &entry);

} // namespace tovi::mail
