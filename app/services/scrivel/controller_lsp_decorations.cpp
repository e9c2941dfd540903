// The language-server features of the controller that decorate the text or
// change it for the server: occurrences of the symbol under the caret,
// colour literals, inlay hints, code actions for the diagnostics, tokens from
// ccls highlight notifications, and workspace and text edits.

#include "services/scrivel/controller.h"
#include "services/scrivel/controller_lsp_support.h"

#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "infra/logging/log_categories.h"
#include "services/lsp/lsp_config.h"
#include "services/lsp/lsp_file_path.h"
#include "services/scrivel/frame_scheduler.h"
#include "services/scrivel/scalar_offsets.h"

#include <QDebug>
#include <QJsonDocument>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cmath>

namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Turns language-server replies into decorations and edits of the open document. The schedule
// methods put a burst of requests behind a timer whose callback checks the controller's state
// again before it starts a fetch coroutine. Each fetch holds its own reference to the server
// client and a guarded pointer to the controller, because either may go away while the reply is
// awaited. Results are stored first and announced afterwards, by a listener notification or a
// signal. Edits run the other way: server positions become document offsets, the text is changed,
// and the new text is sent back before any command runs.
constexpr auto highlightDebounce = 450ms;
constexpr auto colourDebounce = 50ms;
constexpr auto codeActionDebounce = 250ms;
constexpr auto cclsDebounce = 1s;
// Upper bound on the last line sent with an inlay hint request: a document of 1200 lines asks up
// to 500, one of 80 lines up to 80.
constexpr int inlayHintLineLimit = 500;

using ControllerLsp::ensureTimer;
using ControllerLsp::isList;
using ControllerLsp::isMap;


// Scales a colour component from the 0 to 1 range to one byte, rounding to nearest: 0.5 gives
// 127.5 and so 128. A missing component reads as 0. The mask keeps the result within eight bits,
// so it cannot spill into a neighbouring channel when the caller shifts it.
int channel(const QVariant& value)
{
    return int(std::lround(value.toDouble() * 255.0)) & 0xFF;
}

// Reads one colour entry, or nothing when the line or either column is missing. Only the start
// line is read, so the result describes a span on that one line.
std::optional<DocumentColor> colourFromLsp(const QVariantMap& object)
{
    const QVariantMap range = object.value(u"range"_s).toMap();
    const auto line = lspMapInt(range.value(u"start"_s).toMap().value(u"line"_s));
    const auto start = lspMapInt(range.value(u"start"_s).toMap().value(u"character"_s));
    const auto end = lspMapInt(range.value(u"end"_s).toMap().value(u"character"_s));
    if (!line || !start || !end)
        return std::nullopt;
    const QVariantMap colour = object.value(u"color"_s).toMap();
    // Packed as alpha, red, green, blue from the highest byte down: alpha 1, red 1, green 0.5,
    // blue 0 gives 0xFFFF8000. The casts come before the shifts because 255 shifted left by 24
    // does not fit a signed int.
    const quint32 argb = quint32(channel(colour.value(u"alpha"_s))) << 24 | quint32(channel(colour.value(u"red"_s))) << 16
                         | quint32(channel(colour.value(u"green"_s))) << 8 | quint32(channel(colour.value(u"blue"_s)));
    return DocumentColor{*line, *start, *end, argb};
}

// Line, then character; missing values as the code-action range reads them.
struct Position {
    int line = 0;
    int character = 0;
    // The line decides and the character only breaks ties, so 2:40 comes before 3:0.
    bool operator<(const Position& other) const
    {
        return line != other.line ? line < other.line : character < other.character;
    }
};

// Names a symbol kind as the token's type. Kinds 1 to 26 follow the protocol's symbol kinds, so
// the order of the list matters: kind 5 is index 4, "class". The values from 252 up are handled
// apart, and whatever else arrives, including the 0 used for a missing kind, becomes "unknown".
QString cclsKindName(int kind)
{
    static const QStringList names{u"file"_s,     u"module"_s,      u"namespace"_s, u"package"_s,  u"class"_s,
                                   u"method"_s,   u"property"_s,    u"field"_s,     u"constructor"_s, u"enum"_s,
                                   u"interface"_s, u"function"_s,   u"variable"_s,  u"constant"_s, u"string"_s,
                                   u"number"_s,   u"boolean"_s,     u"array"_s,     u"object"_s,   u"key"_s,
                                   u"null"_s,     u"enumMember"_s,  u"struct"_s,    u"event"_s,    u"operator"_s,
                                   u"typeParameter"_s};
    if (kind >= 1 && kind <= 26)
        return names.at(kind - 1);
    switch (kind) {
    case 252:
        return u"type"_s;
    case 253:
        return u"parameter"_s;
    case 254:
        return u"variable"_s;
    case 255:
        return u"macro"_s;
    default:
        return u"unknown"_s;
    }
}

} // namespace

