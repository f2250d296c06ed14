#pragma once

#include <QByteArray>
#include <QtGlobal>

// Character codes of code page 932 and of JIS X 0208 as 16-bit values: the first byte (lead
// byte, or row byte for JIS) in the high 8 bits, the second byte in the low 8 bits.
namespace tovi::JISUtil {

// first × 256 + second.
quint16 MakeCharCode(unsigned char first, unsigned char second);

// The JIS X 0208 code of a Shift_JIS code, computed without a table. Exact for every
// character of JIS X 0208; the vendor row of lead byte 0x87 lands on row 0x2D. Codes outside
// JIS X 0208 give whatever the arithmetic gives, so callers move those first.
quint16 SjisToJis(quint16 code);

// The two bytes of a code, high byte first.
QByteArray CodeToBytes(quint16 code);

} // namespace tovi::JISUtil
