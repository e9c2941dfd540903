#pragma once
// A CSS syntax check: a tokenizer after the CSS syntax rules (strings, urls,
// comments, escapes, numbers, identifiers) and a structure pass over its
// tokens (rule lists, at-rules, declaration blocks with nested rules,
// balanced brackets). It reports what a browser would drop or misread: an
// unclosed string, comment, url or block, a stray "}", a declaration without
// ":" or without a value, a selector without its block.
//
// Cost: linear in the text; the structure pass nests at most 128 blocks deep
// (deeper text ends the check with one error) and stops after
// sourceSyntaxMessageLimit findings.

#include "kernels/source_scan/source_syntax_message.h"

#include <QList>
#include <QStringView>

namespace CssSyntaxChecker {
inline constexpr int maxBlockDepth = 128;

// Findings in text order.
QList<SourceSyntaxMessage> check(QStringView text);
} // namespace CssSyntaxChecker
