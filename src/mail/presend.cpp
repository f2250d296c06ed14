#include "presend.h"

#include "base/cp932.h"
#include "headerencoding.h"
#include "smtpclient.h"

#include <algorithm>
#include <iterator>
#include <vector>

using namespace Qt::StringLiterals;

namespace tovi::mail {
namespace {

constexpr int kMaxListedLines = 20;

// Characters that code page 932 holds only as the bytes of a look-alike whose JIS X 0208
// reading is the character itself (the wave dash, the minus sign as other systems type
// them): an ISO-2022-JP reader that follows JIS shows them as they were typed.
constexpr char32_t kJisReadings[] = {U'¢', U'£', U'¬', U'—', U'‖', U'−', U'〜'};

// Asks the body encoder itself what each character becomes, so that the answer follows its
// moves (half-width katakana widened, IBM extensions to their copies, user-defined
// characters to 〓).
std::vector<bool> carriedTable()
{
    std::vector<bool> carried(0x10000, false);
    // Control characters are left out, an ESC or a NUL would break the stream; a line break
    // is one, and a tab goes as it is.
    for (char32_t c = 0x20; c < 0x7F; ++c)
        carried[c] = true;
    for (char32_t c : {U'\t', U'\r', U'\n'})
        carried[c] = true;
    const QByteArray getaMark = EncodeBodyLine(cp932::encodeChar(U'〓'));
    for (char32_t c = 0x80; c < 0x10000; ++c) {
        if (QChar::isSurrogate(c)) continue;
        bool fitted = false;
        const QByteArray bytes = cp932::fallbackBytes(c, &fitted);
        if (bytes.isEmpty()) continue;
        if (fitted &&
            std::find(std::begin(kJisReadings), std::end(kJisReadings), c) == std::end(kJisReadings))
            continue;
        // A carried character is one JIS code between ESC $ B and ESC ( B; a single byte
        // that is not half-width katakana would go out as it is, 8-bit.
        const QByteArray jis = EncodeBodyLine(bytes);
        if (jis.size() != 8 || !jis.startsWith("\x1b$B")) continue;
        if (jis == getaMark && c != U'〓') continue;
        // JIS X 0208 fills rows 1–8 and 16–84; row 13 is NEC's, rows 89–92 its copies of
        // the IBM extensions.
        const int row = quint8(jis[3]) - 0x20;
        carried[c] = (row >= 1 && row <= 8) || (row >= 16 && row <= 84);
    }
    return carried;
}

// A character as the question shows it: one without a visible form (a control character,
// U+FEFF, a no-break space) by its code, so that the row does not look empty.
QString shown(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return u"[U+%1]"_s.arg(uint(c), 4, 16, QChar(u'0')).toUpper();
    default: {
        const auto chars = QChar::fromUcs4(c); // QString::fromUcs4 would drop a U+FEFF
        return QStringView(chars).toString();
    }
    }
}

} // namespace

bool iso2022JpCarries(char32_t c)
{
    static const std::vector<bool> table = carriedTable();
    return c < 0x10000 && table[c];
}

QList<Unsendable> charactersIso2022JpCannotCarry(QStringView text, int line)
{
    QList<Unsendable> found;
    // Unpaired surrogates read as U+FFFD, which is not carried either.
    for (char32_t c : text.toUcs4())
        if (!iso2022JpCarries(c)) found.append({line, c});
    return found;
}

QList<Unsendable> charactersIso2022JpCannotCarry(const QStringList &lines)
{
    QList<Unsendable> found;
    for (qsizetype i = 0; i < lines.size(); ++i)
        found += charactersIso2022JpCannotCarry(lines[i], int(i + 1));
    return found;
}

QString describeUnsendable(const QList<Unsendable> &characters)
{
    if (characters.isEmpty()) return {};
    QString text = u"ISO-2022-JP で送れない文字があります:\n"_s;
    int rows = 0;
    qsizetype more = 0;
    for (qsizetype i = 0; i < characters.size();) {
        const int line = characters[i].line;
        qsizetype end = i;
        std::vector<char32_t> seen;
        for (; end < characters.size() && characters[end].line == line; ++end)
            if (std::find(seen.begin(), seen.end(), characters[end].character) == seen.end())
                seen.push_back(characters[end].character);
        if (rows < kMaxListedLines) {
            text += line == 0 ? u"  ヘッダー: "_s : u"  %1 行目: "_s.arg(line);
            for (char32_t c : seen)
                text += shown(c);
            text += u'\n';
            ++rows;
        } else {
            more += end - i;
        }
        i = end;
    }
    if (more > 0) text += u"  …ほか %1 文字\n"_s.arg(more);
    text += u"UTF-8 で送りますか？"_s;
    return text;
}

bool isAddress(const QString &entry)
{
    const QString address = SmtpClient::EnvelopeAddress(entry);
    for (QChar c : address)
        if (c.isSpace() || c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
    if (address.count(u'@') != 1) return false;
    const qsizetype at = address.indexOf(u'@');
    const QStringView domain = QStringView(address).sliced(at + 1);
    if (at == 0 || domain.isEmpty()) return false;
    if (domain.compare(u"localhost", Qt::CaseInsensitive) == 0) return true;
    return domain.contains(u'.') && !domain.startsWith(u'.') && !domain.endsWith(u'.');
}

} // namespace tovi::mail
