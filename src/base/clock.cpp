/*
 * Answers with one process-wide override while it is set, else with the system clock; passing
 * nullopt returns to the system clock.
 */
#include "clock.h"

namespace tovi::clock {
namespace {
std::optional<QDateTime> &fixedTime()
{
    static std::optional<QDateTime> t;
    return t;
}
} // namespace

QDateTime now()
{
    return fixedTime() ? *fixedTime() : QDateTime::currentDateTime();
}

void setFixed(std::optional<QDateTime> time)
{
    fixedTime() = std::move(time);
}

} // namespace tovi::clock