// --- Document highlights ---

void ScrivelController::scheduleDocumentHighlightsRefresh(int line, int character)
{
    if (!isLspAnalysisReady())
        return;
    ensureTimer(documentHighlightTimer)->start(highlightDebounce, false, [this, line, character] {
        // While expensive work is deferred the request is armed again with the same position, so
        // it is retried after each debounce. The readiness check at the top of the method ends
        // this cycle once analysis is no longer ready.
        if (shouldDeferExpensiveLspWork()) {
            scheduleDocumentHighlightsRefresh(line, character);
            return;
        }
        GuardedScope::start(fetchDocumentHighlights(line, character));
    });
}

QCoro::Task<void> ScrivelController::fetchDocumentHighlights(int line, int character)
{
    // One request at a time: a call made while another is in flight returns at once and is not
    // queued.
    if (!lspConfig || !openedFilePath || !isLspAnalysisReady() || highlightsFetchInFlight)
        co_return;
    highlightsFetchInFlight = true;
    // A local copy of the shared pointer keeps the client alive until the reply arrives, even if
    // the controller is destroyed or takes another client in the meantime.
    const std::shared_ptr<LspConfig> client = lspConfig;
    QPointer<ScrivelController> self(this);
    QList<DocumentHighlight> found;
    try {
        auto request = client->getDocumentHighlight(*openedFilePath, line, character);
        const QVariantList reply = co_await request;
        for (const QVariant& entry : reply) {
            if (!isMap(entry))
                continue;
            if (const auto highlight = DocumentHighlight::fromLsp(entry.toMap()))
                found.append(*highlight);
        }
    } catch (const std::exception& error) {
        ControllerLsp::log(u"Error fetching document highlights: "_s, error);
        // A failure carries on below with an empty list instead of returning, so the in-flight
        // flag is still released and the old highlights are removed.
        found.clear();
    }
    // Everything after this point writes to members, so the coroutine has to stop here when the
    // controller was destroyed during the wait.
    if (!self)
        co_return;
    highlightsFetchInFlight = false;
    documentHighlightList = found;
    documentHighlightsChanged = true;
    notifyListeners();
}

void ScrivelController::clearDocumentHighlights()
{
    // A refresh still waiting was asked for where the caret no longer is.
    if (documentHighlightTimer)
        documentHighlightTimer->stop();
    // With nothing shown there is nothing to redraw, so listeners are not woken.
    if (documentHighlightList.isEmpty())
        return;
    documentHighlightList = {};
    documentHighlightsChanged = true;
    notifyListeners();
}

// --- Document colours ---

void ScrivelController::scheduleDocumentColorRefresh()
{
    ensureTimer(documentColorTimer)->start(colourDebounce, false, [this] {
        // Unlike the highlights, a refresh that falls due while work is deferred ends here and is
        // not armed again by this callback.
        if (isDisposed || !lspDocumentOpen || shouldDeferExpensiveLspWork())
            return;
        GuardedScope::start(fetchDocumentColors());
    });
}

QCoro::Task<void> ScrivelController::fetchDocumentColors()
{
    if (!lspConfig || !openedFilePath)
        co_return;
    const std::shared_ptr<LspConfig> client = lspConfig;
    QPointer<ScrivelController> self(this);
    try {
        auto request = client->getDocumentColor(*openedFilePath);
        const QVariant result = co_await request;
        // Checked before any member is touched, since the controller may be gone once the reply is
        // in.
        if (!self)
            co_return;
        QList<DocumentColor> colours;
        for (const QVariant& entry : result.toList()) {
            if (isMap(entry)) {
                if (const auto colour = colourFromLsp(entry.toMap()))
                    colours.append(*colour);
            }
        }
        documentColors = colours;
        documentColorsChanged = true;
        notifyListeners();
    } catch (const std::exception& error) {
        // On failure the colours from the last good reply stay in place and no one is notified.
        ControllerLsp::log(u"Error fetching document colors: "_s, error);
    }
}

// --- Code actions ---

