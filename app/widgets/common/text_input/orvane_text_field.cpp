/*
 * Puts a QLineEdit or a QPlainTextEdit, chosen once in build() from maxLines, behind one interface
 * for text, selection, look and keys. After build() exactly one of the two editor pointers is set,
 * and the other methods branch on it. Editor events come in through eventFilter(); key presses go
 * on to handleKeyPress(), which asks OrvaneTextEditing for the rule and runs the matching action.
 * m_options holds the current state: setters change it and then reapply what depends on it.
 * m_settingText mutes the multi-line editor's change signal during edits made by the program.
 */
#include "widgets/common/text_input/orvane_text_field.h"

#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/orvane_selection_theme.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/ui_utils/theme/orvane_application_theme.h"
#include "widgets/common/ui_utils/theme/orvane_proxy_style.h"
#include "widgets/common/ide_selection_highlight/ide_selection_highlight.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>
#include <QtMath>

using OrvaneTextEditing::KeyAction;
using OrvaneTextEditing::TextInputAction;

OrvaneTextField::OrvaneTextField(QWidget* parent) : OrvaneTextField(Options(), parent) {}

OrvaneTextField::OrvaneTextField(Options options, QWidget* parent) : QWidget(parent), m_options(std::move(options))
{
    build();
}

OrvaneTextField::~OrvaneTextField()
{
    // A field can be destroyed while focused, with its application-wide filter still installed.
    listenForTapsOutside(false);
}

bool OrvaneTextField::isMultiline() const
{
    return OrvaneTextEditing::isMultiline(m_options.maxLines);
}

bool OrvaneTextField::submitsOnEnter() const
{
    // Worked out on each call, so a callback given later through setOnSubmitted() can change what
    // Enter does.
    return OrvaneTextEditing::submitsOnEnter(m_options.submitOnEnter, bool(m_options.onSubmitted));
}

TextInputAction OrvaneTextField::inputAction() const
{
    return OrvaneTextEditing::effectiveInputAction(m_options.textInputAction, {isMultiline(), submitsOnEnter()});
}

QWidget* OrvaneTextField::editor() const
{
    if (m_lineEdit)
        return m_lineEdit;
    return m_plainTextEdit;
}

// The order matters at the end: applyLook() needs the layout, the editor and the highlight to
// exist, and updateHeight() measures with the font that applyLook() sets.
void OrvaneTextField::build()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QWidget* editorWidget = nullptr;
    if (isMultiline()) {
        m_plainTextEdit = new QPlainTextEdit;
        m_plainTextEdit->setFrameShape(QFrame::NoFrame);
        m_plainTextEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Without a line limit the editor grows to fit its whole text and has nothing to scroll;
        // with one, the text can outgrow the editor.
        m_plainTextEdit->setVerticalScrollBarPolicy(m_options.maxLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        m_plainTextEdit->setTabChangesFocus(true);
        // A width of 0 hides the caret. With showCursor unset, an editable field gets the default
        // 2 px and a read-only one 0.
        m_plainTextEdit->setCursorWidth(m_options.showCursor.value_or(!m_options.readOnly) ? qRound(m_options.cursorWidth) : 0);
        m_plainTextEdit->document()->setDocumentMargin(0);
        // Mouse presses in a QPlainTextEdit go to its viewport, not to the editor, so both need
        // the filter.
        m_plainTextEdit->viewport()->installEventFilter(this);
        // textChanged fires for edits by the user and by the program alike. The height must follow
        // both, while onChanged is held back by m_settingText.
        connect(m_plainTextEdit, &QPlainTextEdit::textChanged, this, [this] {
            updateHeight();
            if (!m_settingText && m_options.onChanged)
                m_options.onChanged(text());
        });
        editorWidget = m_plainTextEdit;
    } else {
        m_lineEdit = new QLineEdit;
        if (m_options.obscureText)
            m_lineEdit->setEchoMode(QLineEdit::Password);
        // QLineEdit emits textEdited for the user's edits but not for setText(), so no flag is
        // needed here.
        connect(m_lineEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
            if (m_options.onChanged)
                m_options.onChanged(text);
        });
        connect(m_lineEdit, &QLineEdit::returnPressed, this, [this] { submit(); });
        editorWidget = m_lineEdit;
    }
    editorWidget->installEventFilter(this);

    Qt::InputMethodHints hints = m_options.keyboardType.value_or(isMultiline() ? Qt::ImhMultiLine : Qt::ImhNone);
    // Qt has one hint for both options, so turning off either one turns off prediction.
    if (!m_options.autocorrect || !m_options.enableSuggestions)
        hints |= Qt::ImhNoPredictiveText;
    if (m_options.obscureText)
        hints |= Qt::ImhHiddenText | Qt::ImhSensitiveData;
    editorWidget->setInputMethodHints(hints);

    if (m_options.roundedSelection) {
        // The highlight is given the editor and takes its place in the layout.
        m_highlight = new IdeSelectionHighlight(editorWidget, ThemeHelper::selection.toQColor());
        const int pad = qRound(roundedSelectionPadding);
        layout->setContentsMargins(pad, pad, pad, pad);
        layout->addWidget(m_highlight);
    } else {
        layout->addWidget(editorWidget);
    }
    // setFocus() on this widget lands in the editor, which is where the keyboard rules expect the
    // focus.
    setFocusProxy(editorWidget);
    setReadOnly(m_options.readOnly);
    setFieldEnabled(m_options.enabled);
    applyLook();
    updateHeight();
}

