/*
 * Colours the mentions in the composer's text, keeps them whole while the user edits, and shows
 * them again in sent messages, where an image mention opens its preview. For the composer,
 * afterEdit() and afterCaretMove() compare the field with the last value seen, let the formatter's
 * rules correct it, write a correction back through put() and recolour the tokens; resync()
 * accepts the field's value without the rules. The last value is the shared state that all of this
 * rests on, so it is stored before each repaint. The sent message finds its tokens once, at
 * construction, and otherwise mostly measures its own height.
 */
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_mention_text.h"

#include "infra/pickers/chat_attachment_mime.h"
#include "infra/theme_helper/theme_helper.h"
#include "kernels/js/js_text.h"
#include "services/ai/composer/ai_composer_slash_trigger.h"
#include "widgets/common/text_input/orvane_text_field.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_context_chips_row.h"
#include "infra/crash/guarded_scope.h"
#include "widgets/project_editor_view/ai_assistant/parts/chat_attachment_image_viewer_widget.h"
#include "widgets/project_editor_view/ai_assistant/parts/ai_message_text_size.h"
#include "widgets/project_editor_view/ai_assistant/parts/ai_work_log_text.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace Mention = AiComposerMentionFormatter;

namespace {

// A token covers its start but not its end: one from 3 to 8 is hit at 3 and at 7, not at 8. The
// result points into the given list and is valid only as long as that list lives unchanged.
const AiComposerMentionToken* tokenAt(const QList<AiComposerMentionToken>& tokens, int offset)
{
    for (const AiComposerMentionToken& token : tokens)
        if (token.start <= offset && offset < token.end)
            return &token;
    return nullptr;
}

} // namespace

namespace AiComposerMentionPills {

// The colours come from the same table as the chips, so a mention and its chip match. The format
// holds plain QColor values, fixed at the moment it is made.
QTextCharFormat formatFor(const QString& token)
{
    const AiComposerChipColors colors = AiComposerChipStyle::colorsFor(Mention::categoryForToken(token));
    QTextCharFormat format;
    format.setFontWeight(QFont::DemiBold);
    format.setForeground(colors.foreground.toQColor());
    format.setBackground(colors.background.toQColor());
    return format;
}

// Yields a source only for an attachment token that the lookup knows as an image and that has a
// local path or a stored address that is not blank. An empty lookup is allowed and means no
// previews.
std::optional<ChatAttachmentPreviewSource> previewFor(const QString& token, const AiComposerAttachmentLookup& lookup)
{
    if (!lookup || !Mention::isAttachmentToken(token))
        return std::nullopt;
    const std::optional<ChatAttachmentPreviewSource> source = lookup(Mention::bodyFromMentionToken(token));
    if (!source || !ChatAttachmentMime::isImageMime(source->mimeType))
        return std::nullopt;
    const bool local = source->localPath && !jsIsBlank(*source->localPath);
    const bool stored = source->storageUrl && !jsIsBlank(*source->storageUrl);
    if (!local && !stored)
        return std::nullopt;
    return source;
}

// The returned function keeps its own copy of the list and so may outlive the caller's. Names are
// matched exactly and the first image with the name wins; a file of another type with the same
// name is passed over. An empty list gives an empty function, which previewFor() turns down at
// once.
AiComposerAttachmentLookup pendingLookup(const QList<ChatPendingAttachmentModel>& attachments)
{
    if (attachments.isEmpty())
        return {};
    return [attachments](const QString& body) -> std::optional<ChatAttachmentPreviewSource> {
        for (const ChatPendingAttachmentModel& attachment : attachments)
            if (attachment.fileName == body && ChatAttachmentMime::isImageMime(attachment.mimeType))
                return ChatAttachmentPreviewSource::fromPending(attachment);
        return std::nullopt;
    };
}

// Works as pendingLookup() does, over the attachments of a sent message.
AiComposerAttachmentLookup messageLookup(const QList<MessageAttachmentModel>& attachments)
{
    if (attachments.isEmpty())
        return {};
    return [attachments](const QString& body) -> std::optional<ChatAttachmentPreviewSource> {
        for (const MessageAttachmentModel& attachment : attachments)
            if (attachment.fileName == body && ChatAttachmentMime::isImageMime(attachment.mimeType))
                return ChatAttachmentPreviewSource::fromMessage(attachment);
        return std::nullopt;
    };
}

void openPreview(QWidget* context, const ChatAttachmentPreviewSource& source)
{
    GuardedScope::start(ChatAttachmentImageViewerWidget::show(context, source));
}

} // namespace AiComposerMentionPills

