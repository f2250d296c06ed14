#pragma once

#include <QTextBlock>
#include <QTextDocument>

namespace tovi {

// Blocks by number, cheaply when they are asked for in order.
class BlockWalker {
public:
    explicit BlockWalker(const QTextDocument *doc) : m_doc(doc) {}
    QTextBlock at(int number)
    {
        m_block = m_number >= 0 && number == m_number + 1 ? m_block.next() : m_doc->findBlockByNumber(number);
        m_number = number;
        return m_block;
    }

private:
    const QTextDocument *m_doc;
    QTextBlock m_block;
    int m_number = -1;
};

} // namespace tovi
