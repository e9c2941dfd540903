#pragma once
// A Dart syntax scan without a grammar: comments (nested block comments),
// strings (single, double, triple-quoted, raw, with ${...} interpolation that
// nests code again) and the balance of (), [] and {}. It reports unterminated
// strings and comments, closers that do not match their opener, and openers
// never closed. It never resolves names or types.
//
// Cost: one pass over the text with a stack of open brackets and strings;
// stops after sourceSyntaxMessageLimit findings.

#include "kernels/source_scan/source_syntax_message.h"

#include <QList>
#include <QStringView>

namespace DartBracketScanner {
// Findings in text order.
QList<SourceSyntaxMessage> scan(QStringView text);
} // namespace DartBracketScanner
