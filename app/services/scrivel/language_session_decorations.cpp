// The language-server features that decorate the text: occurrences of the
// symbol under the caret, colour literals, inlay hints, code actions for the
// diagnostics and tokens from ccls highlight notifications.

#include "services/scrivel/language_session.h"
#include "services/scrivel/controller_lsp_support.h"

#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "infra/logging/log_categories.h"
#include "services/lsp/lsp_config.h"
#include "services/lsp/lsp_file_path.h"
#include "services/scrivel/frame_scheduler.h"
#include "services/scrivel/document.h"
#include "services/scrivel/scalar_offsets.h"
#include "services/scrivel/scrivel_change.h"

#include <QDebug>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cmath>

namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

constexpr auto highlightDebounce = 450ms;
constexpr auto colourDebounce = 50ms;
constexpr auto codeActionDebounce = 250ms;
constexpr auto cclsDebounce = 1s;
// Upper bound for the line number sent with an inlay hint request, whatever the document's length.
constexpr int inlayHintLineLimit = 500;

using ControllerLsp::ensureTimer;
using ControllerLsp::isList;
using ControllerLsp::isMap;


int channel(const QVariant& value)
{
    // Maps 0.0 to 1.0 onto 0 to 255 with rounding, so 0.5 becomes 128. The mask keeps a value
    // outside that range from spilling into the neighbouring channel, and a missing component
    // reads as 0.
    return int(std::lround(value.toDouble() * 255.0)) & 0xFF;
}

std::optional<DocumentColor> colourFromLsp(const QVariantMap& object)
{
    const QVariantMap range = object.value(u"range"_s).toMap();
    const auto line = lspMapInt(range.value(u"start"_s).toMap().value(u"line"_s));
    const auto start = lspMapInt(range.value(u"start"_s).toMap().value(u"character"_s));
    const auto end = lspMapInt(range.value(u"end"_s).toMap().value(u"character"_s));
    // Without a full position there is nothing to decorate, so the entry is refused. Only the
    // start's line is read; the end contributes just its character.
    if (!line || !start || !end)
        return std::nullopt;
    const QVariantMap colour = object.value(u"color"_s).toMap();
    // Packed as alpha, red, green, blue from the highest byte down: opaque with red 1, green 0.5
    // and blue 0 gives 0xFFFF8000.
    const quint32 argb = quint32(channel(colour.value(u"alpha"_s))) << 24 | quint32(channel(colour.value(u"red"_s))) << 16
                         | quint32(channel(colour.value(u"green"_s))) << 8 | quint32(channel(colour.value(u"blue"_s)));
    return DocumentColor{*line, *start, *end, argb};
}

// Line, then character; missing values as the code-action range reads them.
struct Position {
    int line = 0;
    int character = 0;
    bool operator<(const Position& other) const
    {
        return line != other.line ? line < other.line : character < other.character;
    }
};

