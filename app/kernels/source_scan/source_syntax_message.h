#pragma once
// One finding of a syntax scanner: where (1-based line and column, counted in
// UTF-16 code units of the scanned text) and what.

#include <QList>
#include <QString>

enum class SourceSyntaxSeverity { error, warning, info };

struct SourceSyntaxMessage {
    SourceSyntaxSeverity severity = SourceSyntaxSeverity::error;
    int line = 1;
    int column = 1;
    QString message;

    bool operator==(const SourceSyntaxMessage&) const = default;
};

// Every scanner stops collecting after this many findings: a broken or
// hostile text yields a bounded list.
inline constexpr int sourceSyntaxMessageLimit = 100;
