#pragma once
// A 12 px strip along the right edge of the code editor: a mark for each line
// with an error or a warning, and the band of the file that is in view. A tap
// near a mark scrolls there, puts the caret on the diagnostic and opens a small
// popup with the message, a copy button and "Ask AI to fix it". The same popup
// opens for the session's pending diagnostic popup. The strip lets pointer
// input through to the editor while it shows no mark.

#include "services/lsp/lsp_errors.h"
#include "infra/theme_helper/orvane_palette.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <memory>
#include <optional>

class ControllerIdeSession;
class EditorControllers;
class ScrivAskAiAssistant;
class ScrivelController;
class ScrivelScrollController;

struct ScrivOverviewMark {
    qint64 line = 0;
    int severity = 1; // 1 error, 2 warning
    LspErrors diagnostic;
};

// What "Ask AI to fix it" sends: a new chat's title and its first prompt.
struct ScrivAskAiFixRequest {
    QString title;
    QString prompt;
};

// The visible part of the file as fractions of the whole.
struct ScrivOverviewBand {
    double extent = 1;
    double start = 0;
    bool operator==(const ScrivOverviewBand&) const = default;
};

class ScrivDiagnosticOverviewRuler : public QWidget {
    Q_OBJECT
public:
    static constexpr int rulerWidth = 12;
    static constexpr quint32 errorColor = OrvanePalette::danger.argb();
    static constexpr quint32 warningColor = OrvanePalette::secondary.argb();

    // Without `controllers` (a ruler shown outside the editor screen) there is
    // no session to keep a pending popup in and no assistant unless set.
    ScrivDiagnosticOverviewRuler(ScrivelController* controller, ScrivelScrollController* scrollController,
                                 std::shared_ptr<EditorControllers> controllers, QWidget* parent = nullptr);
    ~ScrivDiagnosticOverviewRuler() override;

    void setRelativePath(const QString& path) { m_relativePath = path; }
    // Who "Ask AI to fix it" asks; the application's assistant unless set.
    void setAskAiAssistant(std::shared_ptr<ScrivAskAiAssistant> assistant);
    const QString& relativePath() const { return m_relativePath; }

    // One mark per line, the most severe diagnostic winning (the earlier one
    // on a tie), sorted by line; information and hints are left out.
    static QList<ScrivOverviewMark> marksFor(const QList<LspErrors>& diagnostics, qint64 lineCount);
    // The mark a tap at `y` of a strip `height` high opens: the one nearest
    // to the tapped line, when within max(3 % of the lines, 2) lines.
    static std::optional<ScrivOverviewMark> markNear(const QList<ScrivOverviewMark>& marks, qint64 lineCount, double y,
                                                     double height);
    std::optional<ScrivOverviewBand> viewportFraction() const;
    // The band drawn for the visible part on a strip `width` x `height`: at
    // least 8 px high, never higher than the strip.
    static QRectF bandRect(const ScrivOverviewBand& band, double width, double height);
    const QList<ScrivOverviewMark>& marks() const { return m_marks; }
    // Takes a copy: opening rebuilds the marks a caller may point into.
    void openMark(ScrivOverviewMark mark);

    // Lines line-2..line+2 of `text` (clamped), the asked line marked by an
    // arrow; empty for an empty document. Secrets in them are redacted: the
    // code goes to the model.
    static QString snippetAroundLine(const QString& text, qint64 line);
    // `line` is one-based.
    static ScrivAskAiFixRequest askAiFixRequest(const QString& relativePath, bool isError, int line,
                                                const QString& message, const QString& documentText);
    // What the copy button puts on the clipboard (empty: nothing to copy).
    static QString copyText(const QString& relativePath, int line, const QString& message);
    // The popup's top-left for an anchor, kept inside a window of `window`.
    static QPoint popupOrigin(QPoint anchor, QSize window);

    // Just left of the line's mark, in global coordinates; none before layout.
    std::optional<QPoint> popupAnchorForLine(qint64 line) const;
    void showFixPopup(QPoint anchor, bool isError, int line, const QString& message);
    void dismissPopup();
    QWidget* popup() const { return m_popupEntry; }
    // Expands the assistant panel, opens a chat and sends it the fix request.
    void askAiToFix(bool isError, int line, const QString& message);
    // Retried once per frame (up to 12) until the ruler has been laid out.
    void tryShowPendingDiagnosticPopup(int attempt = 0);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    qint64 lineCountSafe() const;
    void refresh();

    QPointer<ScrivelController> m_controller;
    QPointer<ScrivelScrollController> m_scroll;
    QString m_relativePath;
    QList<ScrivOverviewMark> m_marks;
    // The popup's full-window layer (a tap on it closes the popup).
    QPointer<QWidget> m_popupEntry;
    ControllerIdeSession* ideSessionIfCreated() const;
    std::shared_ptr<EditorControllers> m_controllers;
    std::shared_ptr<ScrivAskAiAssistant> m_assistant;
};
