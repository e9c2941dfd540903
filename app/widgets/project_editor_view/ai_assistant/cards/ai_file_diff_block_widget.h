#pragma once
// The card of one file the coding agent created or changed, in the work log:
// a header naming the file with its added and removed line counts ("New file"
// for a new file without counts, a spinner while the edit streams, a chevron
// that unfolds the card), over a short preview of the changed lines that
// unfolds into the whole diff (at most 360 px, scrolling inside the card). A
// media file shows a 180 px preview instead.
//
// A click on the header opens the file (AiFileDiffOpenFlow). A card stored
// incomplete (no preview, counts only, or a whole-file dump for a missing
// baseline) completes itself in the background from the file on disk, the
// IDE's baselines and the file's committed text; a completion that gains
// nothing is retried after 400, 800 and 1200 ms. Every completion raises a
// generation; a result is applied only while its generation is the newest and
// the card still stands.

#include "infra/async/generation.h"
#include "kernels/diff/text_diff_result.h"
#include "model/ai/ai_activity_item.h"
#include "services/ide/code_editor_theme_palette.h"
#include "widgets/project_editor_view/ai_assistant/cards/ai_file_diff_cards.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

class AiMetaBadge;
class AudioHelper;
class AiWorkLogClickRow;
class AiWorkLogText;
class CodeDiffCountBadge;
class CodeDiffViewWidget;
class OrvaneSpinner;
class QHBoxLayout;
class QVBoxLayout;

class AiFileDiffBlockWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr double expandedMaxHeight = 360;
    static constexpr int mediaPreviewHeight = 180;
    static constexpr int maxRetries = 3;
    static constexpr std::chrono::milliseconds retryStep{400};

    // The work log's card: over the cards' side its screen handed down, and
    // following the application's project folder and palette
    // (the cards' AiFileDiffAppSignals).
    struct FollowingTheApplication {};
    AiFileDiffBlockWidget(FollowingTheApplication, AiFileDiffCards cards, QWidget* parent = nullptr);
    // A card over `cards` alone.
    explicit AiFileDiffBlockWidget(AiFileDiffCards cards, QWidget* parent = nullptr);
    ~AiFileDiffBlockWidget() override;

    void setInputs(const AiFileDiffActivity& fileDiff, bool live, const QString& displayLabel);

    // The card shown: the completed card when there is one, else the input,
    // with its counts ensured.
    AiFileDiffActivity currentCard() const;
    bool isExpanded() const { return m_expanded; }
    void toggleExpanded();
    // What a click on the header does.
    void openFile();

    struct Testing {
        static QString title(const AiFileDiffBlockWidget& card);
        // The badge texts shown, "+N" then "-N".
        static QStringList badges(const AiFileDiffBlockWidget& card);
        static bool showsNewFileLabel(const AiFileDiffBlockWidget& card);
        static bool showsSpinner(const AiFileDiffBlockWidget& card);
        static bool showsChevron(const AiFileDiffBlockWidget& card);
        static bool showsMedia(const AiFileDiffBlockWidget& card);
        // None when no diff view is shown.
        static const CodeDiffViewWidget* diffView(const AiFileDiffBlockWidget& card);
        static int generation(const AiFileDiffBlockWidget& card) { return int(card.m_generation.current()); }
        static int retries(const AiFileDiffBlockWidget& card) { return card.m_retries; }
    };

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool hasUsefulPreview(const AiFileDiffActivity& card) const;
    bool isWeak(const AiFileDiffActivity& card) const;
    bool needsCompletion() const;
    bool isMedia() const;
    bool canExpand() const;
    bool hasContent() const;
    QList<AiDiffLine> visibleLines() const;
    int hiddenLineCount() const;
    std::optional<QString> projectFolder() const;

    void rebuild();
    void startCompletion(AiFileDiffActivity card);
    QCoro::Task<void> complete(AiFileDiffActivity card, quint64 generation);
    void scheduleRetry(quint64 generation);
    QCoro::Task<void> repairExpandedDiffBaseline();

    AiFileDiffNeighbours m_n;
    const AiFileDiffPalette& m_paletteSource;
    AudioHelper& m_audio;

    AiFileDiffActivity m_input;
    bool m_hasInput = false;
    bool m_live = false;
    QString m_displayLabel;

    bool m_expanded = false;
    std::optional<TextDiffResult> m_expandedDiff;
    std::optional<AiFileDiffActivity> m_enriched;
    Generation m_generation;
    int m_retries = 0;

    CodeEditorThemePalette m_palette;
    QVBoxLayout* m_layout = nullptr;
    AiWorkLogClickRow* m_header = nullptr;
    AiWorkLogText* m_title = nullptr;
    CodeDiffCountBadge* m_added = nullptr;
    CodeDiffCountBadge* m_removed = nullptr;
    AiMetaBadge* m_newFile = nullptr;
    OrvaneSpinner* m_spinner = nullptr;
    QWidget* m_chevron = nullptr;
    CodeDiffViewWidget* m_diffView = nullptr;
    QWidget* m_media = nullptr;
    QString m_mediaKey;
};
