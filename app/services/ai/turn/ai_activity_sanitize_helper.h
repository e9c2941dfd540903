#pragma once
// Cleans prose of an assistant reply before it is shown or copied: work blocks
// and code fences, raw code, loose work-log lines, file-diff JSON, design-canvas
// notes, meta sentences, protected paths and echoed block-format instructions.

#include <QString>

class AiActivitySanitizeHelper {
public:
    static QString sanitizeVisibleSummary(const QString& text);
    // The same, with Mermaid diagram fences kept byte for byte.
    static QString sanitizeVisibleSummaryPreservingMermaid(const QString& text);

    // The steps, in the order the clean-up runs them.
    static QString sanitizeVisibleSummaryCore(const QString& text);
    static QString stripRawCodeRegions(const QString& text);
    static QString stripLooseActivityLines(const QString& text);
    static QString stripFileDiffJsonBlobs(const QString& text);
    static QString stripDesignMarkdown(const QString& text);
    static QString stripMetaLines(const QString& text);
    static QString stripPromptEcho(const QString& text);

    // Larger objects are kept: a card payload is never this long.
    static constexpr int maxFileDiffBlobLength = 24576;
    // Runs of raw code lines this long or longer are removed.
    static constexpr int minRawCodeRegionLines = 4;
};
