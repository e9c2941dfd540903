// A language server's edits of this document: a code action, a command or a
// workspace edit, and lists of text edits in the server's positions (line and
// UTF-16 character), converted here against one state of the text.

#include "services/scrivel/controller.h"
#include "services/scrivel/controller_lsp_support.h"

#include "infra/json/cursor_json.h"
#include "infra/logging/log_categories.h"
#include "services/lsp/lsp_config.h"
#include "services/lsp/lsp_file_path.h"
#include "services/scrivel/frame_scheduler.h"
#include "services/scrivel/scalar_offsets.h"

#include <QDebug>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <algorithm>

using namespace Qt::StringLiterals;

QCoro::Task<bool> ScrivelController::applyWorkspaceEdit(QVariant params)
{
    if (!m_document.openedFilePath() || m_document.openedFilePath()->isEmpty())
        co_return false;
    QPointer<ScrivelController> self(this);
    // The caret's line and column and both scroll offsets are kept across
    // the edits, also when they fail.
    m_view.holdViewport(true);
    const ScalarOffset caret = std::clamp(m_view.selection().extentOffset, ScalarOffset(0), m_document.end());
    const qint64 caretLine = m_document.getLineAtOffset(caret);
    const qint64 caretColumn = caret - m_document.getLineStartOffset(caretLine);
    const std::optional<ViewportOffsets> snapshot = m_view.captureViewport();
    auto restore = [this, caretLine, caretColumn, snapshot] {
        const qint64 line = std::clamp<qint64>(caretLine, 0, m_document.lineCount() - 1);
        const qint64 column = std::clamp<qint64>(caretColumn, 0, ScalarOffsets::scalarLength(m_document.getLineText(line)));
        setSelectionSilently(TextSelection::collapsed(m_document.getLineStartOffset(line) + column));
        m_view.holdViewport(false);
        restoreViewportScrollAfterBulkEdit(snapshot);
    };
    bool result = false;
    try {
        const LspWorkspaceEditPlan plan = parseLspWorkspaceEditAction(params, lspFileUri(*m_document.openedFilePath()));
        if (!plan.edits.isEmpty() && applyLspTextEdits(plan.edits)) {
            result = true;
            if (m_language.lspConfig())
                m_language.lspConfig()->updateDocument(*m_document.openedFilePath(), m_document.text(), {});
        }
        if (plan.command) {
            if (const std::shared_ptr<LspConfig> client = m_language.lspConfig()) {
                try {
                    auto running = client->executeCommand(plan.command->command, plan.command->arguments);
                    co_await running;
                } catch (const std::exception& error) {
                    ControllerLsp::log(u"Code action command failed ("_s + plan.command->command + u"): "_s, error);
                }
            }
            result = true;
        }
        if (!result) {
            qCWarning(lcEditor).noquote()
                << u"Code action produced no edits or command: "_s
                       + CursorJson::encode(params);
        }
    } catch (...) {
        if (self)
            restore();
        throw;
    }
    if (self)
        restore();
    co_return result;
}

void ScrivelController::restoreViewportScrollAfterBulkEdit(std::optional<ViewportOffsets> snapshot)
{
    if (!snapshot || !m_view.canRestoreViewport())
        return;
    m_view.restoreViewport(*snapshot);
    FrameScheduler::instance().addPostFrameCallback(this, [this, snapshot] {
        if (!m_disposed)
            m_view.restoreViewport(*snapshot);
    });
}

bool ScrivelController::applyLspTextEdits(const QList<LspTextEdit>& edits)
{
    if (edits.isEmpty())
        return false;
    if (m_document.hasDirtyBuffer())
        m_document.flushBuffer();
    // Every edit is converted against the same text before any is applied.
    struct Converted {
        ScalarOffset start;
        ScalarOffset end;
        QString text;
        qsizetype order = 0;
    };
    const qint64 lastLine = m_document.lineCount() - 1;
    auto offsetOf = [this, lastLine](int line, int character) {
        const qint64 clampedLine = std::clamp<qint64>(line, 0, lastLine);
        const QString lineText = m_document.getLineText(clampedLine);
        // The server counts the column in UTF-16: the border with it is here.
        const Utf16Offset utf16(std::clamp<qint64>(character, 0, lineText.size()));
        return m_document.getLineStartOffset(clampedLine) + ScalarOffsets::toScalar(lineText, utf16).value();
    };
    QList<Converted> converted;
    for (qsizetype i = 0; i < edits.size(); ++i) {
        const LspTextEdit& edit = edits.at(i);
        const ScalarOffset start = offsetOf(edit.startLine, edit.startCharacter);
        const ScalarOffset end = std::max(start, offsetOf(edit.endLine, edit.endCharacter));
        converted.append({start, end, edit.newText, i});
    }
    // Highest start first; among equal starts the later edit first, so that
    // two insertions at one place end up in the order they were given.
    std::sort(converted.begin(), converted.end(), [](const Converted& a, const Converted& b) {
        return a.start != b.start ? a.start > b.start : a.order > b.order;
    });
    // One step of the history and one notification for the whole list.
    QList<RangeEdit> ordered;
    ordered.reserve(converted.size());
    for (const Converted& edit : std::as_const(converted))
        ordered.append({edit.start, edit.end, edit.text});
    replaceRanges(std::move(ordered));
    return true;
}
