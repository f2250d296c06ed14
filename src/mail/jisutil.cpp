/*
 * Packs byte pairs into 16-bit codes, turns Shift_JIS codes into JIS ones by 8-bit wrapping
 * arithmetic, and unpacks codes into bytes again.
 */
#include "jisutil.h"

namespace tovi::JISUtil {

quint16 MakeCharCode(unsigned char first, unsigned char second)
{
    return quint16(first << 8 | second);
}

quint16 SjisToJis(quint16 code)
{
    quint8 h = quint8(code >> 8);
    quint8 l = quint8(code);
    // 0x8140 gives 0x02 and 0x00, and 0x21A1 masks to 0x2121.
    h = quint8(2 * h);
    l = quint8(l - 0x1F);
    if (l < 0x80) l = quint8(l + 0xDE + (l < 0x61 ? 1 : 0));
    const quint16 v = quint16((h << 8) + l + 0x1FA1);
    return v & 0x7F7F;
}

QByteArray CodeToBytes(quint16 code)
{
    QByteArray bytes(2, Qt::Uninitialized);
    bytes[0] = char(code >> 8);
    bytes[1] = char(code & 0xFF);
    return bytes;
}

} // namespace tovi::JISUtil
