/*
 * Collects what the document, the view and the language session report in m_pending and hands it
 * to listeners as one changed signal. Document and view reports only add to that record, while a
 * session report or a finished command sends it through notifyListeners. Loading text and setting
 * a selection follow the same order: bring the document up to date, store the selection in the
 * view, mark the platform projection dirty, notify last.
 */
#include "services/scrivel/controller.h"

#include "infra/clock/app_clock.h"
#include "services/scrivel/fold_ranges.h"

#include <stdexcept>

// Members are built in declaration order, so the document exists before the view, and both before
// the session that refers to them.
ScrivelController::ScrivelController() : m_view(m_document), m_language(m_document, m_view)
{
    connect(&m_document, &ScrivelDocument::changed, this, &ScrivelController::documentChanged);
    connect(&m_document, &ScrivelDocument::historyApplied, this, &ScrivelController::historyApplied);
    connect(&m_view, &ScrivelView::changed, this, [this](ScrivelChange::Kind kind) { m_pending.kinds |= kind; });
    connect(&m_language, &ScrivelLanguageSession::changed, this, &ScrivelController::announce);
    m_language.setWorkspaceEditHandler([this](QVariant edit) { return applyWorkspaceEdit(std::move(edit)); });
    // The server's ranges come first wherever it gave one.
    m_document.foldRanges().setServerRangesReader(
        [this]() -> const std::optional<FoldingMap>& { return m_language.lspFoldRanges(); });
    // The session's change watcher is the first listener, ahead of every
    // other one.
    connect(this, &ScrivelController::changed, &m_language, [this] { m_language.watchEditorChange(); });
}

// Members are destroyed in reverse order, so without this the document would for a while hold a
// reader that calls into a destroyed session.
ScrivelController::~ScrivelController()
{
    // The session goes before the document.
    m_document.foldRanges().setServerRangesReader({});
}

// --- What changed ---

void ScrivelController::documentChanged(const DocumentChange& change)
{
    // A later report replaces an earlier range or line rather than merging with it, while
    // linesChanged stays true once set.
    if (change.range)
        m_pending.range = change.range;
    if (change.line)
        m_pending.line = change.line;
    m_pending.linesChanged = m_pending.linesChanged || change.linesChanged;
    // Edits gathered before a reset describe text that is gone, so they are dropped; an edit
    // carried by the reset report itself is not added.
    if (change.reset) {
        m_pending.textReset = true;
        m_pending.edits.clear();
        m_pending.editsIncomplete = false;
    } else if (change.edit) {
        m_pending.addEdit(*change.edit);
    }
    // Typing wins over text: a typed change that has a range is marked typing only.
    if (change.typing)
        m_pending.kinds |= ScrivelChange::typing;
    else if (change.range)
        m_pending.kinds |= ScrivelChange::text;
}

void ScrivelController::historyApplied(const EditOperation& entry)
{
    if (entry.kind() == EditOperation::Kind::compound) {
        const auto& group = static_cast<const CompoundOperation&>(entry);
        // An empty group restores the extra carets alone; the selection stays and nothing is
        // synced or notified from here.
        if (group.operations.isEmpty()) {
            restoreMultiCursorsFromOperation(entry);
            return;
        }
        // Edits all over: the whole text counts as changed.
        if (group.operations.size() > 1)
            m_pending.range = TextRange{ScalarOffset(0), m_document.end()};
    }
    m_view.storeSelection(entry.selectionAfter);
    restoreMultiCursorsFromOperation(entry);
    m_language.scheduleFullSync();
    invalidateImeSnapshotAndScheduleSync();
    notifyListeners();
}

void ScrivelController::restoreMultiCursorsFromOperation(const EditOperation& entry)
{
    // An entry without extra carets still goes on when the view has some, which clears them.
    if (entry.multiCursorsAfter.isEmpty() && m_view.multiCursors().isEmpty())
        return;
    m_view.setMultiCursors(entry.multiCursorsAfter);
}

void ScrivelController::announce(quint32 kinds)
{
    m_pending.kinds |= kinds;
    notifyListeners();
}

void ScrivelController::notifyListeners()
{
    // The record is emptied before the signal goes out, so a change made by a listener starts a
    // new record instead of repeating this one. After disposal it is emptied and not sent.
    const ScrivelChange change = std::exchange(m_pending, ScrivelChange{});
    if (!m_disposed)
        Q_EMIT changed(change);
}

