/*
 * Walks the line once, collecting the current word and pushing it at white space or at the end of
 * the line. Quoted and bare pieces that touch join into one word, so a'b c'd gives the single word
 * "ab cd". An open quote or a trailing backslash discards the words found so far.
 */
#include "services/git/command_line_words.h"

namespace CommandLineWords {

std::optional<QStringList> split(const QString& line)
{
    QStringList words;
    QString word;
    bool inWord = false;
    const qsizetype size = line.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = line.at(i);
        if (c.isSpace()) {
            if (inWord)
                words << std::exchange(word, QString());
            inWord = false;
            continue;
        }
        // Set before the quote is looked at, so '' counts as a word although it adds no text.
        inWord = true;
        if (c == QLatin1Char('\'')) {
            const qsizetype end = line.indexOf(QLatin1Char('\''), i + 1);
            if (end < 0)
                return std::nullopt;
            word += line.mid(i + 1, end - i - 1);
            i = end;
        } else if (c == QLatin1Char('"')) {
            qsizetype j = i + 1;
            for (; j < size && line.at(j) != QLatin1Char('"'); ++j) {
                // Before any other character the backslash stays in the word as typed.
                if (line.at(j) == QLatin1Char('\\') && j + 1 < size &&
                    (line.at(j + 1) == QLatin1Char('"') || line.at(j + 1) == QLatin1Char('\\')))
                    ++j;
                word += line.at(j);
            }
            if (j >= size)
                return std::nullopt;
            i = j;
        } else if (c == QLatin1Char('\\')) {
            if (i + 1 >= size)
                return std::nullopt;
            word += line.at(++i);
        } else {
            word += c;
        }
    }
    if (inWord)
        words << word;
    return words;
}

} // namespace CommandLineWords