void OrvaneTextField::applyLook()
{
    QWidget* editorWidget = editor();
    const OrvaneThemeData& theme = ThemeHelper::instance().darkTheme();
    editorWidget->setFont(ThemeHelper::font(m_options.style, editorWidget->font()));

    QPalette palette = editorWidget->palette();
    const QColor textColor = m_options.style.color.value_or(ThemeHelper::text).toQColor();
    palette.setColor(QPalette::Text, textColor);
    // A transparent ground lets the frame that paintEvent() draws behind a multi-line editor show
    // through.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Window, Qt::transparent);
    // A theme selection colour with zero alpha counts as not set and falls back to the kit's
    // colour.
    const PaletteColor selection = theme.selection.selectionColor.alpha() ? theme.selection.selectionColor
                                                                          : ThemeHelper::selection;
    // With a rounded selection the visible colour goes to m_highlight below, and the editor's own
    // highlight takes the overlay theme's colour.
    palette.setColor(QPalette::Highlight,
                     m_options.roundedSelection ? OrvaneSelectionTheme::roundedOverlayTheme(ThemeHelper::primary)
                                                      .selectionColor.toQColor()
                                                : selection.toQColor());
    // Selected text keeps its normal colour.
    palette.setColor(QPalette::HighlightedText, textColor);
    palette.setColor(QPalette::PlaceholderText,
                     (m_options.decoration && m_options.decoration->hintStyle.color ? *m_options.decoration->hintStyle.color
                                                                                    : ThemeHelper::textMuted)
                         .toQColor());
    editorWidget->setPalette(palette);
    if (m_highlight)
        m_highlight->setColor(selection.toQColor());

    if (m_lineEdit) {
        // Just the vertical part of the option is used; the text stays at the left.
        m_lineEdit->setAlignment(Qt::AlignLeft | (m_options.textAlignVertical & Qt::AlignVertical_Mask));
        if (m_options.decoration) {
            m_lineEdit->setFrame(true);
            m_lineEdit->setPlaceholderText(m_options.decoration->hintText);
            applyTextMargins();
        } else {
            m_lineEdit->setFrame(false);
            applyTextMargins();
        }
    } else {
        // The multi-line editor is bare; this widget paints the decoration's frame.
        const QMarginsF padding = m_options.decoration ? m_options.decoration->contentPadding : QMarginsF();
        // These margins replace the ones build() set, so the 7 px of a rounded selection must be
        // added again: a left padding of 12 gives 19.
        const int outer = m_options.roundedSelection ? qRound(roundedSelectionPadding) : 0;
        layout()->setContentsMargins(outer + qRound(padding.left()), outer + qRound(padding.top()),
                                     outer + qRound(padding.right()), outer + qRound(padding.bottom()));
        m_plainTextEdit->setPlaceholderText(m_options.decoration ? m_options.decoration->hintText : QString());
        m_plainTextEdit->viewport()->setAutoFillBackground(false);
    }
    update();
}

