/*
 * Fits the editor's height to the lines it shows and tells the user's edits from text set by code.
 * Changes of text, width, hint or font lead to fitHeight(), which gets its line count from
 * visibleLines(). setPromptText() raises m_settingText while it works, so the textChanged handler
 * still refits the height but emits no edited(). The field also filters its window's events,
 * because the text size has to be read again when the window is resized.
 */
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_prompt_field.h"

#include "infra/custom_text_size/custom_text_size.h"
#include "infra/theme_helper/theme_helper.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>

AiComposerPromptField::AiComposerPromptField(QWidget* parent) : QPlainTextEdit(parent)
{
    setFrameShape(QFrame::NoFrame);
    setTabChangesFocus(false);
    setAcceptDrops(false); // drops belong to the composer box
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    applyTextSize();
    document()->setDocumentMargin(2);
    viewport()->setAutoFillBackground(false);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, ThemeHelper::transparent.toQColor());
    colours.setColor(QPalette::Text, ThemeHelper::text.toQColor());
    colours.setColor(QPalette::PlaceholderText, ThemeHelper::textMuted.toQColor());
    setPalette(colours);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        fitHeight();
        if (!m_settingText)
            Q_EMIT edited(toPlainText());
    });
    // applyTextSize() fits only when the font differs, and the document margin was set after it,
    // so the first height is settled here.
    fitHeight();
}

void AiComposerPromptField::setPromptText(const QString& text, int caret)
{
    m_settingText = true;
    // Setting equal text again would throw away the undo history, so in that case only the caret
    // moves.
    if (text != toPlainText())
        setPlainText(text);
    QTextCursor cursor = textCursor();
    // A caret of 12 in a text of 5 characters lands at 5, and -1 lands at 0.
    cursor.setPosition(qBound(0, caret, int(toPlainText().size())));
    setTextCursor(cursor);
    m_settingText = false;
}

void AiComposerPromptField::setHint(const QString& hint, bool accent)
{
    QPalette colours = palette();
    colours.setColor(QPalette::PlaceholderText, (accent ? ThemeHelper::primary : ThemeHelper::textMuted).toQColor());
    setPalette(colours);
    if (placeholderText() != hint) {
        setPlaceholderText(hint);
        fitHeight();
    }
    viewport()->update();
}

int AiComposerPromptField::visibleLines() const
{
    int lines = 0;
    if (toPlainText().isEmpty()) {
        lines = int(placeholderText().count(QLatin1Char('\n'))) + 1;
    } else {
        // A block is one paragraph, and its layout counts the wrapped lines too: three paragraphs
        // of which one wraps once give 4. A block not laid out yet counts as one line.
        for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
            lines += qMax(1, block.layout() ? block.layout()->lineCount() : 1);
    }
    return qBound(minLines, lines, maxLines);
}

void AiComposerPromptField::fitHeight()
{
    const int lineHeight = fontMetrics().lineSpacing();
    const int margins = int(2 * document()->documentMargin()) + contentsMargins().top() + contentsMargins().bottom();
    // With 3 lines of 16 px, a document margin of 2 and no contents margins this is 48 + 4 + 2 =
    // 54.
    const int height = visibleLines() * lineHeight + margins + 2;
    // A changed height causes a resize event, which calls this method again; the comparison ends
    // that loop.
    if (height != this->height())
        setFixedHeight(height);
}

void AiComposerPromptField::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Tested before the submit case, so the line break works whether or not submitting is on. The
    // inserted text replaces any selection.
    if (enter && event->modifiers().testFlag(Qt::ShiftModifier)) {
        insertPlainText(QStringLiteral("\n"));
        event->accept();
        return;
    }
    // Only Shift is told apart, so Enter with Ctrl submits too. With submitting off, Enter falls
    // through to the base class.
    if (enter && m_submitOnEnter) {
        event->accept();
        Q_EMIT submitted();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void AiComposerPromptField::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    fitHeight(); // wrapping follows the width
}

void AiComposerPromptField::applyTextSize()
{
    QFont font(ThemeHelper::fontFamily);
    // The rounded size is held at 9 px or more, however small the scaled value gets.
    font.setPixelSize(qMax(9, qRound(CustomTextSize::size12())));
    if (font != this->font()) {
        setFont(font);
        fitHeight();
    }
}

void AiComposerPromptField::showEvent(QShowEvent* event)
{
    QPlainTextEdit::showEvent(event);
    // The window is known for certain only once the field is shown, and it can differ at a later
    // show if the field was moved to another parent. The filter therefore moves from the old
    // window to the new one; a field that is its own window needs none.
    QWidget* shownIn = window();
    if (shownIn != m_window) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = shownIn != this ? shownIn : nullptr;
        if (m_window)
            m_window->installEventFilter(this);
    }
    applyTextSize();
}

bool AiComposerPromptField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Resize)
        applyTextSize();
    // The resize is only observed here and still has to reach the window.
    return QPlainTextEdit::eventFilter(watched, event);
}
