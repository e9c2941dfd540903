#pragma once
// The state each line of a document leaves for the next (a comment or a
// string still open), worked out lazily from the top and kept across edits.
// An edit makes the states from its first line on unsure; reading forward
// again stops at the first line after the edit whose state comes out as it
// was, since from there on the text is unchanged and the kept states hold.

#include "services/scrivel/grammar/highlight_grammar.h"

#include <QString>
#include <QStringView>

#include <functional>
#include <map>
#include <vector>

class GrammarLineStates {
public:
    using LineReader = std::function<QString(int line)>;

    // Every state unsure: the next question reads from the top.
    void reset();
    // The state the line starts in (the one the line before leaves), reading
    // the unsure lines before it with the reader.
    GrammarLineState startState(int line, GrammarLanguage language, const LineReader& readLine);
    // An edit replaced the lines line..line+removedLines by line..line+addedLines.
    void applyEdit(int line, int removedLines, int addedLines);
    // The line now reads `text` (typed in place, not yet an edit of the
    // document): true when the state it leaves moved, so that the lines after
    // it read differently.
    bool noteLineText(int line, QStringView text, GrammarLanguage language);

    // The lines from the top whose states are sure (for tests).
    int sureLineCount() const { return m_sure; }

private:
    // Entries kept from before an edit, from m_sure on: each follows from the
    // one before it (its line, read from that state, leaves it) except at the
    // broken lines, whose text changed or whose line before was read anew.
    void breakAt(int from, int to); // lines from..to-1
    bool isBroken(int line) const;
    int nextBroken(int from) const; // the first broken line from `from` on, else the entry count
    void forgetBrokenBelow(int line);

    std::vector<GrammarLineState> m_end; // the state each line leaves
    int m_sure = 0;                      // lines 0..m_sure-1 are right
    std::map<int, int> m_broken;         // disjoint runs of broken lines, start -> end (exclusive)
};