void OrvaneTextField::applyTextMargins()
{
    if (!m_lineEdit)
        return;
    if (!m_options.decoration) {
        m_lineEdit->setTextMargins(0, 0, 0, 0);
        return;
    }
    // The style sets a framed line edit's text margins from its decoration's
    // padding whenever it polishes it, so the room for the icons goes there.
    FieldDecoration decoration = *m_options.decoration;
    // Everything below changes a local copy. m_options.decoration keeps the caller's padding, so
    // repeated calls start from the same values and the room for the icons never adds up.
    QMarginsF padding = decoration.contentPadding;
    // The icon takes its minimum width or its size with padding, whichever is larger: a minimum of
    // 40 against 12 + 18 + 8 = 38 adds 40 to the left padding.
    if (decoration.prefixIcon)
        padding.setLeft(padding.left()
                        + qMax(decoration.prefixIconMinimumSize.width(), decoration.prefixIconPadding.left()
                                                                             + decoration.prefixIcon->size
                                                                             + decoration.prefixIconPadding.right()));
    padding.setRight(padding.right() + m_trailingReserve);
    if (!decoration.suffixIcon.isNull())
        padding.setRight(padding.right() + decoration.suffixIconMinimumSize.width());
    decoration.contentPadding = padding;
    // The style gets the widened padding for its next polish, and the same values are set directly
    // so that they apply at once. If the two differed, the text would shift on a polish.
    OrvaneApplicationTheme::setFieldDecoration(m_lineEdit, decoration);
    m_lineEdit->setTextMargins(qRound(padding.left()), qRound(padding.top()), qRound(padding.right()),
                               qRound(padding.bottom()));
}

// On a field without a decoration the reserve is stored but the margins stay 0; it takes effect
// once a decoration is set.
void OrvaneTextField::setTrailingReserve(int pixels)
{
    m_trailingReserve = pixels;
    applyTextMargins();
}

// The layout of a QPlainTextEdit's document reports its height in visual lines, not pixels, so the
// number serves as a line count and is turned into pixels at the end.
void OrvaneTextField::updateHeight()
{
    if (!m_plainTextEdit)
        return;
    // The editor grows with its visual lines between minLines and maxLines; an
    // empty one shows every line of its hint.
    int lines = qMax(1, int(m_plainTextEdit->document()->documentLayout()->documentSize().height()));
    if (m_plainTextEdit->document()->isEmpty())
        lines = qMax(lines, int(m_plainTextEdit->placeholderText().count(QLatin1Char('\n'))) + 1);
    // With minLines 2 and maxLines 5, one line of text shows 2 and nine lines show 5. The upper
    // limit is applied last, so it wins if the two conflict.
    int shown = qMax(lines, m_options.minLines.value_or(1));
    if (m_options.maxLines)
        shown = qMin(shown, *m_options.maxLines);
    const QFontMetricsF metrics(m_plainTextEdit->font());
    // lineHeight is a factor of the font's height, not a pixel value; 0 or less means the font's
    // own line spacing.
    const double lineHeight = m_options.style.lineHeight > 0 ? m_options.style.lineHeight * metrics.height()
                                                             : metrics.lineSpacing();
    // Three lines at 1.2 times a font height of 15 make 54; with zero margins the editor becomes
    // 56 px high.
    const int height = qCeil(shown * lineHeight + 2 * m_plainTextEdit->document()->documentMargin()
                             + m_plainTextEdit->contentsMargins().top() + m_plainTextEdit->contentsMargins().bottom()) + 2;
    m_plainTextEdit->setFixedHeight(height);
}

