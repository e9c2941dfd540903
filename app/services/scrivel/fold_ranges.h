#pragma once
// The foldable ranges of a document, by start line: where they come from
// (the language server's ranges, a per-line scan of brackets, indentation
// and tags in documents of up to 10 000 lines, one native pass over larger
// ones), how they follow lines that come and go, and how folding a range
// takes the folded ranges inside it along. The document owns the table; the
// render box asks it per line and publishes what is folded to the
// document's foldings.
//
// The table maps a start line to its range or to null: a null entry means
// "computed, no fold here"; a missing key "not computed yet".

#include "infra/async/generation.h"
#include "services/scrivel/fold_range.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AppTimer;
class ScrivelDocument;

class ScrivelFoldRanges : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 largeDocumentLines = 10000;
    static constexpr qint64 indentBlockSearchLines = 5000;
    static constexpr int computationDelayMs = 300;

    explicit ScrivelFoldRanges(ScrivelDocument& document);
    ~ScrivelFoldRanges() override;

    // Off, no line has a range and no pass runs.
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool enabled() const { return m_enabled; }
    // Where the scans read a line's text (the render box's line cache); unset,
    // the document.
    using LineText = std::function<QString(qint64 line)>;
    void setLineTextReader(LineText reader) { m_lineText = std::move(reader); }
    // The language server's ranges (the language session's); unset, none.
    using ServerRanges = std::function<const std::optional<FoldingMap>&()>;
    void setServerRangesReader(ServerRanges reader) { m_serverRanges = std::move(reader); }

    // The table as it stands, computed entries only.
    const FoldingMap& table() const { return m_table; }
    // The range starting at the line, computed on demand (in a large
    // document the native pass is asked for instead).
    FoldRangePtr rangeAt(qint64 line);
    // Offers a range (a range at the same start line is replaced).
    void add(FoldRangePtr range);
    // Starts the table anew from the document's foldings (a render box that
    // starts showing the document): no server answer seen, no pass running.
    void restart();

    // --- Following the text ---
    // The line's own range goes (its text decides it anew); true when that
    // range was folded.
    bool forgetLine(qint64 line);
    // Forgets the ranges from the line down (all from 0) and asks a new
    // native pass of a large document.
    void invalidate(qint64 fromLine = 0);
    // Lines came (delta > 0) or went at changeLine: the ranges below move,
    // a range around it stretches; the folded ones go to the document.
    void shiftLines(qint64 changeLine, qint64 delta);
    // The server ranges as they are now are the table's own shift, not a new
    // answer to adopt.
    void noteServerRangesShifted();
    enum class Adoption { unchanged, invalidated, adopted };
    // Takes a new answer of the server (kept folded where a range of about
    // the same place and length was), or forgets its ranges when it withdrew
    // them; adopted: the document's foldings were replaced.
    Adoption adoptServerRanges(bool serverRangesWereAdjusted);

    // --- Folding ---
    // Folds the range, unfolding and remembering the folded ranges inside
    // it; unfolds it, folding them again.
    void foldWithChildren(const FoldRangePtr& range);
    void unfoldWithChildren(const FoldRangePtr& range);
    // Hands the table's ranges to the document's foldings (only the folded
    // ones, or every computed range).
    void publishFoldings(bool foldedOnly);

    // --- The native pass over large documents ---
    bool isLargeDocument() const;
    void schedulePass();
    void runPass();
    bool passRunning() const { return m_passRunning; }
    void stopPass();

    // The tag a line ends by opening (`<div class="a">`), if any.
    static std::optional<QString> extractOpeningTagName(const QString& text);

    class Testing;

Q_SIGNALS:
    // A native pass added ranges.
    void passApplied();

private:
    QString lineText(qint64 line) const;
    FoldRangePtr computeRangeForLine(qint64 line);
    FoldRangePtr computeIndentRangeForLine(qint64 line, const QString& text);
    std::optional<qint64> findMatchingClosingTagLine(const QString& tag, qint64 line);
    bool structurallyEqual(const FoldingMap& other) const;
    const std::optional<FoldingMap>& serverRanges() const;

    ScrivelDocument& m_document;
    bool m_enabled = true;
    LineText m_lineText;
    ServerRanges m_serverRanges;
    FoldingMap m_table;
    // The server fold map last seen: its entries, compared by identity (a
    // new answer or a shift makes new range objects).
    std::optional<FoldingMap> m_lastServerRanges;
    // True until the newest native pass has answered: an older pass that ends
    // first leaves it set.
    bool m_passRunning = false;
    Generation m_passes;
    // The document version the last native pass was applied for (-1: none):
    // lookups of lines without a fold do not start the same pass again.
    qint64 m_nativeVersion = -1;
    std::unique_ptr<AppTimer> m_passTimer;
};

// Reaches the table's internals for the fold checks.
class ScrivelFoldRanges::Testing {
public:
    explicit Testing(ScrivelFoldRanges& folds) : m_folds(folds) {}

    FoldingMap& table() { return m_folds.m_table; }

private:
    ScrivelFoldRanges& m_folds;
};