void ScrivelController::scheduleCodeActionRefresh()
{
    // Stopped before the diagnostics are looked at, so that a fetch armed for earlier diagnostics
    // does not run after they have all gone.
    if (codeActionTimer)
        codeActionTimer->stop();
    if (m_diagnostics.isEmpty()) {
        // Without diagnostics the old actions are dropped at once, not after the debounce. The
        // signal is sent only if there was something to drop.
        if (!isDisposed && codeActionsNotifier) {
            codeActionsNotifier.reset();
            Q_EMIT codeActionsChanged();
        }
        return;
    }
    ensureTimer(codeActionTimer)->start(codeActionDebounce, false, [this] {
        // While the server analyses nothing is fetched: its end of analysis
        // schedules the refresh again.
        if (isDisposed || !lspConfig || !openedFilePath || lspConfig->activeProgressCount() > 0)
            return;
        // The connection answers one request at a time: a completion the user
        // waits for (due at the end of the typing pause, or on its way) goes
        // first, the code actions after it.
        if ((completionTimer && completionTimer->isActive()) || lastCompletionKey) {
            // Goes back through the whole method, so the diagnostics are looked at again on each
            // retry; if they have gone by then, the actions are cleared instead of fetched.
            scheduleCodeActionRefresh();
            return;
        }
        GuardedScope::start(fetchCodeActions());
    });
}

QCoro::Task<void> ScrivelController::fetchCodeActions()
{
    if (m_diagnostics.isEmpty()) {
        codeActionsNotifier.reset();
        Q_EMIT codeActionsChanged();
        co_return;
    }
    // One request covers every diagnostic: from the smallest start to the
    // largest end.
    QVariantList diagnostics;
    // Both stay empty until the first diagnostic sets them. The list is known not to be empty
    // here, so the loop runs at least once and both hold a value when the request is built.
    std::optional<Position> first;
    std::optional<Position> last;
    for (const LspErrors& error : m_diagnostics) {
        diagnostics.append(error.toJson());
        const QVariantMap start = error.range.value(u"start"_s).toMap();
        const QVariantMap end = error.range.value(u"end"_s).toMap();
        const Position from{lspMapInt(start.value(u"line"_s)).value_or(0),
                            lspMapInt(start.value(u"character"_s)).value_or(0)};
        const Position to{lspMapInt(end.value(u"line"_s)).value_or(from.line),
                          lspMapInt(end.value(u"character"_s)).value_or(0)};
        // Start and end are widened independently: diagnostics at 2:4 to 2:9 and 5:0 to 5:3 give
        // one range from 2:4 to 5:3, whatever order they come in.
        if (!first || from < *first)
            first = from;
        if (!last || *last < to)
            last = to;
    }
    const std::shared_ptr<LspConfig> client = lspConfig;
    QPointer<ScrivelController> self(this);
    try {
        // The end position is passed before the start, and each character before its line. All
        // four are plain integers, so the compiler does not notice a swap.
        auto request = client->getCodeActions(diagnostics, last->character, last->line, *openedFilePath,
                                              first->character, first->line);
        const QVariantList actions = co_await request;
        // A controller can be disposed and still exist, so both states are tested before the reply
        // is published.
        if (!self || isDisposed)
            co_return;
        codeActionsNotifier = actions;
        Q_EMIT codeActionsChanged();
    } catch (const std::exception& error) {
        ControllerLsp::log(u"Error fetching code actions: "_s, error);
    }
}

void ScrivelController::getCodeAction()
{
    if (codeActionHandler)
        codeActionHandler();
}

// --- Inlay hints ---

QCoro::Task<void> ScrivelController::showInlayHints()
{
    if (inlayHintsShown || !lspConfig || !openedFilePath)
        co_return;
    // Set before the wait, so that a second call returns at the top. Otherwise it would save the
    // forced read-only state as the user's own, and hiding the hints would leave the editor
    // locked.
    inlayHintsShown = true;
    readOnlyBeforeInlayHints = readOnly;
    readOnly = true;
    const std::shared_ptr<LspConfig> client = lspConfig;
    QPointer<ScrivelController> self(this);
    try {
        const int lastLine = int(std::min<qint64>(lineCount(), inlayHintLineLimit));
        auto request = client->getInlayHints(*openedFilePath, lastLine);
        const QVariant result = co_await request;
        if (!self)
            co_return;
        // A reply with one hint that cannot be read is dropped whole.
        inlayHintList = InlayHint::listFromLsp(result).value_or(QList<InlayHint>());
        inlayHintsChanged = true;
        notifyListeners();
    } catch (const std::exception& error) {
        ControllerLsp::log(u"Error fetching inlay hints: "_s, error);
        // The hints may have been hidden during the wait, which already gave back the read-only
        // state. Restoring it again then could overwrite a value set since.
        if (self && inlayHintsShown) {
            inlayHintsShown = false;
            readOnly = readOnlyBeforeInlayHints;
        }
    }
}

