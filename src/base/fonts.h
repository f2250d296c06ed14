#pragma once

namespace tovi {

// Documents keep the Windows names of the Japanese fonts; these are rendered with the
// installed Japanese fonts (gothic with a sans face, mincho with a serif face).
void installJapaneseFontSubstitutes();

} // namespace tovi