QString cclsKindName(int kind)
{
    static const QStringList names{u"file"_s,     u"module"_s,      u"namespace"_s, u"package"_s,  u"class"_s,
                                   u"method"_s,   u"property"_s,    u"field"_s,     u"constructor"_s, u"enum"_s,
                                   u"interface"_s, u"function"_s,   u"variable"_s,  u"constant"_s, u"string"_s,
                                   u"number"_s,   u"boolean"_s,     u"array"_s,     u"object"_s,   u"key"_s,
                                   u"null"_s,     u"enumMember"_s,  u"struct"_s,    u"event"_s,    u"operator"_s,
                                   u"typeParameter"_s};
    // Kinds up to 26 are the protocol's symbol kinds, which start at 1, hence the shift: kind 12
    // is names[11], "function". The order of the list must stay as it is. A kind of 0, which the
    // caller uses for a missing one, ends as "unknown".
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

void ScrivelLanguageSession::scheduleDocumentHighlightsRefresh(int line, int character)
{
    if (!isLspAnalysisReady())
        return;
    ensureTimer(m_documentHighlightTimer)->start(highlightDebounce, false, [this, line, character] {
        // While expensive work is deferred the refresh arms itself again for the same place and
        // looks once more after the next pause. It ends there if the analysis is no longer ready.
        if (shouldDeferExpensiveLspWork()) {
            scheduleDocumentHighlightsRefresh(line, character);
            return;
        }
        GuardedScope::start(fetchDocumentHighlights(line, character));
    });
}

QCoro::Task<void> ScrivelLanguageSession::fetchDocumentHighlights(int line, int character)
{
    // One fetch at a time: a call made while another is running returns without being queued.
    if (!m_lspConfig || !m_document.openedFilePath() || !isLspAnalysisReady() || m_highlightsFetchInFlight)
        co_return;
    m_highlightsFetchInFlight = true;
    const std::shared_ptr<LspConfig> client = m_lspConfig;
    QPointer<ScrivelLanguageSession> self(this);
    QList<DocumentHighlight> found;
    try {
        auto request = client->getDocumentHighlight(*m_document.openedFilePath(), line, character);
        const QVariantList reply = co_await request;
        for (const QVariant& entry : reply) {
            if (!isMap(entry))
                continue;
            // An entry that cannot be read is left out, and the others are kept.
            if (const auto highlight = DocumentHighlight::fromLsp(entry.toMap()))
                found.append(*highlight);
        }
    } catch (const std::exception& error) {
        ControllerLsp::log(u"Error fetching document highlights: "_s, error);
        // A failure is handled as an empty answer: the code below then removes the old highlights
        // rather than leaving them on display.
        found.clear();
    }
    if (!self)
        co_return;
    // Reached after success and after failure alike, so the flag cannot stay set and block later
    // fetches. It comes after the test of self because the flag belongs to the session.
    m_highlightsFetchInFlight = false;
    m_documentHighlights = found;
    Q_EMIT changed(ScrivelChange::documentHighlights);
}

void ScrivelLanguageSession::clearDocumentHighlights()
{
    // A refresh still waiting was asked for where the caret no longer is.
    if (m_documentHighlightTimer)
        m_documentHighlightTimer->stop();
    // With nothing shown there is nothing to repaint, so no signal goes out.
    if (m_documentHighlights.isEmpty())
        return;
    m_documentHighlights = {};
    Q_EMIT changed(ScrivelChange::documentHighlights);
}

// --- Document colours ---

void ScrivelLanguageSession::scheduleDocumentColorRefresh()
{
    ensureTimer(m_documentColorTimer)->start(colourDebounce, false, [this] {
        // Unlike the highlights, a refresh that falls into deferred work is dropped here and not
        // armed again.
        if (m_disposed || !m_documentOpen || shouldDeferExpensiveLspWork())
            return;
        GuardedScope::start(fetchDocumentColors());
    });
}

QCoro::Task<void> ScrivelLanguageSession::fetchDocumentColors()
{
    if (!m_lspConfig || !m_document.openedFilePath())
        co_return;
    const std::shared_ptr<LspConfig> client = m_lspConfig;
    QPointer<ScrivelLanguageSession> self(this);
    try {
        auto request = client->getDocumentColor(*m_document.openedFilePath());
        const QVariant result = co_await request;
        if (!self)
            co_return;
        QList<DocumentColor> colours;
        // Entries are judged one by one, and a bad one does not spoil the rest. A reply that is
        // not a list yields no entries and so clears the colours.
        for (const QVariant& entry : result.toList()) {
            if (isMap(entry)) {
                if (const auto colour = colourFromLsp(entry.toMap()))
                    colours.append(*colour);
            }
        }
        m_documentColors = colours;
        Q_EMIT changed(ScrivelChange::documentColors);
    } catch (const std::exception& error) {
        // After a failure the colours of the last good answer stay in place.
        ControllerLsp::log(u"Error fetching document colors: "_s, error);
    }
}

// --- Code actions ---

void ScrivelLanguageSession::scheduleCodeActionRefresh()
{
    if (m_codeActionTimer)
        m_codeActionTimer->stop();
    // With no diagnostics left, the old actions go at once instead of after the pause. The signal
    // is sent only if there were any.
    if (m_diagnostics.isEmpty()) {
        if (!m_disposed && m_codeActions) {
            m_codeActions.reset();
            Q_EMIT codeActionsChanged();
        }
        return;
    }
    ensureTimer(m_codeActionTimer)->start(codeActionDebounce, false, [this] {
        // While the server analyses nothing is fetched: its end of analysis
        // schedules the refresh again.
        if (m_disposed || !m_lspConfig || !m_document.openedFilePath() || m_lspConfig->activeProgressCount() > 0)
            return;
        // The connection answers one request at a time: a completion the user
        // waits for (due at the end of the typing pause, or on its way) goes
        // first, the code actions after it.
        if ((m_completionTimer && m_completionTimer->isActive()) || m_lastCompletionKey) {
            // Starts the pause over and checks again at its end, so the actions are fetched once
            // no completion is waiting or running. If the diagnostics vanish meanwhile, the call
            // clears the actions instead.
            scheduleCodeActionRefresh();
            return;
        }
        GuardedScope::start(fetchCodeActions());
    });
}

QCoro::Task<void> ScrivelLanguageSession::fetchCodeActions()
{
    // Besides clearing the actions, this guarantees at least one diagnostic for the loop below, so
    // first and last are set when they are dereferenced.
    if (m_diagnostics.isEmpty()) {
        m_codeActions.reset();
        Q_EMIT codeActionsChanged();
        co_return;
    }
    // One request covers every diagnostic: from the smallest start to the
    // largest end.
    QVariantList diagnostics;
    // Diagnostics from (2,4) to (2,9) and from (5,0) to (5,3), as line and character, give one
    // request from (2,4) to (5,3). Their order in the list does not matter.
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
        if (!first || from < *first)
            first = from;
        if (!last || *last < to)
            last = to;
    }
    const std::shared_ptr<LspConfig> client = m_lspConfig;
    QPointer<ScrivelLanguageSession> self(this);
    try {
        // Mind the order of the arguments: the end comes before the start, and in each pair the
        // character before the line. All four are plain integers, so the compiler would not notice
        // a swap.
        auto request = client->getCodeActions(diagnostics, last->character, last->line, *m_document.openedFilePath(),
                                              first->character, first->line);
        const QVariantList actions = co_await request;
        if (!self || m_disposed)
            co_return;
        // Reached only on success; after a failure the previous actions remain.
        m_codeActions = actions;
        Q_EMIT codeActionsChanged();
    } catch (const std::exception& error) {
        ControllerLsp::log(u"Error fetching code actions: "_s, error);
    }
}

