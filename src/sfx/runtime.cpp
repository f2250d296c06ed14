// The program is built without exceptions and RTTI, which keeps the unwinder, the exception
// classes and their std::string code (some 40 KiB) out of a program that must stay small. These
// replace the library's operators and helpers that would throw: running out of memory is
// reported and ends the program; a failed check of the library is a fault and aborts.
#include "runtime.h"

#include <bits/functexcept.h> // the declarations replaced here, so that the signatures match
#include <cstdlib>
#include <new>

namespace {

[[noreturn]] void outOfMemory()
{
    sfx::stop(L"メモリが足りません。");
}

} // namespace

void *operator new(std::size_t size)
{
    void *block = std::malloc(size ? size : 1);
    if (!block) outOfMemory();
    return block;
}
void *operator new[](std::size_t size)
{
    return operator new(size);
}
void operator delete(void *block) noexcept
{
    std::free(block);
}
void operator delete[](void *block) noexcept
{
    std::free(block);
}
void operator delete(void *block, std::size_t) noexcept
{
    std::free(block);
}
void operator delete[](void *block, std::size_t) noexcept
{
    std::free(block);
}

namespace __gnu_cxx {
// The library's handler demangles the type name of an exception, which cannot occur here.
void __verbose_terminate_handler()
{
    std::abort();
}
} // namespace __gnu_cxx

namespace std {
void __glibcxx_assert_fail(const char *, int, const char *, const char *) noexcept
{
    std::abort();
}
void __throw_bad_alloc()
{
    outOfMemory();
}
void __throw_bad_array_new_length()
{
    outOfMemory();
}
void __throw_length_error(const char *)
{
    outOfMemory();
}
void __throw_logic_error(const char *)
{
    std::abort();
}
void __throw_out_of_range(const char *)
{
    std::abort();
}
void __throw_out_of_range_fmt(const char *, ...)
{
    std::abort();
}
void __throw_invalid_argument(const char *)
{
    std::abort();
}
void __throw_bad_function_call()
{
    std::abort();
}
} // namespace std