void ScrivelController::hideInlayHints()
{
    if (!inlayHintsShown)
        return;
    inlayHintsShown = false;
    inlayHintList = {};
    // Gives back the state saved when the hints were shown, so a document that was read-only
    // before stays read-only.
    readOnly = readOnlyBeforeInlayHints;
    inlayHintsChanged = true;
    notifyListeners();
}

// --- ccls highlights ---

QList<LspSemanticToken> ScrivelController::convertCclsSymbolsToTokens(const QVariantList& symbols) const
{
    QList<LspSemanticToken> tokens;
    const qint64 documentLength = length();
    for (const QVariant& entry : symbols) {
        if (!isMap(entry))
            continue;
        const QVariantMap symbol = entry.toMap();
        const int kind = lspMapInt(symbol.value(u"kind"_s)).value_or(0);
        const int storage = lspMapInt(symbol.value(u"storage"_s)).value_or(0);
        const QString name = cclsKindName(kind);
        auto add = [&](int line, int start, int length) {
            tokens.append(LspSemanticToken{line, start, length, kind, name, storage});
        };
        const QVariantList lsRanges = symbol.value(u"lsRanges"_s).toList();
        // Line-based ranges take precedence: when a symbol has them, its offset-based ranges are
        // not looked at.
        if (!lsRanges.isEmpty()) {
            for (const QVariant& range : lsRanges) {
                std::optional<int> line, start, end;
                if (isList(range) && range.toList().size() >= 3) {
                    const QVariantList numbers = range.toList();
                    line = lspMapInt(numbers.at(0));
                    start = lspMapInt(numbers.at(1));
                    end = lspMapInt(numbers.at(2));
                } else if (isMap(range)) {
                    const QVariantMap from = range.toMap().value(u"start"_s).toMap();
                    const QVariantMap to = range.toMap().value(u"end"_s).toMap();
                    line = lspMapInt(from.value(u"line"_s));
                    start = lspMapInt(from.value(u"character"_s));
                    end = lspMapInt(to.value(u"character"_s));
                    // A token lies on a single line, so a range that ends on another line is left
                    // out.
                    if (lspMapInt(to.value(u"line"_s)) != line)
                        continue;
                }
                // Incomplete, empty and reversed ranges are dropped here, so a token from this
                // branch has a positive length.
                if (line && start && end && *end > *start)
                    add(*line, *start, *end - *start);
            }
            continue;
        }
        for (const QVariant& range : symbol.value(u"ranges"_s).toList()) {
            if (!isMap(range))
                continue;
            const auto left = lspMapInt(range.toMap().value(u"L"_s));
            const auto right = lspMapInt(range.toMap().value(u"R"_s));
            // These are offsets into the whole document, and the server may have computed them for
            // a longer text, so a range reaching past the present end is dropped before its line
            // is looked up.
            if (!left || !right || *left < 0 || *right > documentLength)
                continue;
            const qint64 line = getLineAtOffset(*left);
            if (getLineAtOffset(*right) != line)
                continue;
            // The offset becomes a column by subtracting the line start: L 120 and R 125 on a line
            // starting at 112 give column 8 and length 5.
            add(int(line), int(*left - getLineStartOffset(line)), *right - *left);
        }
    }
    return tokens;
}

void ScrivelController::scheduleCclsRefresh()
{
    ensureTimer(cclsTimer)->start(cclsDebounce, false, [this] {
        // Only a server that has already sent a ccls highlight gets this extra sync; for others
        // the timer ends without effect.
        if (isDisposed || !lspDocumentOpen || !cclsHighlightReceived || !openedFilePath)
            return;
        try {
            sendWholeTextAndSave();
        } catch (const std::exception& error) {
            ControllerLsp::log(u"LSP document sync failed: "_s, error);
        }
    });
}

// --- Workspace and text edits ---

