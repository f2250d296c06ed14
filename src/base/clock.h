#pragma once

#include <QDateTime>
#include <optional>

namespace tovi::clock {

// The current local time, or the time a test has set.
QDateTime now();
void setFixed(std::optional<QDateTime> time);

} // namespace tovi::clock
