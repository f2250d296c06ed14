#pragma once

// The control words the RTF reader gives meaning to, and the destinations it knows by name.
// Private to src/richtext.

#include <QByteArrayView>
#include <string_view>

namespace tovi::rtf::reading {

enum class Kw : unsigned char {
    None,
    Ansi, Mac, Pc, Pca, Ansicpg, Deff, Uc, U, Upr, Ud,
    SkipDest, KeepDest, Fonttbl, Colortbl, Pict, Object, Result,
    F, Fcharset, Cpg, Red, Green, Blue,
    Plain, B, I, Ul, UlNone, Strike, Fs, Cf, Cb, Highlight, Super, Sub, NoSuperSub, Up, Dn, V,
    Pard, Ql, Qr, Qc, Qj, Fi, Li, Ri, Sb, Sa, Intbl, Itap,
    Par, Line, Tab, Page, PageBB, Sect, Cell, Row, NestCell, NestRow, Char, Chftn,
    PngBlip, JpegBlip, OtherBlip, PicWGoal, PicHGoal, PicScaleX, PicScaleY,
    // Line spacing, letter shapes and case; table geometry; picture words kept as they came.
    Sl, SlMult, CharScaleX, Expnd, ExpndTw, Caps, Scaps,
    Trowd, Cellx, Clmgf, Clmrg, Clvmgf, Clvmrg,
    PicW, PicH, PicWord,
    // Fields: the group, its instruction and its result; the mark of a form feed; a font
    // table entry's family class.
    Field, FldInst, FldRslt, FormFeedMark, FontClass,
    // Associated character properties and the kinds of text they belong to.
    Loch, Hich, Dbch, Ltrch, Rtlch, AF, AFs, AB, AI, AUl, AUlNone,
    // 縦中横, emphasis marks, and the mark of a mono ruby's field.
    HorzVert, AccNone, AccDot, AccComma, AccCircle, AccUnderDot, MonoRubyMark,
};

struct KwEntry {
    std::string_view name;
    Kw kw;
    char16_t ch = 0;
};

// The entry of a control word; Kw::None for a word the reader does not know.
KwEntry lookup(QByteArrayView name);
// True for the words that start a destination: a group whose content is not plain text.
bool isDestination(Kw kw);

} // namespace tovi::rtf::reading
