#pragma once

#include <QIcon>

namespace tovi {

// The glyph of a toolbar or format-bar button, painted from the button's object name; an
// empty icon for a name without one.
QIcon buttonIcon(const char *objectName);

} // namespace tovi
