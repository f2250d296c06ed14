#pragma once

class QWidget;

namespace tovi {

// Controls placed at fixed pixels were measured for the fonts of another system; the Japanese
// fonts here set some captions wider. For every label under page that names a field beside
// it (its buddy), a field that would cover the label's end starts two pixels after it instead,
// keeping its right edge.
void makeRoomForCaptions(QWidget *page);

} // namespace tovi
