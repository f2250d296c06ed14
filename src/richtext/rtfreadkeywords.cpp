/*
 * Turns the name of an RTF control word into the entry that says how to treat it, and tells which
 * of those meanings open a destination. One table is built on first use from the explicit word
 * list and the two destination lists; a hash map and a 26-slot array are then derived from it, so
 * a new word is added in the lists alone. A lookup tries the array for single letters, then the
 * map, then the underline prefixes, and otherwise reports an unknown word. The tables do not
 * change once filled, and names are matched exactly, case included.
 */
#include "richtext/rtfreadkeywords.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <vector>

namespace tovi::rtf::reading {
namespace {

// Destinations whose content is not document text (or is text this model has no place for:
// headers, footers, footnotes, comments).
constexpr std::string_view kSkipped[] = {
    "aftncn", "aftnsep", "aftnsepc", "annotation", "atnauthor", "atndate", "atnicn", "atnid",
    "atnparent", "atnref", "atntime", "atrfend", "atrfstart", "background", "bkmkend",
    "bkmkstart", "blipuid", "colorschememapping", "comment", "datastore", "do", "docvar",
    "falt", "fchars", "filetbl", "fname", "fontemb", "fontfile", "footer", "footerf",
    "footerl", "footerr", "footnote", "ftncn", "ftnsep", "ftnsepc", "generator", "header",
    "headerf", "headerl", "headerr", "info", "latentstyles", "lchars", "listoverridetable",
    "listpicture", "listtable", "mmathPr", "nonesttables", "nonshppict", "objalias", "objclass",
    "objdata", "objname", "objsect", "objtime", "panose", "passwordhash", "pgdsctbl", "pgptbl",
    "picprop", "pn", "pnseclvl", "pntxta", "pntxtb", "private", "protusertbl", "revtbl",
    "rsidtbl", "rxe", "shp", "shpgrp", "shpinst", "shprslt", "stylesheet", "tc", "tcn",
    "template", "themedata", "txe", "userprops", "wgrffmtfilter", "xe", "xform", "xmlnstbl",
};

// Destinations whose content is read as document text.
constexpr std::string_view kKept[] = {
    "listtext", "nesttableprops", "pntext", "shppict",
};

// Gathers the words from three sources into one vector, which lookup() indexes. The entries hold
// views, not copies, of their names; this works because the names are string literals, which last
// as long as the program.
const std::vector<KwEntry> &keywords()
{
    // Being a function-local static, the table is filled by the lambda on the first call only;
    // later calls return the same vector.
    static const std::vector<KwEntry> table = [] {
        // Several spellings may share one meaning: \li and \lin both give Kw::Li, \cb and \chcbpat
        // both give Kw::Cb. The third value is the character for Kw::Char, so \emdash carries
        // 0x2014; where it is left out, ch is 0.
        std::vector<KwEntry> t = {
            {"ansi", Kw::Ansi}, {"mac", Kw::Mac}, {"pc", Kw::Pc}, {"pca", Kw::Pca},
            {"ansicpg", Kw::Ansicpg}, {"deff", Kw::Deff}, {"uc", Kw::Uc}, {"u", Kw::U},
            {"upr", Kw::Upr}, {"ud", Kw::Ud},
            {"fonttbl", Kw::Fonttbl}, {"colortbl", Kw::Colortbl}, {"pict", Kw::Pict},
            {"object", Kw::Object}, {"result", Kw::Result},
            {"f", Kw::F}, {"fcharset", Kw::Fcharset}, {"cpg", Kw::Cpg},
            {"red", Kw::Red}, {"green", Kw::Green}, {"blue", Kw::Blue},
            {"plain", Kw::Plain}, {"b", Kw::B}, {"i", Kw::I}, {"ul", Kw::Ul},
            {"loch", Kw::Loch}, {"hich", Kw::Hich}, {"dbch", Kw::Dbch}, {"ltrch", Kw::Ltrch},
            {"rtlch", Kw::Rtlch}, {"af", Kw::AF}, {"afs", Kw::AFs}, {"ab", Kw::AB}, {"ai", Kw::AI},
            {"aul", Kw::AUl}, {"aulnone", Kw::AUlNone},
            {"ulnone", Kw::UlNone}, {"strike", Kw::Strike}, {"striked", Kw::Strike},
            {"fs", Kw::Fs}, {"cf", Kw::Cf}, {"cb", Kw::Cb}, {"chcbpat", Kw::Cb},
            {"highlight", Kw::Highlight}, {"super", Kw::Super}, {"sub", Kw::Sub},
            {"nosupersub", Kw::NoSuperSub}, {"up", Kw::Up}, {"dn", Kw::Dn}, {"v", Kw::V},
            {"pard", Kw::Pard}, {"ql", Kw::Ql}, {"qr", Kw::Qr}, {"qc", Kw::Qc}, {"qj", Kw::Qj},
            {"qd", Kw::Qj}, {"fi", Kw::Fi}, {"li", Kw::Li}, {"lin", Kw::Li}, {"ri", Kw::Ri},
            {"rin", Kw::Ri}, {"sb", Kw::Sb}, {"sa", Kw::Sa}, {"intbl", Kw::Intbl},
            {"itap", Kw::Itap},
            {"par", Kw::Par}, {"line", Kw::Line}, {"softline", Kw::Line}, {"tab", Kw::Tab},
            {"page", Kw::Page}, {"pagebb", Kw::PageBB}, {"sect", Kw::Sect}, {"cell", Kw::Cell}, {"row", Kw::Row},
            {"nestcell", Kw::NestCell}, {"nestrow", Kw::NestRow}, {"chftn", Kw::Chftn},
            {"emdash", Kw::Char, 0x2014}, {"endash", Kw::Char, 0x2013},
            {"lquote", Kw::Char, 0x2018}, {"rquote", Kw::Char, 0x2019},
            {"ldblquote", Kw::Char, 0x201C}, {"rdblquote", Kw::Char, 0x201D},
            {"bullet", Kw::Char, 0x2022}, {"emspace", Kw::Char, 0x2003},
            {"enspace", Kw::Char, 0x2002}, {"qmspace", Kw::Char, 0x2005},
            {"zwj", Kw::Char, 0x200D}, {"zwnj", Kw::Char, 0x200C}, {"zwbo", Kw::Char, 0x200B},
            {"ltrmark", Kw::Char, 0}, {"rtlmark", Kw::Char, 0},
            {"pngblip", Kw::PngBlip}, {"jpegblip", Kw::JpegBlip}, {"emfblip", Kw::OtherBlip},
            {"wmetafile", Kw::OtherBlip}, {"macpict", Kw::OtherBlip},
            {"pmmetafile", Kw::OtherBlip}, {"dibitmap", Kw::OtherBlip},
            {"wbitmap", Kw::OtherBlip}, {"picwgoal", Kw::PicWGoal}, {"pichgoal", Kw::PicHGoal},
            {"picscalex", Kw::PicScaleX}, {"picscaley", Kw::PicScaleY},
            {"sl", Kw::Sl}, {"slmult", Kw::SlMult}, {"charscalex", Kw::CharScaleX},
            {"expnd", Kw::Expnd}, {"expndtw", Kw::ExpndTw}, {"caps", Kw::Caps}, {"scaps", Kw::Scaps},
            {"trowd", Kw::Trowd}, {"cellx", Kw::Cellx}, {"clmgf", Kw::Clmgf}, {"clmrg", Kw::Clmrg},
            {"clvmgf", Kw::Clvmgf}, {"clvmrg", Kw::Clvmrg},
            {"picw", Kw::PicW}, {"pich", Kw::PicH}, {"picbmp", Kw::PicWord}, {"picbpp", Kw::PicWord},
            {"wbmbitspixel", Kw::PicWord}, {"wbmplanes", Kw::PicWord}, {"wbmwidthbytes", Kw::PicWord},
            {"field", Kw::Field}, {"fldinst", Kw::FldInst}, {"fldrslt", Kw::FldRslt},
            {"toviformfeed", Kw::FormFeedMark}, {"tovimonoruby", Kw::MonoRubyMark},
            {"horzvert", Kw::HorzVert}, {"accnone", Kw::AccNone}, {"accdot", Kw::AccDot},
            {"acccomma", Kw::AccComma}, {"acccircle", Kw::AccCircle}, {"accunderdot", Kw::AccUnderDot},
            {"fnil", Kw::FontClass}, {"froman", Kw::FontClass}, {"fswiss", Kw::FontClass},
            {"fmodern", Kw::FontClass}, {"fscript", Kw::FontClass}, {"fdecor", Kw::FontClass},
            {"ftech", Kw::FontClass}, {"fbidi", Kw::FontClass},
        };
        // All skipped destinations share one Kw, so only the entry's name still tells \footnote
        // from \header.
        for (auto name : kSkipped) t.push_back({name, Kw::SkipDest});
        for (auto name : kKept) t.push_back({name, Kw::KeepDest});
        return t;
    }();
    return table;
}

} // namespace

// Words in a hash table: a body of Japanese text is mostly \u and \'xx, and each word's
// lookup would otherwise be a dozen string comparisons.
KwEntry lookup(QByteArrayView name)
{
    // Built before oneLetter below, whose initializer searches it.
    static const std::unordered_map<std::string_view, KwEntry> byName = [] {
        std::unordered_map<std::string_view, KwEntry> m;
        // Room for twice the entries, so that filling the map need not rehash it.
        m.reserve(keywords().size() * 2);
        // emplace() leaves an existing key alone: if a name were listed twice, the earlier entry
        // would win, and the explicit words come before the two destination lists.
        for (const KwEntry &e : keywords()) m.emplace(e.name, e);
        return m;
    }();
    // One-letter words (\u above all, then \f, \b, \i) straight from a table of their own.
    static const std::array<KwEntry, 26> oneLetter = [] {
        // KwEntry gives kw no default value, so the loop has to write all 26 slots, including
        // those of letters without a meaning.
        std::array<KwEntry, 26> a;
        for (char c = 'a'; c <= 'z'; ++c) {
            // The one-character view must point at storage holding that letter; for 'c' it is the
            // literal's third character.
            const auto it = byName.find(std::string_view(&"abcdefghijklmnopqrstuvwxyz"[c - 'a'], 1));
            a[size_t(c - 'a')] = it != byName.end() ? it->second : KwEntry{{}, Kw::None};
        }
        return a;
    }();
    // A view of the caller's bytes, not a copy. Where it is returned as the entry's name, that
    // name is valid only as long as those bytes are.
    const std::string_view key(name.data(), size_t(name.size()));
    // The range test keeps the index within 0 to 25: "u" reads slot 20. A single character outside
    // a to z goes on to the map.
    if (key.size() == 1 && key[0] >= 'a' && key[0] <= 'z') {
        KwEntry e = oneLetter[size_t(key[0] - 'a')];
        // Slots of unknown letters have an empty name, so the name is set here: "x" comes back as
        // {"x", Kw::None}.
        e.name = key;
        return e;
    }
    if (const auto it = byName.find(key); it != byName.end()) return it->second;
    // Every underline style (\uld, \uldb, \ulw, \ulwave, ...) shows as an underline; \ulc is
    // the underline's colour.
    if (key.size() > 2 && key.starts_with("ul") && key != "ulc") return {key, Kw::Ul};
    // The same rule for the associated underline: \auldb gives Kw::AUl, while \aulc falls through
    // to Kw::None.
    if (key.size() > 3 && key.starts_with("aul") && key != "aulc") return {key, Kw::AUl};
    // An unknown word is not an error; it keeps its name, so the caller can still see what was
    // read. An empty name ends here too.
    return {key, Kw::None};
}

// Works on the meaning, not the name, so each word in the skipped and kept lists is covered by the
// SkipDest and KeepDest cases.
bool isDestination(Kw kw)
{
    switch (kw) {
    case Kw::Upr: case Kw::Ud: case Kw::SkipDest: case Kw::KeepDest: case Kw::Fonttbl:
    case Kw::Colortbl: case Kw::Pict: case Kw::Object: case Kw::Result:
    case Kw::Field: case Kw::FldInst: case Kw::FldRslt: case Kw::FormFeedMark: case Kw::MonoRubyMark:
        return true;
    // A Kw added for a new destination must also be listed above: the default case answers false
    // for it, and keeps the compiler from warning that it is unhandled.
    default:
        return false;
    }
}

} // namespace tovi::rtf::reading