// --- The whole text and the file ---

void ScrivelController::setText(const TextSnapshot& text)
{
    m_document.setText(text);
    const TextSelection caret = TextSelection::collapsed(m_document.end());
    m_view.storeSelection(caret);
    // The platform is sent the new value; nothing it sent before stands.
    m_lastSentSelection = Utf16Selection::collapsed(Utf16Offset(caret.extentOffset.value()));
    m_projectionDirty = true;
    notifyListeners();
}

void ScrivelController::setOpenedFile(const QString& path)
{
    // The path is bound only once its text could be read, so a failed read
    // never leaves the document showing one file while bound to another.
    const QString text = ScrivelDocument::readFile(path);
    // Compared before the new path is bound; reopening the same file reloads its text without
    // calling openDocument.
    const bool newPath = m_document.openedFilePath() != path;
    m_document.setOpenedFilePath(path);
    setText(text);
    if (newPath)
        m_language.openDocument();
}

// --- Selection ---

void ScrivelController::applySelection(TextSelection selection, bool clamp, bool immediately, bool publicSetter)
{
    // Compared before clamping: in a text of 10 scalars with the caret at 10, setSelectionSilently
    // to 15 differs, is clamped to 10 and still notifies.
    if (selection == m_view.selection())
        return;
    // Remembered on entry because the commit ends the composition and may move the requested
    // offsets.
    const bool composing = hasActiveComposition();
    if (composing)
        commitCompositionAndRemapSelection(selection);
    m_preCompositionSelection.reset();
    // Only setSelection is a public setter, so the flush here and the sync below are skipped just
    // when it interrupts a composition.
    if (!(composing && publicSetter))
        m_document.flushBuffer();
    if (clamp) {
        // Read after the commit and the flush, since both can change the length.
        const ScalarOffset end = m_document.end();
        selection.baseOffset = std::clamp(selection.baseOffset, ScalarOffset(0), end);
        selection.extentOffset = std::clamp(selection.extentOffset, ScalarOffset(0), end);
    }
    m_view.storeSelection(selection);
    m_pending.kinds |= ScrivelChange::selection;
    m_language.setActivelyEditing(false);
    m_projectionDirty = true;
    // Runs once the new selection is stored and the projection marked dirty, so the handler finds
    // the new state.
    if (composing && m_resetImeConnection)
        m_resetImeConnection();
    if (immediately)
        m_pending.revealCaretImmediately = true;
    if (!(composing && publicSetter))
        syncToConnection();
    notifyListeners();
}

void ScrivelController::setSelection(const TextSelection& selection)
{
    applySelection(selection, false, false, true);
}

// Does notify; unlike setSelectionImmediately, it leaves revealCaretImmediately as it is.
void ScrivelController::setSelectionSilently(const TextSelection& selection)
{
    applySelection(selection, true, false, false);
}

void ScrivelController::setSelectionImmediately(const TextSelection& selection)
{
    applySelection(selection, true, true, false);
}

// --- View ---

void ScrivelController::setSearchHighlights(QList<SearchHighlight> highlights)
{
    m_view.setSearchHighlights(std::move(highlights));
    notifyListeners();
}

void ScrivelController::scrollToLine(qint64 line, bool flashLine)
{
    if (!m_view.canScroll())
        throw std::logic_error("Bad state: Editor is not initialized");
    const qint64 count = m_document.lineCount();
    // With 10 lines, 0 to 9 pass and 10 throws. std::out_of_range derives from std::logic_error,
    // so a caller telling the two apart must catch it first.
    if (line < 0 || line >= count) {
        throw std::out_of_range(QString("RangeError (line): Invalid value: Not in inclusive range 0..%1: %2")
                                    .arg(count - 1)
                                    .arg(line)
                                    .toStdString());
    }
    m_view.scrollToLine(line, flashLine);
}

void ScrivelController::dispose()
{
    if (m_disposed)
        return;
    // Set before the teardown, so a notification raised during it is not sent.
    m_disposed = true;
    m_document.setUndoController(nullptr);
    m_language.dispose();
    disconnect(this, &ScrivelController::changed, nullptr, nullptr);
}
