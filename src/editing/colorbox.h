#pragma once

#include "base/color.h"
#include "base/namedcombobox.h"

#include <span>

namespace tovi {

// One entry of a colour box: its name (not shown) and its colour value.
struct ColorEntry {
    const char16_t *name;
    TColor value;
};

// The sixteen basic colours and the 130 extended ones, in list order; the box puts "標準"
// with its DefaultColor before them.
std::span<const ColorEntry> basicColors();
std::span<const ColorEntry> extendedColors();

// A colour picker box: 147 entries ("標準" carrying DefaultColor, the basic colours, the
// extended colours), drawn as swatches without names, 15 rows dropped down. The entries stay
// a list that accessibility tools can read and pick from (each item's text is its name); a
// screen reader names the box by its accessible name and reads the chosen colour's name as
// its value.
// OnChange is raised when the user picks an entry, never by setSelected.
class ColorBox : public NamedComboBox {
    Q_OBJECT
public:
    explicit ColorBox(QWidget *parent = nullptr);

    TColor DefaultColor() const;
    void setDefaultColor(TColor color); // the value of the "標準" entry

    // The chosen entry's value; clNone when no entry is chosen.
    TColor Selected() const;
    // Chooses the first entry in list order with that value; no entry for clNone or when none
    // matches.
    void setSelected(TColor color);

Q_SIGNALS:
    void OnChange();

protected:
    // The closed box shows the chosen entry's swatch, not its name.
    void paintEvent(QPaintEvent *event) override;
};

} // namespace tovi
