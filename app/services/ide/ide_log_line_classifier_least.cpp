/*
 * Classifies a log line with three whole-word patterns, tried as error, warning, then success. It
 * defines the same class as the fuller classifier, so a program can link only one of the two.
 */
#include "services/ide/ide_log_line_classifier_least.h"

#include <QRegularExpression>

IdeLogLineKind IdeLogLineClassifier::classify(const QString& line)
{
    // The word boundaries make "failed" match but not "errors".
    static const QRegularExpression error(QStringLiteral("\\b(error|failed|failure|exception|fatal)\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression warning(QStringLiteral("\\b(warning|warn|deprecated)\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    // The tick stands outside the \b group because it is not a word character.
    static const QRegularExpression success(QStringLiteral("\\b(success|succeeded|built|done|ready)\\b|\u2713"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (error.match(line).hasMatch())
        return IdeLogLineKind::error;
    if (warning.match(line).hasMatch())
        return IdeLogLineKind::warning;
    if (success.match(line).hasMatch())
        return IdeLogLineKind::success;
    return IdeLogLineKind::normal;
}
