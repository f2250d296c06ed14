#pragma once

// The program is built without exceptions; what would have thrown ends here instead.
namespace sfx {

// Reports message the way the program reports its result and ends the process as failed.
[[noreturn]] void stop(const wchar_t *message);

} // namespace sfx