void ScrivelLanguageSession::getCodeAction()
{
    // Only opens the display's view of the actions; nothing is fetched here, and without a display
    // the call does nothing.
    if (m_display)
        m_display->showCodeActions();
}

// --- Inlay hints ---

QCoro::Task<void> ScrivelLanguageSession::showInlayHints()
{
    // A second call while hints are shown must stop here. It would otherwise save the read-only
    // state set below as the user's own, and hiding the hints would leave the document locked.
    if (m_inlayHintsShown || !m_lspConfig || !m_document.openedFilePath())
        co_return;
    m_inlayHintsShown = true;
    m_readOnlyBeforeInlayHints = m_document.readOnly();
    // The text is locked before the request goes out, so the positions in the reply still fit it
    // when the hints arrive.
    m_document.setReadOnly(true);
    const std::shared_ptr<LspConfig> client = m_lspConfig;
    QPointer<ScrivelLanguageSession> self(this);
    try {
        // A document of 80 lines asks for 80, one of 1200 lines for 500.
        const int lastLine = int(std::min<qint64>(m_document.lineCount(), inlayHintLineLimit));
        auto request = client->getInlayHints(*m_document.openedFilePath(), lastLine);
        const QVariant result = co_await request;
        if (!self)
            co_return;
        // A reply with one hint that cannot be read is dropped whole.
        m_inlayHints = InlayHint::listFromLsp(result).value_or(QList<InlayHint>());
        Q_EMIT changed(ScrivelChange::inlayHints);
    } catch (const std::exception& error) {
        ControllerLsp::log(u"Error fetching inlay hints: "_s, error);
        // The hints may have been hidden while the request ran. hideInlayHints has then already
        // restored the read-only state, and it must not be written a second time.
        if (self && m_inlayHintsShown) {
            m_inlayHintsShown = false;
            m_document.setReadOnly(m_readOnlyBeforeInlayHints);
        }
    }
}