// --- Highlighter -------------------------------------------------------------------

AiComposerMentionHighlighter::AiComposerMentionHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {}

void AiComposerMentionHighlighter::setTokens(const QList<AiComposerMentionToken>& tokens)
{
    // The field repaints after each caret move as well, and mostly with the same tokens; this
    // check spares the whole document a new highlighting then.
    if (tokens == m_tokens)
        return;
    m_tokens = tokens;
    rehighlight();
}

// Token offsets count from the start of the document, setFormat() counts from the start of the
// block, so each token is clipped to the block and shifted. With a block from 10 to 30 and a token
// from 25 to 35 this colours 5 characters from 15 on; the next block, starting at 31, colours its
// first 4.
void AiComposerMentionHighlighter::highlightBlock(const QString& text)
{
    const int position = currentBlock().position();
    const int end = position + int(text.size());
    for (const AiComposerMentionToken& token : m_tokens) {
        const int from = std::max(token.start, position);
        const int to = std::min(token.end, end);
        if (from < to)
            setFormat(from - position, to - from, AiComposerMentionPills::formatFor(token.text));
    }
}

// --- Field -------------------------------------------------------------------------

AiComposerMentionField::AiComposerMentionField(OrvaneTextField& field, QObject* parent)
    : QObject(parent), m_field(field), m_editor(field.plainTextEdit()),
      m_highlighter(new AiComposerMentionHighlighter(m_editor->document())), m_last(field.value())
{
    // Mouse events arrive at the viewport and key presses at the editor itself, so both are
    // watched.
    m_editor->viewport()->installEventFilter(this);
    m_editor->installEventFilter(this);
    repaint();
}

// The range from the active trigger to the caret, which is still being typed and must not count as
// a finished mention. With a trigger at 4 and the caret at 7 it is 4 to 7. Painting and caret
// moves use this form.
std::optional<AiComposerTextRange> AiComposerMentionField::typingExclusionFor(const TextEditingValue& value)
{
    const int caret = value.selectionExtent;
    const std::optional<AiComposerSlashTrigger> trigger = AiComposerSlashTrigger::detect(caret, value.text, true);
    if (!trigger)
        return std::nullopt;
    return AiComposerTextRange{trigger->start, caret};
}

// Stricter than typingExclusionFor(): text before the caret that already looks like a finished
// mention is exempt from the edit rules only if its sigil was typed just now, which
// m_typedTriggerStart records. Otherwise nothing is exempt, and an edit at the end of an existing
// mention is treated as an edit of that mention.
std::optional<AiComposerTextRange> AiComposerMentionField::editExclusionFor(const TextEditingValue& value) const
{
    const int caret = value.selectionExtent;
    const std::optional<AiComposerSlashTrigger> trigger = AiComposerSlashTrigger::detect(caret, value.text);
    if (!trigger)
        return std::nullopt;
    const AiComposerTextRange range{trigger->start, caret};
    if (!Mention::looksLikeCommittedMentionToken(trigger->trigger + trigger->query))
        return range;
    if (m_typedTriggerStart == trigger->start)
        return range;
    return std::nullopt;
}

