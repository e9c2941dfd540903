/*
 * Walks the text once with a stack of frames, one per open bracket, string or interpolation, and
 * lets the top frame decide whether the next characters are read as code or as string content. The
 * step functions return the offset to continue from and push or pop frames on the way, so strings
 * and "${...}" code nest without recursion. The bottom frame stands for the whole text and is
 * never popped. Frames left at the end become errors at their openers, which is why the findings
 * are sorted last.
 */
#include "kernels/source_scan/dart_bracket_scanner.h"

#include "kernels/source_scan/source_line_index.h"

#include <QString>

#include <algorithm>
#include <vector>

namespace {

struct Frame {
    enum Kind { code, string } kind = code;
    char16_t opener = 0; // code: '(', '[', '{', '$' (an interpolation "${"), 0 at the top
    char16_t quote = 0;  // string
    bool triple = false;
    bool raw = false;
    qsizetype start = 0;
};

// Both "{" and the interpolation's "$" fall to the default, so "}" closes either. Callers rule out
// opener 0 first.
char16_t closerOf(char16_t opener)
{
    switch (opener) {
    case u'(':
        return u')';
    case u'[':
        return u']';
    default:
        return u'}';
    }
}

bool isIdentifierChar(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'$';
}

class Scanner {
public:
    explicit Scanner(QStringView text) : m_text(text), m_lines(text) {}

    QList<SourceSyntaxMessage> run()
    {
        m_stack.push_back(Frame{});
        const qsizetype n = m_text.size();
        qsizetype i = 0;
        while (i < n && m_messages.size() < sourceSyntaxMessageLimit) {
            const Frame& top = m_stack.back();
            i = top.kind == Frame::string ? inString(i) : inCode(i);
        }
        for (auto it = m_stack.rbegin(); it != m_stack.rend(); ++it) {
            if (it->kind == Frame::string)
                report(it->start, QStringLiteral("Unterminated string literal."));
            else if (it->opener != 0)
                report(it->start, QStringLiteral("Expected to find '%1'.").arg(QChar(closerOf(it->opener))));
        }
        std::stable_sort(m_messages.begin(), m_messages.end(), [](const SourceSyntaxMessage& a, const SourceSyntaxMessage& b) {
            return a.line != b.line ? a.line < b.line : a.column < b.column;
        });
        return m_messages;
    }

private:
    // Yields 0 past the end, so a lookahead such as at(i + 2) needs no bounds check; i must not be
    // negative.
    char16_t at(qsizetype i) const { return i < m_text.size() ? m_text[i].unicode() : char16_t(0); }

    void report(qsizetype offset, const QString& message)
    {
        if (m_messages.size() >= sourceSyntaxMessageLimit)
            return;
        auto [line, column] = m_lines.at(offset);
        m_messages.append({SourceSyntaxSeverity::error, line, column, message});
    }

    qsizetype inString(qsizetype i)
    {
        // A copy, because the pushes and pops below would invalidate a reference into the stack.
        const Frame frame = m_stack.back();
        const char16_t c = at(i);
        // The character after the backslash is skipped too, so an escaped quote or "$" cannot end
        // the string or open an interpolation.
        if (!frame.raw && c == u'\\')
            return i + 2;
        if (frame.triple) {
            if (c == frame.quote && at(i + 1) == frame.quote && at(i + 2) == frame.quote) {
                m_stack.pop_back();
                return i + 3;
            }
        } else {
            if (c == frame.quote) {
                m_stack.pop_back();
                return i + 1;
            }
            if (c == u'\n') {
                // Popping the frame limits a missing quote to one finding: the following lines are
                // read as code, not as string content.
                report(frame.start, QStringLiteral("Unterminated string literal."));
                m_stack.pop_back();
                return i; // the line break belongs to the code again
            }
        }
        // The string's frame stays below the new one, so its content resumes after the matching
        // "}".
        if (!frame.raw && c == u'$' && at(i + 1) == u'{') {
            m_stack.push_back(Frame{Frame::code, u'$', 0, false, false, i});
            return i + 2;
        }
        return i + 1;
    }

    qsizetype inCode(qsizetype i)
    {
        const qsizetype n = m_text.size();
        const char16_t c = at(i);
        if (c == u'/' && at(i + 1) == u'/') {
            qsizetype end = m_text.indexOf(u'\n', i);
            return end < 0 ? n : end;
        }
        if (c == u'/' && at(i + 1) == u'*')
            return blockComment(i);
        if (c == u'\'' || c == u'"') {
            // An r is a prefix only when it does not end a longer identifier: r'a' is raw, bar'a'
            // is not.
            const bool raw = i > 0 && (at(i - 1) == u'r' || at(i - 1) == u'R') && (i < 2 || !isIdentifierChar(at(i - 2)));
            const bool triple = at(i + 1) == c && at(i + 2) == c;
            m_stack.push_back(Frame{Frame::string, 0, c, triple, raw, raw ? i - 1 : i});
            return i + (triple ? 3 : 1);
        }
        if (c == u'(' || c == u'[' || c == u'{') {
            m_stack.push_back(Frame{Frame::code, c, 0, false, false, i});
            return i + 1;
        }
        if (c == u')' || c == u']' || c == u'}') {
            closer(c, i);
            return i + 1;
        }
        return i + 1;
    }

    qsizetype blockComment(qsizetype i)
    {
        const qsizetype start = i;
        int depth = 0;
        const qsizetype n = m_text.size();
        while (i < n) {
            if (at(i) == u'/' && at(i + 1) == u'*') {
                ++depth;
                i += 2;
            } else if (at(i) == u'*' && at(i + 1) == u'/') {
                --depth;
                i += 2;
                if (depth == 0)
                    return i;
            } else {
                ++i;
            }
        }
        report(start, QStringLiteral("Unterminated multi-line comment."));
        return n;
    }

    void closer(char16_t c, qsizetype i)
    {
        const Frame& top = m_stack.back();
        if (top.opener != 0 && closerOf(top.opener) == c) {
            m_stack.pop_back();
            return;
        }
        // Here this is the bottom frame; it stays, so m_stack.back() remains valid.
        if (top.opener == 0) {
            report(i, QStringLiteral("Unexpected '%1'.").arg(QChar(c)));
            return;
        }
        // For "( [ )" the top frame expects "]"; the search below then finds "(" and drops both
        // frames, so no further error follows from this one. Without a match the stack stays as it
        // is and the closer is ignored.
        report(i, QStringLiteral("Expected to find '%1'.").arg(QChar(closerOf(top.opener))));
        // Recover at the nearest opener this closer matches, within the
        // current string's interpolation (or the whole code when outside one).
        for (size_t k = m_stack.size(); k-- > 1;) {
            const Frame& frame = m_stack[k];
            if (frame.kind == Frame::string)
                break;
            if (closerOf(frame.opener) == c) {
                m_stack.resize(k);
                return;
            }
            // Tested after the match, so "}" can still close the interpolation itself, while other
            // closers never unwind past it.
            if (frame.opener == u'$')
                break;
        }
    }

    QStringView m_text;
    SourceLineIndex m_lines;
    std::vector<Frame> m_stack;
    QList<SourceSyntaxMessage> m_messages;
};

} // namespace

QList<SourceSyntaxMessage> DartBracketScanner::scan(QStringView text)
{
    Scanner scanner(text);
    return scanner.run();
}
