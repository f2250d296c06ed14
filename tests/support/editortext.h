#pragma once

// Small helpers for tests that drive a real Editor. Header-only, so that tests which do not
// use the editor need not link it.

#include "base/color.h"
#include "richtext/editor.h"

namespace tovi::testing {

// Returned by colourOf when the range holds more than one colour.
inline constexpr TColor kMixed = 0xFFFFFFFF;

inline void setText(Editor &e, const QString &text)
{
    e.clearAll();
    e.setSelText(text);
}

// One colour for every character of the byte range, or kMixed.
inline TColor colourOf(Editor &e, int start, int length)
{
    e.select(start, length);
    return e.selColorConsistent() ? e.selColor() : kMixed;
}

} // namespace tovi::testing