void AiComposerMentionField::put(const TextEditingValue& value)
{
    // The edit and the selection set below may report back into afterEdit() and afterCaretMove();
    // the flag makes both leave the field alone until the correction is complete.
    m_putting = true;
    // The changed span only, as one edit of the document: the user's undo
    // history stays (one undo brings back what the rules replaced).
    const QString current = m_editor->toPlainText();
    if (current != value.text) {
        // Finds the common start and the common end, and replaces what lies between. Going from
        // "ab @x cd" to "ab cd", the start stops at 3 and the ends at 6 and 3, so "@x " is removed
        // and nothing is inserted. The ends never pass the start, or "aa" to "a" would count the
        // same letter twice.
        int start = 0;
        const int limit = int(std::min(current.size(), value.text.size()));
        while (start < limit && current[start] == value.text[start])
            ++start;
        int oldEnd = int(current.size());
        int newEnd = int(value.text.size());
        while (oldEnd > start && newEnd > start && current[oldEnd - 1] == value.text[newEnd - 1]) {
            --oldEnd;
            --newEnd;
        }
        QTextCursor cursor(m_editor->document());
        cursor.beginEditBlock();
        cursor.setPosition(start);
        cursor.setPosition(oldEnd, QTextCursor::KeepAnchor);
        cursor.insertText(value.text.mid(start, newEnd - start));
        cursor.endEditBlock();
    }
    m_field.setValue(value); // the text is the same now: only the selection is set
    m_putting = false;
}

// Returns the value the field holds after the rules, which can differ from what was typed, so a
// caller should go on with this one. The rules are skipped for undo and redo, for bulk edits and
// when the text is unchanged, but the last value, the trigger and the colours are brought up to
// date even then.
TextEditingValue AiComposerMentionField::afterEdit()
{
    if (m_putting)
        return m_field.value();
    const TextEditingValue next = m_field.value();
    TextEditingValue result = next;
    if (next.text != m_last.text && !m_undoing && !Mention::isBulkEdit(next, m_last))
        result = Mention::normalizeEdit(editExclusionFor(next), next, m_last);
    if (result != next)
        put(result);
    // Read back from the field rather than taken from the result, so that the next comparison
    // starts from what the editor really holds.
    m_last = m_field.value();
    // A sigil just typed starts a trigger; typing on at its end keeps it.
    const int caret = m_last.selectionExtent;
    // With "hi @" and the caret at 4 the trigger starts at 3 and has no query, so 3 is remembered;
    // typing "m" leaves the start at 3 and the memory stays. A trigger that starts elsewhere, or
    // none at all, clears it. The length check skips edits whose length the rules changed.
    const std::optional<AiComposerSlashTrigger> trigger = AiComposerSlashTrigger::detect(caret, m_last.text);
    if (!trigger)
        m_typedTriggerStart.reset();
    else if (trigger->query.isEmpty() && trigger->start == caret - 1 && m_last.text.size() == next.text.size())
        m_typedTriggerStart = trigger->start;
    else if (m_typedTriggerStart != trigger->start)
        m_typedTriggerStart.reset();
    repaint();
    return m_last;
}

void AiComposerMentionField::afterCaretMove()
{
    if (m_putting)
        return;
    const TextEditingValue next = m_field.value();
    if (next.text != m_last.text)
        return; // an edit: afterEdit() takes it
    // A real move ends the typing of a mention, so the remembered trigger is dropped before the
    // rules see the new selection. A report without a move, such as one that follows afterEdit(),
    // must not drop it, or the mention being typed would lose its exemption.
    if (next != m_last) {
        m_typedTriggerStart.reset();
        const TextEditingValue result = Mention::normalizeEdit(typingExclusionFor(next), next, m_last);
        if (result != next)
            put(result);
        m_last = m_field.value();
    }
    repaint();
}

// For text the program has put into the field: it becomes the new starting point as it stands.
// Without this the next edit would be compared with the former text and the rules would read the
// whole difference as typing.
void AiComposerMentionField::resync()
{
    m_typedTriggerStart.reset();
    m_last = m_field.value();
    repaint();
}

