#pragma once
// Where the JSON object that starts at a "{" of a text ends, for every "{" at
// once. The walk from one "{" counts braces outside strings (a backslash
// escapes the next character inside a string, an unescaped quote ends it); the
// "}" that brings the depth back to zero ends the object.
//
// Walking from each "{" separately costs O(n) per brace, O(n²) for a text full
// of unclosed braces. The walk's future depends only on the position and on
// whether it is outside a string, inside one, or just behind a backslash in
// one, so one pass from the end computes, for each position and each of those
// three states, where the depth first drops below its level there.

#include <QList>
#include <QString>

class AiBalancedJsonScan {
public:
    // The text must outlive the scan.
    explicit AiBalancedJsonScan(QStringView text);

    // The index just behind the "}" that closes the object whose "{" is at
    // `openBrace`; -1 when the text ends first or `openBrace` holds no "{".
    qsizetype objectEnd(qsizetype openBrace) const;

private:
    QStringView m_text;
    // For a walk outside a string at position k with depth d: the index just
    // behind the "}" that takes the depth to d - 1, or -1.
    QList<qsizetype> m_closeFromOutside;
};