QString OrvaneTextField::text() const
{
    return m_lineEdit ? m_lineEdit->text() : m_plainTextEdit->toPlainText();
}

void OrvaneTextField::setText(const QString& text)
{
    TextEditingValue value;
    value.text = text;
    value.selectionBase = value.selectionExtent = int(text.size());
    setValue(value);
}

TextEditingValue OrvaneTextField::value() const
{
    TextEditingValue value;
    value.text = text();
    if (m_lineEdit) {
        const int cursor = m_lineEdit->cursorPosition();
        if (m_lineEdit->hasSelectedText()) {
            const int start = m_lineEdit->selectionStart();
            const int end = start + int(m_lineEdit->selectedText().size());
            // QLineEdit gives the selection's start and the caret but not the anchor, which is the
            // end opposite the caret. With characters 2 to 4 selected backwards the caret is at 2,
            // so base is 4 and extent 2.
            value.selectionBase = cursor == start ? end : start;
            value.selectionExtent = cursor;
        } else {
            value.selectionBase = value.selectionExtent = cursor;
        }
    } else {
        const QTextCursor cursor = m_plainTextEdit->textCursor();
        value.selectionBase = cursor.anchor();
        value.selectionExtent = cursor.position();
    }
    return value;
}

// Lowers the flag at the end whatever it was before, so code that raises m_settingText itself must
// be done with it before calling this; insertLineBreak() keeps to that order.
void OrvaneTextField::setValue(const TextEditingValue& value)
{
    m_settingText = true;
    setEditorValue(value);
    m_settingText = false;
}

void OrvaneTextField::setEditorValue(const TextEditingValue& value)
{
    const int length = int(value.text.size());
    // A negative offset means the end, and one past the end is clamped: in a text of 5 characters
    // both -1 and 9 become 5.
    const int base = value.selectionBase < 0 ? length : qBound(0, value.selectionBase, length);
    const int extent = value.selectionExtent < 0 ? length : qBound(0, value.selectionExtent, length);
    if (m_lineEdit) {
        // Replacing the text would clear the editor's undo history, so an equal text is left in
        // place and just the selection moves.
        if (m_lineEdit->text() != value.text)
            m_lineEdit->setText(value.text);
        // The length is negative for a backward selection: base 4 and extent 2 give -2, which
        // leaves the caret at 2.
        m_lineEdit->setSelection(base, extent - base);
        // A length of 0 selects nothing, so the caret is placed explicitly.
        if (base == extent)
            m_lineEdit->setCursorPosition(extent);
        return;
    }
    if (m_plainTextEdit->toPlainText() != value.text)
        m_plainTextEdit->setPlainText(value.text);
    QTextCursor cursor(m_plainTextEdit->document());
    // The first call puts anchor and caret at base; the second moves the caret alone, which keeps
    // the direction of the selection.
    cursor.setPosition(base);
    cursor.setPosition(extent, QTextCursor::KeepAnchor);
    m_plainTextEdit->setTextCursor(cursor);
}

void OrvaneTextField::selectAll()
{
    TextEditingValue value = this->value();
    value.selectionBase = 0;
    value.selectionExtent = int(value.text.size());
    // The text is the editor's own, so only the selection changes and there is no change signal to
    // mute.
    setEditorValue(value);
}

void OrvaneTextField::insertLineBreak()
{
    // A read-only text (selectable text) is never edited by a key.
    if (!isMultiline() || m_options.readOnly)
        return;
    // The rule says whether a break is possible and which text must result. The edit itself goes
    // through the cursor, since setting the whole text would lose the undo history.
    const std::optional<TextEditingValue> next = OrvaneTextEditing::insertLineBreak(value());
    if (!next)
        return;
    // One edit on the document (one undo step), reported once.
    m_settingText = true;
    // insertText() replaces the selection: with "bc" selected in "abcd", the result is "a", a line
    // break and "d".
    QTextCursor cursor = m_plainTextEdit->textCursor();
    cursor.insertText(QStringLiteral("\n"));
    m_plainTextEdit->setTextCursor(cursor);
    m_settingText = false;
    if (text() != next->text)
        setValue(*next); // the editor disagreed about the edit: the rule's result wins
    // The muted signal has already updated the height; the caller hears of the edit here, when the
    // final text is settled and the flag is down.
    if (m_options.onChanged)
        m_options.onChanged(text());
    // After this event: bring the caret into view once the layout has it.
    GuardedScope::post(m_plainTextEdit, [edit = QPointer<QPlainTextEdit>(m_plainTextEdit)] {
        if (edit)
            edit->ensureCursorVisible();
    });
}

