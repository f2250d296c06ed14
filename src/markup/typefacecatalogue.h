#pragma once

#include <QString>
#include <QStringView>
#include <functional>

class QMenu;
class QWidget;

namespace tovi {

// The typeface catalogue as a menu of groups and entries, in menu order: choosing an entry
// hands its catalogue name to choose. Groups only open; the tree is built in and fixed.
QMenu *buildTypefaceCatalogue(QWidget *parent, const std::function<void(const QString &)> &choose);

// True when name is the name of an entry of the catalogue, as the entry puts it into the field.
bool isCatalogueTypeface(QStringView name);

} // namespace tovi
