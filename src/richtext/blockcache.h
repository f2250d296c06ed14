#pragma once

#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>
#include <optional>
#include <vector>

// Per-block caches kept across edits: the blocks one contentsChange touched, and the cached
// values marked unmeasured (-1) there while the others keep theirs.
namespace tovi {

// The old blocks [first, oldLast] became the new blocks [first, last]; the rest only moved.
struct ChangedBlocks {
    int first = 0;
    int last = 0;
    int oldLast = 0;
};

// Nothing when the change cannot be placed in a cache of oldCount blocks: start afresh.
inline std::optional<ChangedBlocks> changedBlocks(const QTextDocument *doc, int oldCount, int from, int added)
{
    const int newCount = doc->blockCount();
    const int docEnd = doc->characterCount() - 1;
    ChangedBlocks c;
    c.first = doc->findBlock(std::clamp(from, 0, docEnd)).blockNumber();
    c.last = doc->findBlock(std::clamp(from + added, 0, docEnd)).blockNumber();
    c.oldLast = c.last - (newCount - oldCount);
    if (c.first < 0 || c.last < c.first || c.oldLast < c.first || c.oldLast >= oldCount) return std::nullopt;
    return c;
}

// The cache's entries for the changed blocks replaced by unmeasured ones.
inline void markChanged(std::vector<int> &cache, const ChangedBlocks &c)
{
    const auto at = cache.begin() + c.first;
    const int oldSpan = c.oldLast - c.first + 1, newSpan = c.last - c.first + 1;
    if (oldSpan > newSpan) cache.erase(at, at + (oldSpan - newSpan));
    else if (newSpan > oldSpan) cache.insert(at, size_t(newSpan - oldSpan), -1);
    std::fill(cache.begin() + c.first, cache.begin() + c.last + 1, -1);
}

} // namespace tovi