void ScrivelLanguageSession::hideInlayHints()
{
    if (!m_inlayHintsShown)
        return;
    m_inlayHintsShown = false;
    m_inlayHints = {};
    // Restores the earlier state instead of simply unlocking: a document that was read-only before
    // the hints stays so.
    m_document.setReadOnly(m_readOnlyBeforeInlayHints);
    Q_EMIT changed(ScrivelChange::inlayHints);
}

// --- ccls highlights ---

QList<LspSemanticToken> ScrivelLanguageSession::convertCclsSymbolsToTokens(const QVariantList& symbols) const
{
    // Each symbol can bring its places in two forms: lsRanges with lines and characters, or ranges
    // with offsets into the document. The second is read only when the first is empty, so a symbol
    // that carries both is not coloured twice.
    QList<LspSemanticToken> tokens;
    const qint64 documentLength = m_document.length();
    for (const QVariant& entry : symbols) {
        if (!isMap(entry))
            continue;
        const QVariantMap symbol = entry.toMap();
        const int kind = lspMapInt(symbol.value(u"kind"_s)).value_or(0);
        const int storage = lspMapInt(symbol.value(u"storage"_s)).value_or(0);
        const QString name = cclsKindName(kind);
        // Kind, name and storage are the same for all places of a symbol; only line, start and
        // length differ from call to call.
        auto add = [&](int line, int start, int length) {
            tokens.append(LspSemanticToken{line, start, length, kind, name, storage});
        };
        const QVariantList lsRanges = symbol.value(u"lsRanges"_s).toList();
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
                    // A token lies on one line, so a range that ends on another is skipped.
                    if (lspMapInt(to.value(u"line"_s)) != line)
                        continue;
                }
                // Also catches an entry that is neither list nor map, since its three values were
                // never set. Empty and reversed ranges are dropped.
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
            // The offsets come from the server and may not fit the text held here, so they are
            // checked before the document is asked for their lines.
            if (!left || !right || *left < 0 || *right > documentLength)
                continue;
            const qint64 line = m_document.getLineAtOffset(ScalarOffset(*left));
            if (m_document.getLineAtOffset(ScalarOffset(*right)) != line)
                continue;
            // Turns the document offset into a column: on a line that starts at offset 100, L 104
            // and R 109 give start 4 and length 5.
            add(int(line), int(ScalarOffset(*left) - m_document.getLineStartOffset(line)), *right - *left);
        }
    }
    return tokens;
}

void ScrivelLanguageSession::scheduleCclsRefresh()
{
    ensureTimer(m_cclsTimer)->start(cclsDebounce, false, [this] {
        // The document is sent again only if a ccls highlight notification has come in, so for
        // other servers the timer ends here without effect.
        if (m_disposed || !m_documentOpen || !m_cclsHighlightReceived || !m_document.openedFilePath())
            return;
        // This runs from a timer, with no caller to handle an exception; it is logged here so that
        // it does not escape into the event loop.
        try {
            sendWholeTextAndSave();
        } catch (const std::exception& error) {
            ControllerLsp::log(u"LSP document sync failed: "_s, error);
        }
    });
}

// --- Definition links ---

bool ScrivelLanguageSession::definitionLinksEnabled() const
{
    // Links need a handler. The gate is optional: without one nothing holds them back.
    return m_goToDefinitionHandler && (!m_gates || m_gates->definitionLinksReady());
}

void ScrivelLanguageSession::goToDefinition(ScalarOffset offset, QPointF globalPosition) const
{
    // The gate is not asked again here; a caller that cares checks definitionLinksEnabled first.
    if (m_goToDefinitionHandler)
        m_goToDefinitionHandler(offset, globalPosition);
}

// --- Colours set from outside (screenshots, checks) ---

void ScrivelLanguageSession::setDocumentColors(QList<DocumentColor> colors)
{
    // The next successful fetchDocumentColors replaces these values.
    m_documentColors = std::move(colors);
    Q_EMIT changed(ScrivelChange::documentColors);
}
