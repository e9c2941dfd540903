#pragma once
// Mention tokens in the composer's text as pills: the composer field keeps
// them whole while the user edits (AiComposerMentionField) and draws them in
// the colours of their category; a sent message shows them the same way in
// read-only, selectable text (AiComposerMentionRichText). A pill covers
// exactly the token's characters, so offsets stay those of the plain text.
// An attachment pill whose image has a file on disk or a stored copy opens
// the image viewer on a click.

#include "model/message/chat_attachment_preview_source.h"
#include "model/message/message_attachment_model.h"
#include "services/ai/context/ai_composer_mention_formatter.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QTextEdit>

#include <functional>
#include <memory>
#include <optional>

class OrvaneTextField;
class QPlainTextEdit;

// A token body (an attachment's file name) to its preview, or none.
using AiComposerAttachmentLookup = std::function<std::optional<ChatAttachmentPreviewSource>(const QString& body)>;

namespace AiComposerMentionPills {
// The pill look of a token (weight 600, the category's colours) over the text's own family and size.
QTextCharFormat formatFor(const QString& token);
// The preview an attachment token's click opens: an image with a local file
// or a stored copy; none for other tokens or without a lookup.
std::optional<ChatAttachmentPreviewSource> previewFor(const QString& token, const AiComposerAttachmentLookup& lookup);
// The lookups of pending and of sent attachments: the first image of that name.
AiComposerAttachmentLookup pendingLookup(const QList<ChatPendingAttachmentModel>& attachments);
AiComposerAttachmentLookup messageLookup(const QList<MessageAttachmentModel>& attachments);
// Opens the attachment image viewer on the source.
void openPreview(QWidget* context, const ChatAttachmentPreviewSource& source);
} // namespace AiComposerMentionPills

// Paints the committed tokens of a document as pills.
class AiComposerMentionHighlighter final : public QSyntaxHighlighter {
public:
    explicit AiComposerMentionHighlighter(QTextDocument* document);
    // Repaints when the tokens differ from those painted.
    void setTokens(const QList<AiComposerMentionToken>& tokens);
    const QList<AiComposerMentionToken>& tokens() const { return m_tokens; }

protected:
    void highlightBlock(const QString& text) override;

private:
    QList<AiComposerMentionToken> m_tokens;
};

// The composer field's token rules. The bar calls afterEdit() for each edit
// the user makes and afterCaretMove() for each caret move; both put the
// value the rules give back into the field when it differs.
class AiComposerMentionField final : public QObject {
    Q_OBJECT
public:
    // A "/" or "@" the user types starts a trigger; typing on at its end
    // extends the query, also once the query reads like a finished token
    // ("@lib/"), until the caret moves away or the program sets the text.
    explicit AiComposerMentionField(OrvaneTextField& field, QObject* parent = nullptr);

    // The field's value after the rules (single-character edits only; a
    // paste, a cut or input-method text passes as it is).
    TextEditingValue afterEdit();
    void afterCaretMove();
    // The program set the field's value: it is the new base of the next edit.
    void resync();
    void setPendingAttachments(const QList<ChatPendingAttachmentModel>& attachments);

    // While the rules put their value into the field (its change signals
    // then belong to the edit being handled).
    bool isPutting() const { return m_putting; }
    // The tokens drawn as pills now.
    const QList<AiComposerMentionToken>& pills() const { return m_highlighter->tokens(); }
    // The trigger being typed at the value's caret, unless the caret touches a committed token.
    static std::optional<AiComposerTextRange> typingExclusionFor(const TextEditingValue& value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<AiComposerTextRange> editExclusionFor(const TextEditingValue& value) const;
    void put(const TextEditingValue& value);
    void repaint();

    OrvaneTextField& m_field;
    QPlainTextEdit* m_editor;
    // Where the trigger being typed starts.
    std::optional<int> m_typedTriggerStart;
    AiComposerMentionHighlighter* m_highlighter;
    AiComposerAttachmentLookup m_lookup;
    TextEditingValue m_last;
    bool m_putting = false;
    bool m_undoing = false;
};

// The read-only text of a sent message with its tokens as pills.
class AiComposerMentionRichText final : public QTextEdit {
    Q_OBJECT
public:
    AiComposerMentionRichText(const QString& text, const QList<MessageAttachmentModel>& attachments,
                              QWidget* parent = nullptr);
    QString text() const { return m_text; }
    // The preview a click at this text offset opens, if any.
    std::optional<ChatAttachmentPreviewSource> previewAt(int offset) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString m_text;
    AiComposerAttachmentLookup m_lookup;
    QList<AiComposerMentionToken> m_tokens;
    // The measures of the text as it is, dropped when it changes.
    mutable QHash<int, int> m_heightsByWidth;
    mutable int m_idealWidth = -1;
    // A copy of the text measured at the widths asked, made once per text.
    QTextDocument& measuringDocument() const;
    mutable std::unique_ptr<QTextDocument> m_measuring;
};
