#pragma once

class QTextCursor;

namespace tovi::annotation {
struct Ruby;
enum class Emphasis;
}

namespace tovi {

// The annotation edits the 書式 commands make on a selection, each one edit block: the
// formats of every stretch of the selection are read first and written after, so a selection
// over several differently formatted stretches (an existing mono ruby, bold inside) changes
// each of them once.
namespace annotationedits {

void applyRuby(QTextCursor &selection, const annotation::Ruby &ruby);
void removeRuby(QTextCursor &selection);
void setUpright(QTextCursor &selection, bool upright);
void setEmphasis(QTextCursor &selection, annotation::Emphasis kind);

} // namespace annotationedits
} // namespace tovi