void OrvaneTextField::submit()
{
    // An unset `enabled` is not equal to false, so just an explicit false blocks the submit.
    if (m_options.readOnly || m_options.enabled == false || !m_options.onSubmitted)
        return;
    m_options.onSubmitted(text());
}

void OrvaneTextField::setHintText(const QString& hint)
{
    // A bare field gets a default decoration here and so stops being bare: the hint brings a frame
    // with it.
    FieldDecoration decoration = m_options.decoration.value_or(FieldDecoration());
    decoration.hintText = hint;
    setDecoration(decoration);
}

void OrvaneTextField::setDecoration(const std::optional<FieldDecoration>& decoration)
{
    m_options.decoration = decoration;
    applyLook();
    // The hint may have a different number of lines, which sets the height of an empty multi-line
    // field.
    updateHeight();
}

void OrvaneTextField::setStyle(const TextStyleSpec& style)
{
    if (style == m_options.style)
        return;
    m_options.style = style;
    applyLook();
    updateHeight();
}

void OrvaneTextField::setReadOnly(bool readOnly)
{
    m_options.readOnly = readOnly;
    if (m_lineEdit) {
        m_lineEdit->setReadOnly(readOnly);
        return;
    }
    m_plainTextEdit->setReadOnly(readOnly);
    Qt::TextInteractionFlags flags = readOnly ? Qt::TextSelectableByKeyboard : Qt::TextEditorInteraction;
    if (m_options.enableInteractiveSelection)
        flags |= Qt::TextSelectableByMouse;
    else
        flags &= ~Qt::TextSelectableByMouse;
    // QPlainTextEdit::setReadOnly() picks interaction flags of its own, so the field's flags have
    // to be set after it.
    m_plainTextEdit->setTextInteractionFlags(flags);
}

void OrvaneTextField::setFieldEnabled(std::optional<bool> enabled)
{
    m_options.enabled = enabled;
    // Unset means enabled.
    editor()->setEnabled(enabled.value_or(true));
    update();
}

void OrvaneTextField::setOnSubmitted(std::function<void(const QString&)> callback)
{
    m_options.onSubmitted = std::move(callback);
}

bool OrvaneTextField::handleKeyPress(const QKeyEvent& event)
{
    const KeyAction action = OrvaneTextEditing::keyAction(event.key(), event.modifiers(), event.isAutoRepeat(),
                                                          {isMultiline(), submitsOnEnter()});
    switch (action) {
    case KeyAction::SelectAll:
        selectAll();
        return true;
    case KeyAction::LineBreak:
        insertLineBreak();
        return true;
    case KeyAction::Submit:
        submit();
        return true;
    case KeyAction::PassOn:
        break;
    }
    // Enter that announces an action other than a line break never breaks
    // the line in the editor itself (a held Enter after a submit).
    const bool enter = event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
    // Single-line fields are left out because their Enter must reach the QLineEdit, whose
    // returnPressed signal submits. Shift+Enter is let through to the editor as well.
    if (enter && isMultiline() && !event.modifiers().testFlag(Qt::ShiftModifier)
        && inputAction() != TextInputAction::Newline)
        return true;
    return false;
}

