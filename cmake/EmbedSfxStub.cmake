# cmake -DINPUT=<program> -DOUTPUT=<source> -P EmbedSfxStub.cmake
# Writes a C++ source that defines tovi::sfxStub() and tovi::sfxStubSize() over the bytes of
# INPUT.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
if(digits EQUAL 0)
    message(FATAL_ERROR "${INPUT} is empty")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
file(WRITE "${OUTPUT}.part"
"// Generated from the self-extractor program at build time.
#include \"archiving/sfxstub.h\"

namespace {
alignas(16) const unsigned char kStub[] = {
    ${bytes}
};
} // namespace

const unsigned char *tovi::sfxStub() { return kStub; }
std::size_t tovi::sfxStubSize() { return sizeof kStub; }
")
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