// Needs no repaint, as the lookup decides only about previews and is asked again at each mouse
// event.
void AiComposerMentionField::setPendingAttachments(const QList<ChatPendingAttachmentModel>& attachments)
{
    m_lookup = AiComposerMentionPills::pendingLookup(attachments);
}

// Works from the last value, not from the field, so that value must be stored first. The mention
// under the caret that is still being typed stays uncoloured.
void AiComposerMentionField::repaint()
{
    m_highlighter->setTokens(Mention::tokensIn(m_last.text, typingExclusionFor(m_last)));
}

bool AiComposerMentionField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_editor && event->type() == QEvent::KeyPress) {
        // Undo and redo give back earlier texts as they were: the rules,
        // which would read them as new typing, leave them alone.
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool undo = key->matches(QKeySequence::Undo);
        if (undo || key->matches(QKeySequence::Redo)) {
            // undo() and redo() change the text before they return, so an edit reported from
            // within them finds the flag set. The key press is then reported as handled, or the
            // editor would undo a second step.
            m_undoing = true;
            if (undo)
                m_editor->undo();
            else
                m_editor->redo();
            m_undoing = false;
            return true;
        }
        return false;
    }
    // The event's type first: the editor is asked for its viewport only for a
    // mouse event, never while it is being destroyed and its children still
    // send their last events.
    if (event->type() != QEvent::MouseMove && event->type() != QEvent::MouseButtonRelease)
        return false;
    if (watched == m_editor->viewport()) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The pointer's position becomes a text offset, and that offset is looked up among the
        // tokens. Moving sets the hand cursor over an image mention; a left release opens it
        // unless text is selected, so that ending a drag over a mention does not. The event goes
        // on to the editor either way, which still places its caret.
        const int offset = m_editor->cursorForPosition(mouse->position().toPoint()).position();
        const AiComposerMentionToken* token = tokenAt(pills(), offset);
        const std::optional<ChatAttachmentPreviewSource> preview =
            token ? AiComposerMentionPills::previewFor(token->text, m_lookup) : std::nullopt;
        if (event->type() == QEvent::MouseMove)
            m_editor->viewport()->setCursor(preview ? Qt::PointingHandCursor : Qt::IBeamCursor);
        else if (preview && mouse->button() == Qt::LeftButton && !m_editor->textCursor().hasSelection())
            AiComposerMentionPills::openPreview(m_editor, *preview);
    }
    return false;
}

// --- Sent message --------------------------------------------------------------------

AiComposerMentionRichText::AiComposerMentionRichText(const QString& text,
                                                     const QList<MessageAttachmentModel>& attachments,
                                                     QWidget* parent)
    : QTextEdit(parent), m_text(text), m_lookup(AiComposerMentionPills::messageLookup(attachments)),
      m_tokens(Mention::tokensIn(text))
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    // No scroll bars are needed, as resizeEvent() fixes the height to that of the whole text.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    // Without tracking, moves would arrive only while a button is held and the hand cursor would
    // not appear on plain hovering.
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    // A transparent viewport over the bubble without a style sheet: one on
    // every sent message would restyle and polish each text edit again.
    QPalette transparent = palette();
    transparent.setBrush(QPalette::Base, Qt::transparent);
    setPalette(transparent);
    const QFont font = aiWorkLogFont(aiMessageTextSize(AiMessageTextSize::size13));
    document()->setDefaultFont(font);
    document()->setDocumentMargin(0);
    // The three cached measurements hold for one text only and are dropped together. A width of -1
    // means not measured yet.
    connect(document(), &QTextDocument::contentsChanged, this, [this] {
        m_heightsByWidth.clear();
        m_idealWidth = -1;
        m_measuring.reset();
    });

    QTextCharFormat plain;
    plain.setFont(font);
    plain.setForeground(ThemeHelper::text.toQColor());
    QTextCursor cursor(document());
    // Alternates the plain text between tokens with the tokens themselves: in "hi @a.png ok" with
    // a token from 3 to 9 it inserts "hi ", the pill and " ok". This relies on tokens in text
    // order that do not overlap. previewAt() later compares document positions with the same
    // offsets, so nothing may be added to the text here.
    int at = 0;
    for (const AiComposerMentionToken& token : m_tokens) {
        cursor.insertText(text.mid(at, token.start - at), plain);
        // Starting from the plain format keeps the message's font size; the pill adds its weight
        // and colours.
        QTextCharFormat pill = plain;
        pill.merge(AiComposerMentionPills::formatFor(token.text));
        cursor.insertText(token.text, pill);
        at = token.end;
    }
    cursor.insertText(text.mid(at), plain);
}

