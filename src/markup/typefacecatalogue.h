#pragma once

#include <QString>
#include <functional>

class QMenu;
class QWidget;

namespace tovi {

// The typeface catalogue as a menu of groups and entries, in menu order: choosing an entry
// hands its catalogue name to choose. Groups only open; the tree is built in and fixed.
QMenu *buildTypefaceCatalogue(QWidget *parent, const std::function<void(const QString &)> &choose);

} // namespace tovi
