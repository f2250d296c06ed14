#pragma once

#include <QList>
#include <QString>
#include <QStringView>

namespace tovi::check {

// A piece of a typesetting instruction that the shop cannot read: where in the instruction
// text it is (UTF-16) and what to do.
struct InstructionFault {
    int offset = 0;
    int length = 0;
    QString message;
};

// The instructions in red text as the composer writes them ("書体:…/級数:…Q/…/字送り:…"
// [/行送り:…][/「[     ]は以下同じ」]), each from a "書体:" to the next or the end: the
// typeface must be a catalogue name, the size and the spacings entries of their lists.
QList<InstructionFault> checkInstructions(QStringView red);

// Where the first instruction begins in red text, or −1 when it holds none.
qsizetype instructionStart(QStringView red);

} // namespace tovi::check