std::optional<ChatAttachmentPreviewSource> AiComposerMentionRichText::previewAt(int offset) const
{
    const AiComposerMentionToken* token = tokenAt(m_tokens, offset);
    return token ? AiComposerMentionPills::previewFor(token->text, m_lookup) : std::nullopt;
}

// A copy is measured so that trying out a width does not lay out the visible document again. It is
// made on first use and serves for further widths until the text changes.
QTextDocument& AiComposerMentionRichText::measuringDocument() const
{
    if (!m_measuring)
        m_measuring.reset(document()->clone());
    return *m_measuring;
}

int AiComposerMentionRichText::heightForWidth(int width) const
{
    // Layouts ask again and again while a transcript scrolls; each answer is
    // a layout of a copy of the document, so it is kept until the text changes.
    if (const auto known = m_heightsByWidth.constFind(width); known != m_heightsByWidth.cend())
        return *known;
    QTextDocument& measured = measuringDocument();
    measured.setTextWidth(width);
    const int height = qCeil(measured.size().height());
    m_heightsByWidth.insert(width, height);
    return height;
}

// The width is that of the text without forced wrapping, rounded up with one pixel to spare so
// that rounding does not push the last word onto a new line. The height belongs to the present
// width, or to the ideal one before the widget has any.
QSize AiComposerMentionRichText::sizeHint() const
{
    if (m_idealWidth < 0) {
        std::unique_ptr<QTextDocument> measured(document()->clone());
        m_idealWidth = qCeil(measured->idealWidth()) + 1;
    }
    return {m_idealWidth, heightForWidth(width() > 0 ? width() : m_idealWidth)};
}

QSize AiComposerMentionRichText::minimumSizeHint() const
{
    // A minimum width of 0 lets the layout narrow the message at will, while the height still
    // covers the whole text.
    return {0, heightForWidth(width() > 0 ? width() : sizeHint().width())};
}

void AiComposerMentionRichText::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    const int height = heightForWidth(width());
    // Setting the height brings another resize; as the width is the same by then, the height
    // matches and the chain ends here.
    if (minimumHeight() != height) {
        setMinimumHeight(height);
        setMaximumHeight(height);
        updateGeometry();
    }
}

void AiComposerMentionRichText::mouseMoveEvent(QMouseEvent* event)
{
    // QTextEdit goes first, so that a running selection follows the pointer and the cursor shape
    // set below is the one that stays.
    QTextEdit::mouseMoveEvent(event);
    const int offset = cursorForPosition(event->position().toPoint()).position();
    viewport()->setCursor(previewAt(offset) ? Qt::PointingHandCursor : Qt::IBeamCursor);
}

void AiComposerMentionRichText::mouseReleaseEvent(QMouseEvent* event)
{
    // QTextEdit must finish the click first, because the selection tested next tells a plain click
    // from the end of a drag.
    QTextEdit::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || textCursor().hasSelection())
        return;
    if (const std::optional<ChatAttachmentPreviewSource> preview =
            previewAt(cursorForPosition(event->position().toPoint()).position()))
        AiComposerMentionPills::openPreview(this, *preview);
}
