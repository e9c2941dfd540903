// The render box's semantic tokens: the highlighting gate, the debounced
// request of the visible lines' tokens and the merge of the answer.

#include "widgets/scrivel/code_area_semantic_tokens.h"
#include "widgets/scrivel/code_area_caret.h"
#include "widgets/scrivel/code_area_decorations.h"
#include "widgets/scrivel/code_area_layout.h"
#include "widgets/scrivel/code_area_painter.h"

#include "services/scrivel/controller.h"
#include "infra/clock/app_clock.h"
#include "infra/logging/log_categories.h"

#include <QDebug>

#include <algorithm>
#include <chrono>

// Tokens travel in a loop: a painted line range enters scheduleVisible, waits out a timer, goes to
// the requester, and the answer comes back through update into the highlighter. The gate is asked
// again at each of these stages, since it can close while a request waits or is under way. Request
// ids, the document version and the file path together decide whether an answer still fits the
// text. applyGate forgets the last requested range, so the next call to scheduleVisible can ask
// afresh.
CodeFieldSemanticTokens::CodeFieldSemanticTokens(CodeFieldRenderer& box)
    : m_box(box), m_timer(AppClock::instance().createTimer())
{
}

CodeFieldSemanticTokens::~CodeFieldSemanticTokens() = default;

void CodeFieldSemanticTokens::detach()
{
    m_timer->stop();
}

void CodeFieldSemanticTokens::update(const QList<SemanticToken>& tokens, qint64 version)
{
    if (!gateOpen())
        return;
    // An equal version passes, because answers for different ranges of one text share it: after 7
    // was merged, 6 is dropped and another 7 is merged.
    if (version < m_appliedVersion)
        return;
    m_appliedVersion = version;
    // The guarded pointer makes the lookup yield an empty string if it runs after the controller
    // is gone.
    QPointer<ScrivelController> controller = m_box.m_controller;
    m_box.m_highlighter->mergeSemanticTokens(
        tokens, [controller](qint64 line) { return controller ? controller->document().getLineText(line) : QString(); },
        m_box.m_controller->document().lineCount());
    // Whatever was laid out or measured with the former tokens goes; the repaint is left to the
    // caller.
    m_box.m_layout->forgetParagraphs();
    m_box.m_painter->forgetLineCaches();
    m_box.m_decor->forgetDiagnosticBoxes();
    m_box.m_layout->forgetLineTops();
    m_box.m_caret->forgetCaretInfo();
}

void CodeFieldSemanticTokens::applyGate(bool force)
{
    const bool ready = gateOpen();
    // m_ready starts empty, which equals neither true nor false, so the first call goes through
    // even without force.
    if (!force && m_ready == ready)
        return;
    m_ready = ready;
    m_box.m_highlighter->setAnalyzerHighlightingReady(ready);
    m_lastRequestedVersion = -1;
    m_lastRequestedStartLine = -1;
    m_lastRequestedEndLine = -1;
    m_box.m_layout->forgetParagraphs();
    m_box.m_layout->forgetLineTexts();
    m_box.markNeedsPaint();
}

void CodeFieldSemanticTokens::scheduleVisible(qint64 firstLine, qint64 lastLine)
{
    ScrivelController* controller = m_box.m_controller;
    if (!m_requester || !controller || !controller->document().openedFilePath())
        return;
    if (!gateOpen())
        return;
    const qint64 count = controller->document().lineCount();
    if (controller->document().length() == 0)
        return;
    // With 320 lines and 250 to 290 painted, this asks for 150 to 319.
    const qint64 start = std::clamp<qint64>(firstLine - 100, 0, count - 1);
    const qint64 end = std::clamp<qint64>(lastLine + 100, 0, count - 1);
    const qint64 version = controller->document().version();
    if (version == m_lastRequestedVersion && start == m_lastRequestedStartLine && end == m_lastRequestedEndLine)
        return;
    // Recorded when scheduled, not when answered, so that repaints of the same range don't keep
    // restarting the timer.
    m_lastRequestedVersion = version;
    m_lastRequestedStartLine = start;
    m_lastRequestedEndLine = end;
    m_timer->stop();
    // A new id outdates every earlier request, including one already sent.
    const quint64 requestId = m_requests.next();
    const QString file = *controller->document().openedFilePath();
    m_timer->start(std::chrono::milliseconds(CodeFieldRenderer::semanticTokensDebounceMs), false,
        [this, requestId, version, file, start, end] {
            ScrivelController* controller = m_box.m_controller;
            if (!m_requests.isCurrent(requestId) || !controller || !m_requester)
                return;
            if (!gateOpen())
                return;
            if (controller->document().version() != version || controller->document().openedFilePath() != file)
                return;
            const qint64 endCharacter = controller->document().getLineText(end).size();
            // The answer may arrive after the box is destroyed, so the callback tests this pointer
            // before it touches any member.
            QPointer<CodeFieldRenderer> box(&m_box);
            m_requester(start, end, endCharacter,
                [this, box, requestId, version, file](const QList<SemanticToken>& tokens, const QString& error) {
                    if (!box)
                        return;
                    // Only a null string means success; an empty, non-null one counts as an error.
                    if (!error.isNull()) {
                        qCDebug(lcEditor).noquote() << QStringLiteral("Error fetching visible semantic tokens: ") + error;
                        return;
                    }
                    // Only the newest request for the text as it still is counts.
                    ScrivelController* controller = box->m_controller;
                    if (!m_requests.isCurrent(requestId) || !controller || controller->document().version() != version
                        || controller->document().openedFilePath() != file)
                        return;
                    update(tokens, version);
                    box->markNeedsPaint();
                });
        });
}

void CodeFieldRenderer::Testing::updateSemanticTokens(const QList<SemanticToken>& tokens, qint64 version)
{
    m_renderer.m_semanticTokens->update(tokens, version);
}
