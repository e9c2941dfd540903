#pragma once
// The line diff of the system. Every operation takes the new text (after the
// change) first and the old text second; an absent old text is the empty text.
// Texts are split into lines at "\n" only and lines compare as exact strings.
// The engine is pure: it reads nothing but its two texts and keeps no state.

#include "kernels/diff/text_diff_result.h"

#include <QCoro/QCoroFwd>
#include <QString>

// The message handed to a background worker.
struct TextDiffIsolateArgs {
    QString oldText;
    QString newText;
    int contextLines = 3;
    int maxLines = 0;
    bool changesOnly = false;
};

class TextDiffHelper {
public:
    // `contextLines` unchanged lines around each change (less than 0 counts as
    // 0); at most `maxLines` display lines when it is 1 or more; `changesOnly`
    // drops every context line and separator.
    static TextDiffResult compute(int contextLines, int maxLines, const QString& newText, const QString& oldText = {},
                           bool changesOnly = false);
    // The short preview of file-change cards: changed lines only, at most six.
    static TextDiffResult computePreview(const QString& newText, const QString& oldText = {});
    // Every changed line, without context.
    static TextDiffResult computeFull(const QString& newText, const QString& oldText = {});
    // The whole merged file as one hunk.
    static TextDiffResult computeFullEditor(const QString& newText, const QString& oldText = {});

    // `compute` with that context, no cap and context lines kept; runs on a
    // background worker when called on the UI thread with texts of together
    // diffOffloadThreshold characters or more, inline otherwise.
    static QCoro::Task<TextDiffResult> computeAsync(QString newText, QString oldText = {}, int contextLines = 3);
    static QCoro::Task<TextDiffResult> computeFullEditorAsync(QString newText, QString oldText = {});

    // The context of `computeFullEditor`: one more than the larger line count.
    static int fullEditorContextLines(const QString& newText, const QString& oldText);

private:
    TextDiffHelper() = delete;
};

// The background worker's entry: `compute` with the message's context lines,
// no cap, context lines kept.
TextDiffResult textDiffComputeOnIsolate(const TextDiffIsolateArgs& args);

// The application's offload threshold for background work, in characters. The
// same value as the base layer's background runner; kept here because this
// kernel cannot reach the base layer.
inline constexpr qsizetype diffOffloadThreshold = 24576;

// Whether work with this payload goes to a background worker: only from the
// application's main thread, and only from the threshold up.
bool diffRunsInBackground(qsizetype payload);
