#pragma once

// The Windows self-extractor program, built from sfx/ with mingw-w64 and embedded at build
// time. A self-extracting archive is these bytes followed by an LZH archive; run on Windows,
// it extracts the archive (and "/S folder" extracts without asking).
#include <cstddef>

namespace tovi {

const unsigned char *sfxStub();
std::size_t sfxStubSize();

} // namespace tovi