QCoro::Task<bool> ScrivelController::applyWorkspaceEdit(QVariant params)
{
    if (!openedFilePath || openedFilePath->isEmpty())
        co_return false;
    QPointer<ScrivelController> self(this);
    // The caret's line and column and both scroll offsets are kept across
    // the edits, also when they fail.
    viewportHold = true;
    const qint64 caret = std::clamp<qint64>(selection().extentOffset, 0, length());
    const qint64 caretLine = getLineAtOffset(caret);
    const qint64 caretColumn = caret - getLineStartOffset(caretLine);
    std::optional<std::pair<double, double>> snapshot;
    if (captureViewport)
        snapshot = captureViewport();
    auto restore = [this, caretLine, caretColumn, snapshot] {
        const qint64 line = std::clamp<qint64>(caretLine, 0, lineCount() - 1);
        const qint64 column = std::clamp<qint64>(caretColumn, 0, ScalarOffsets::scalarLength(getLineText(line)));
        setSelectionSilently(TextSelection::collapsed(getLineStartOffset(line) + column));
        // The hold is released after the caret is placed and before the scroll offsets are put
        // back.
        viewportHold = false;
        restoreViewportScrollAfterBulkEdit(snapshot);
    };
    bool result = false;
    try {
        const LspWorkspaceEditPlan plan = parseLspWorkspaceEditAction(params, lspFileUri(*openedFilePath));
        if (!plan.edits.isEmpty() && applyLspTextEdits(plan.edits)) {
            result = true;
            // The server gets the edited text before the command below runs, so that the command
            // works on the same text as the editor.
            if (lspConfig)
                lspConfig->updateDocument(*openedFilePath, text(), {});
        }
        if (plan.command) {
            if (lspConfig) {
                const std::shared_ptr<LspConfig> client = lspConfig;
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
                       + QString::fromUtf8(QJsonDocument::fromVariant(QVariantList{params}).toJson(QJsonDocument::Compact));
        }
    } catch (...) {
        // The restore step captures the bare controller pointer, so it may run only while the
        // controller still exists, here and on the normal path.
        if (self)
            restore();
        throw;
    }
    if (self)
        restore();
    co_return result;
}

void ScrivelController::restoreViewportScrollAfterBulkEdit(std::optional<std::pair<double, double>> snapshot)
{
    if (!snapshot || !restoreViewport)
        return;
    restoreViewport(snapshot->first, snapshot->second);
    // The offsets are set a second time after the next frame. By then the controller may be
    // disposed or the callback removed, so both are checked again.
    FrameScheduler::instance().addPostFrameCallback(this, [this, snapshot] {
        if (!isDisposed && restoreViewport)
            restoreViewport(snapshot->first, snapshot->second);
    });
}

bool ScrivelController::applyLspTextEdits(const QList<LspTextEdit>& edits)
{
    if (edits.isEmpty())
        return false;
    // Pending typing is written out first, because the line count, line texts and offsets read
    // below must all describe one text.
    if (hasDirtyBuffer())
        flushBuffer();
    // Every edit is converted against the same text before any is applied.
    struct Converted {
        qint64 start = 0;
        qint64 end = 0;
        QString text;
        qsizetype order = 0;
    };
    const qint64 lastLine = lineCount() - 1;
    // Turns a server position into a document offset. The server counts UTF-16 units and the
    // document counts scalars: after a letter and one character outside the basic plane, character
    // 3 is scalar column 2. A character past the end of the line is pulled back to its end.
    auto offsetOf = [this, lastLine](int line, int character) {
        const qint64 clampedLine = std::clamp<qint64>(line, 0, lastLine);
        const QString lineText = getLineText(clampedLine);
        const qint64 utf16 = std::clamp<qint64>(character, 0, lineText.size());
        return getLineStartOffset(clampedLine) + ScalarOffsets::utf16ToScalarOffset(lineText, utf16);
    };
    QList<Converted> converted;
    for (qsizetype i = 0; i < edits.size(); ++i) {
        const LspTextEdit& edit = edits.at(i);
        const qint64 start = offsetOf(edit.startLine, edit.startCharacter);
        // An end before its start is raised to the start, which turns the edit into a plain
        // insertion.
        const qint64 end = std::max(start, offsetOf(edit.endLine, edit.endCharacter));
        converted.append({start, end, edit.newText, i});
    }
    // Highest start first; among equal starts the later edit first, so that
    // two insertions at one place end up in the order they were given.
    std::sort(converted.begin(), converted.end(), [](const Converted& a, const Converted& b) {
        // Working from the back keeps the remaining offsets valid: a change at 50 does not move an
        // edit waiting at 10. For insertions "A" then "B" at 10, "B" goes in first and "A" is put
        // before it, giving "AB".
        return a.start != b.start ? a.start > b.start : a.order > b.order;
    });
    // One step of the history for the whole list.
    CompoundOperationHandle group;
    // Without an undo controller the handle stays in its default state and the edits are applied
    // all the same.
    if (undoController)
        group = undoController->beginCompoundOperation();
    for (const Converted& edit : converted)
        replaceRange(edit.start, edit.end, edit.text, true);
    // Closed only after the last replacement, so that the whole list is undone together.
    group.end();
    return true;
}