// Serves two installations: on the editor and its viewport for the field's whole life, and on the
// application while the field has focus. Events of the editor and viewport are dealt with first
// and return early, so a press on them never counts as outside.
bool OrvaneTextField::eventFilter(QObject* watched, QEvent* event)
{
    QWidget* editorWidget = editor();
    const bool onEditor = watched == editorWidget;
    const bool onViewport = m_plainTextEdit && watched == m_plainTextEdit->viewport();
    if (onEditor || onViewport) {
        switch (event->type()) {
        case QEvent::ShortcutOverride: {
            // Take the keys this field acts on before any window shortcut.
            auto* key = static_cast<QKeyEvent*>(event);
            // The repeat flag is passed as false, so repeats of a held key are kept from window
            // shortcuts too.
            if (onEditor && editorWidget->hasFocus()
                && OrvaneTextEditing::keyAction(key->key(), key->modifiers(), false, {isMultiline(), submitsOnEnter()})
                       != KeyAction::PassOn) {
                key->accept();
                return true;
            }
            break;
        }
        case QEvent::KeyPress:
            if (onEditor && editorWidget->hasFocus() && handleKeyPress(*static_cast<QKeyEvent*>(event)))
                return true;
            break;
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && m_options.onTap)
                m_options.onTap();
            break;
        case QEvent::FocusIn:
            listenForTapsOutside(true);
            // Repaints the frame, which paintEvent() draws according to focus.
            update();
            break;
        case QEvent::Resize: {
            // A new width wraps the text anew; the editor lays it out after this
            // event, so the height follows on the next pass of the event loop.
            const auto* resize = static_cast<QResizeEvent*>(event);
            // Reacts to the width alone: updateHeight() changes the height itself, and answering
            // that would post another update for each one.
            if (onEditor && m_plainTextEdit && resize->size().width() != resize->oldSize().width())
                GuardedScope::post(this, [this] { updateHeight(); });
            break;
        }

        case QEvent::FocusOut:
            listenForTapsOutside(false);
            update();
            break;
        case QEvent::Enter:
        case QEvent::Leave:
            // The hover state is read from underMouse() while painting, so a repaint is enough.
            update();
            break;
        default:
            break;
        }
        return QWidget::eventFilter(watched, event);
    }
    // Application-wide while focused: a press anywhere outside this field.
    if (m_listeningOutside && event->type() == QEvent::MouseButtonPress && watched->isWidgetType()
        && !isInside(watched) && m_options.onTapOutside) {
        m_options.onTapOutside();
    }
    return QWidget::eventFilter(watched, event);
}

bool OrvaneTextField::isInside(QObject* object) const
{
    // Follows the object parents, not the geometry, so a popup whose parent chain leads to this
    // field counts as inside although it is a window of its own.
    for (QObject* o = object; o; o = o->parent()) {
        if (o == this)
            return true;
    }
    return false;
}

void OrvaneTextField::listenForTapsOutside(bool listen)
{
    // Keeps installing and removing paired when focus events repeat, and copes with a field that
    // outlives the application object.
    if (listen == m_listeningOutside || !qApp)
        return;
    m_listeningOutside = listen;
    if (listen)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

void OrvaneTextField::paintEvent(QPaintEvent*)
{
    // A single-line editor's frame is left to the style; just a decorated multi-line field is
    // painted here.
    if (!m_plainTextEdit || !m_options.decoration)
        return;
    WidgetStates states;
    if (m_plainTextEdit->hasFocus())
        states |= WidgetState::Focused;
    if (underMouse())
        states |= WidgetState::Hovered;
    if (!m_plainTextEdit->isEnabled())
        states |= WidgetState::Disabled;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The frame covers the whole widget; applyLook() has put the padding into the layout's
    // margins, so the editor sits inside it.
    OrvaneProxyStyle::paintFieldFrame(&painter, QRectF(rect()), *m_options.decoration, states);
}

void OrvaneTextField::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Takes focus on the first show alone, so hiding and showing the field again does not pull the
    // focus back.
    if (m_options.autofocus && !m_autofocused) {
        m_autofocused = true;
        editor()->setFocus(Qt::OtherFocusReason);
    }
}
