// Fields in the RTF reader: the instruction of a \field group, kept as text on the characters
// of its result so that a save writes the field back, and the address of a hyperlink field;
// an EQ field that sets a ruby, which becomes the ruby of its base characters.
#include "richtext/annotations.h"
#include "richtext/rtfreading.h"

namespace tovi::rtf {
namespace reading {
namespace {

constexpr char16_t kField[] = u"フィールド";
// Fields nested deeper than this are read as their result text alone.
constexpr size_t kMaxFieldDepth = 32;
constexpr qsizetype kMaxInstruction = 1 << 16; // characters

} // namespace

void Reader::openField()
{
    flushBytes();
    if (m_openFields.size() >= kMaxFieldDepth) return;
    m_openFields.push_back({depth(), {}, -1, false, std::exchange(m_monoMark, -1)});
}

void Reader::closeField()
{
    OpenField f = std::move(m_openFields.back());
    m_openFields.pop_back();
    if (f.ruby) return;
    // A ruby field without a result: its base stands where the field does.
    if (f.result < 0 && readRuby(f)) return;
    const bool said = !f.instruction.trimmed().isEmpty();
    if (f.result < 0) {
        if (said) noteSkipped(QString::fromUtf16(kField));
        return;
    }
    FieldResult &r = m_fields[size_t(f.result)];
    // Without characters of its result there is nothing to hold the instruction.
    if (!r.used) r.kept = false;
    if (!r.kept && said) noteSkipped(QString::fromUtf16(kField));
}

void Reader::fieldText(QStringView s)
{
    if (m_openFields.empty()) return;
    QString &instruction = m_openFields.back().instruction;
    if (instruction.size() + s.size() > kMaxInstruction) {
        m_openFields.back().broken = true;
        return;
    }
    instruction.append(s);
}

bool Reader::readRuby(OpenField &f)
{
    if (f.broken || f.ruby) return false;
    std::optional<RubyField> field = parseRubyField(f.instruction);
    if (!field) return false;
    f.ruby = true;
    flushBytes();
    // The fields of one mono ruby follow each other, each marked with its character's place.
    const bool mono = f.monoIndex >= 0;
    int id = 0;
    if (f.monoIndex > 0 && !m_para.runs.empty()) {
        const Run &last = m_para.runs.back();
        if (last.ruby >= 0 && m_rubies[size_t(last.ruby)].mono) id = m_rubies[size_t(last.ruby)].id;
    }
    if (!id) id = annotation::newId();
    const QString base = std::move(field->base);
    m_rubies.push_back({std::move(*field), id, mono});
    m_rubyRun = int(m_rubies.size()) - 1;
    emitText(base);
    m_rubyRun = -1;
    return true;
}

QTextCharFormat Reader::withRuby(QTextCharFormat f, int ruby) const
{
    if (ruby < 0) return f;
    const ReadRuby &read = m_rubies[size_t(ruby)];
    int halfPoints = qRound(f.fontPointSize() * 2);
    if (halfPoints <= 0) halfPoints = m_defaultHalfPoints;
    annotation::Ruby r;
    r.mono = read.mono;
    r.align = read.field.align;
    const int size = read.field.halfPoints;
    r.size = size == defaultRubyHalfPoints(halfPoints) ? 0 : size;
    const int raise = read.field.raise;
    r.raise = raise == INT_MIN || raise == defaultRubyRaise(halfPoints) ? 0 : raise;
    // A ruby in the base's own font names none.
    // The plain string first: charFormat() sets it beside the family list, and it comes
    // without converting a list.
    QString family = f.stringProperty(QTextFormat::FontFamily);
    if (family.isEmpty()) family = f.fontFamilies().toStringList().value(0);
    if (family.isEmpty()) family = m_defaultFamily;
    if (read.field.font != family) r.font = read.field.font;
    annotation::setRuby(f, r, read.field.reading, read.id);
    return f;
}

QTextCharFormat Reader::withField(QTextCharFormat f, int field) const
{
    if (field < 0 || !m_fields[size_t(field)].kept) return f;
    const QString &instruction = m_fields[size_t(field)].instruction;
    f.setProperty(FieldInstruction, instruction);
    f.setProperty(FieldNumber, field + 1);
    if (const std::optional<QString> href = hyperlinkAddress(instruction)) {
        f.setAnchor(true);
        f.setAnchorHref(*href);
    }
    return f;
}

} // namespace reading

std::optional<QString> hyperlinkAddress(QStringView instruction)
{
    // Field code syntax: words and switches apart by spaces; in a "quoted" argument \\ and \"
    // stand for \ and ".
    struct Arg {
        QString text;
        bool isSwitch = false;
    };
    std::vector<Arg> args;
    for (qsizetype i = 0; i < instruction.size();) {
        if (instruction[i].isSpace()) {
            ++i;
            continue;
        }
        Arg arg;
        if (instruction[i] == u'"') {
            for (++i; i < instruction.size() && instruction[i] != u'"'; ++i) {
                if (instruction[i] == u'\\' && i + 1 < instruction.size() &&
                    (instruction[i + 1] == u'\\' || instruction[i + 1] == u'"'))
                    ++i;
                arg.text.append(instruction[i]);
            }
            ++i;
        } else {
            for (; i < instruction.size() && !instruction[i].isSpace() && instruction[i] != u'"'; ++i)
                arg.text.append(instruction[i]);
            arg.isSwitch = arg.text.startsWith(u'\\');
        }
        args.push_back(std::move(arg));
    }
    if (args.empty() || args[0].isSwitch || args[0].text.compare(u"HYPERLINK", Qt::CaseInsensitive) != 0)
        return std::nullopt;
    QString target, bookmark;
    for (size_t i = 1; i < args.size(); ++i) {
        if (!args[i].isSwitch) {
            if (target.isEmpty()) target = args[i].text;
            continue;
        }
        // \l names a bookmark; \o a tip and \t a frame, which take an argument too.
        const QString sw = args[i].text.toLower();
        if ((sw == u"\\l" || sw == u"\\o" || sw == u"\\t") && i + 1 < args.size() && !args[i + 1].isSwitch) {
            if (sw == u"\\l") bookmark = args[i + 1].text;
            ++i;
        }
    }
    if (target.isEmpty() && bookmark.isEmpty()) return std::nullopt;
    return bookmark.isEmpty() ? target : target + u'#' + bookmark;
}

} // namespace tovi::rtf
