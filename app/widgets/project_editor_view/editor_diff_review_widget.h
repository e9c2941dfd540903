#pragma once
// The editor's review of the assistant's change to one file: the whole file as
// a diff of the text before the assistant's edits against the current text,
// long unchanged runs folded, with accepting or rejecting per hunk, per file
// and for every file. It recomputes 250 ms after a watched value changes
// (dropping late background results), holds its actions back while the turn
// streams and the text changed less than 5 s ago, and closes itself when
// nothing is left to review.

#include "infra/async/generation.h"
#include "infra/async/lifetime_guard.h"
#include "kernels/diff/diff_hunk_surgery_helper.h"
#include "kernels/diff/text_diff_result.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <memory>
#include <optional>

class AppTimer;
class EditorDiffReviewSession;
struct EditorDiffReviewDisplayPair;
class QScrollArea;
class QVBoxLayout;

class EditorDiffReviewWidget : public QWidget {
    Q_OBJECT
public:
    // The session is the screen's; it outlives the widget.
    EditorDiffReviewWidget(const QString& path, EditorDiffReviewSession& session, QWidget* parent = nullptr);
    ~EditorDiffReviewWidget() override;

    const QString& path() const { return m_path; }
    const TextDiffResult& diff() const { return m_diff; }
    const QList<DiffHunk>& hunks() const { return m_hunks; }
    int currentHunk() const { return m_currentHunk; }
    bool isLive() const;
    // The region of a hunk in the body (for scrolling to it).
    QWidget* hunkRegion(int hunk) const { return m_hunkRegions.value(hunk); }

    // Checks the watched values; a change schedules a recompute.
    void refresh();

    void jumpToHunk(int step);
    void expandRun(int run);
    QCoro::Task<void> acceptHunk(int hunk);
    QCoro::Task<void> rejectHunk(int hunk);
    QCoro::Task<void> acceptFile();
    QCoro::Task<void> acceptAll();
    QCoro::Task<void> rejectFile();
    QCoro::Task<void> rejectAll();
    void closeReview();

private:
    struct Resolved {
        QString baseline;
        QString current;
        TextDiffResult diff;
    };

    void recompute();
    void scheduleRecompute();
    Resolved resolve(const QString& baseline, const QString& newText) const;
    // The display pair wins over the workbench's pair unless it is void.
    Resolved preferPair(Resolved own, const EditorDiffReviewDisplayPair& pair, TextDiffResult pairDiff) const;
    QCoro::Task<void> resolveInBackground(quint64 generation, QString baseline, QString newText, QString current);
    void apply(const Resolved& resolved, const QString& current);
    QString currentContent() const;
    QString contentOf(const QString& path) const;
    QCoro::Task<void> rejectPath(QString path);
    void rebuild();
    QWidget* buildHeader();
    QWidget* buildBody();
    void start(QCoro::Task<void> task);

    QString m_path;
    EditorDiffReviewSession& m_session;
    std::unique_ptr<AppTimer> m_recomputeTimer;
    std::unique_ptr<AppTimer> m_liveTimer;
    QSet<int> m_expandedRuns;
    qint64 m_lastChangeAtMs;
    std::optional<size_t> m_lastPairHash;
    std::optional<size_t> m_lastBuildSignature;
    int m_currentHunk = -1;
    Generation m_generation;
    TextDiffResult m_diff;
    QList<DiffHunk> m_hunks;
    QHash<int, int> m_lineToHunk;
    QString m_baseline;
    QString m_current;
    bool m_shownLive = false;
    bool m_closing = false;

    QVBoxLayout* m_column = nullptr;
    QWidget* m_content = nullptr;
    QScrollArea* m_scroll = nullptr;
    QHash<int, QPointer<QWidget>> m_hunkRegions;
    LifetimeGuard m_lifetime;
};
