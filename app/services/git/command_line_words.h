#pragma once
// Splits a typed command line into its words the way a user means them, with
// no shell involved: white space separates words, single quotes keep
// everything up to the next single quote, double quotes keep everything up to
// the next unescaped double quote (a backslash there escapes '"' and '\'), and
// outside quotes a backslash keeps the next character. Quotes themselves are
// not part of a word; "''" is an empty word.

#include <QString>
#include <QStringList>

#include <optional>

namespace CommandLineWords {
// None when a quote is left open or the line ends in a lone backslash.
std::optional<QStringList> split(const QString& line);
} // namespace CommandLineWords
