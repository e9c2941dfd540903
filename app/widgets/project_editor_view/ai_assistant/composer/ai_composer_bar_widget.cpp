/*
 * Keeps a prompt field, its buttons and its pick menu in step with the assistant that owns the
 * prompt text. Edits go through the mention rules to the assistant, then to the send button and
 * the trigger detection that opens the menu; the assistant's changes come back through refresh(),
 * which decides whether the field or the assistant holds the newer text. Menu state lives in the
 * bar (trigger, rows, selected index, dismissed start) and reaches the menu through
 * showMenuState(). Event filters on the editor, the window and, while the menu is open, the
 * application supply menu keys, resizes and outside taps. Hover, drag and focus meet in
 * updateLook(), which feeds the box's fade and the field's hint.
 */
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_bar_widget.h"

#include "infra/custom_text_size/custom_text_size.h"
#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/type_scale.h"
#include "services/scrivel/frame_scheduler.h"
#include "widgets/common/snack_bar/orvane_scaffold_messenger.h"
#include "widgets/common/text_input/orvane_text_field.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_context_chips_row.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_mention_text.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_send_button.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_slash_menu_widget.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_stop_button.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_prompt_queue_widget.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPainter>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

constexpr int iconButtonSide = 28;
// Upper bound on the frames spent waiting for a chat switch to end before a missed edit is
// reported again.
constexpr int reportAgainFrames = 10;
constexpr int menuGap = 8;
constexpr int maxFieldLines = 15;
constexpr double fieldLineHeight = 1.45;
constexpr int toolbarGap = 8;

// Begins with a line break, so the hint takes two lines. The drag hint and the "sending" hint
// leave it out.
const QString contextHintLine = QStringLiteral("\n(@ or / for context)");

// The kit's size 12 of the window's height, line height 1.45.
TextStyleSpec fieldStyle()
{
    // The floor of 9 keeps the prompt readable when the window-based size shrinks below it.
    return TextStyleSpec{qMax(9.0, CustomTextSize::size12()), 400, ThemeHelper::text, fieldLineHeight};
}

QString modeHint(AiAgentMode mode)
{
    switch (mode) {
    case AiAgentMode::autoMode:
        return QStringLiteral("Ask Orvane AI anything\u2026");
    case AiAgentMode::agent:
        return QStringLiteral("Ask Orvane AI to build or change something\u2026");
    case AiAgentMode::plan:
        return QStringLiteral("Describe a feature to plan \u2014 Build when ready\u2026");
    case AiAgentMode::debug:
        return QStringLiteral("Describe the bug or paste an error\u2026");
    case AiAgentMode::multitask:
        return QStringLiteral("List independent tasks to run in parallel\u2026");
    case AiAgentMode::ask:
        return QStringLiteral("Ask a question (read-only)\u2026");
    }
    // Reached just for a value outside the listed modes. The switch has no default, so compilers
    // that check enum switches can point out a newly added mode.
    return QStringLiteral("Ask Orvane AI anything\u2026");
}

// Compares ids in order and nothing else. menuItemsChanged() uses it to tell a real change of rows
// from the same list coming back.
bool sameSlashItems(const QList<AiComposerSlashItem>& a, const QList<AiComposerSlashItem>& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (a[i].id != b[i].id)
            return false;
    return true;
}

// A round icon button of the composer's row: the attach clip or the optimise wand.
class AiComposerIconButton : public QWidget {
public:
    AiComposerIconButton(const QString& iconName, const QString& tooltip, bool outlined, QWidget* parent)
        : QWidget(parent), m_iconName(iconName), m_outlined(outlined)
    {
        setToolTip(tooltip);
        setFixedSize(iconButtonSide, iconButtonSide);
        // Makes Qt repaint on enter and leave; paintEvent() reads underMouse() and would otherwise
        // show a stale hover circle.
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
    }
    std::function<void()> onTap;
    bool isButtonEnabled() const { return m_enabled; }
    void setButtonEnabled(bool enabled)
    {
        if (enabled == m_enabled)
            return;
        m_enabled = enabled;
        setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
    // Separate from the enabled flag: a busy button draws a ring instead of its icon and ignores
    // clicks, but keeps whatever enabled state it had.
    void setBusy(bool busy)
    {
        if (busy == m_busy)
            return;
        m_busy = busy;
        update();
    }
    bool isBusy() const { return m_busy; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a pixel in on each side, so the 1 px outline is centred on whole pixels and isn't
        // cut off at the widget's edge.
        const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const bool hovered = m_enabled && underMouse();
        if (m_outlined || hovered) {
            painter.setPen(m_outlined ? QPen(ThemeHelper::outline.toQColor(), 1.0) : Qt::NoPen);
            painter.setBrush(hovered ? ThemeHelper::globalHover.toQColor() : Qt::transparent);
            painter.drawEllipse(circle);
        }
        const PaletteColor colour = m_enabled ? ThemeHelper::textSecondary : ThemeHelper::textSecondary.at(0.38);
        if (m_busy) {
            const QRectF ring = QRectF(rect()).adjusted(8, 8, -8, -8);
            painter.setPen(QPen(ThemeHelper::primary.toQColor(), 1.6, Qt::SolidLine, Qt::RoundCap));
            painter.setBrush(Qt::NoBrush);
            // Qt counts arcs in sixteenths of a degree, counter-clockwise when positive. This
            // starts at 12 o'clock and runs 270 degrees clockwise to 9 o'clock, leaving the top
            // left quarter open.
            painter.drawArc(ring, 90 * 16, -270 * 16);
            return;
        }
        MaterialIcons::paint(&painter, QRectF(rect()), m_iconName, 16, colour.toQColor());
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Acts on release inside the button, so pressing and then sliding off cancels the click.
        if (event->button() == Qt::LeftButton && m_enabled && !m_busy && rect().contains(event->position().toPoint())
            && onTap)
            onTap();
    }

private:
    QString m_iconName;
    bool m_outlined;
    bool m_enabled = true;
    bool m_busy = false;
};

} // namespace

class AiComposerOptimizeButton : public AiComposerIconButton {
public:
    explicit AiComposerOptimizeButton(QWidget* parent)
        : AiComposerIconButton(QStringLiteral("auto_fix_high"), QStringLiteral("Optimize your prompt with AI"), true,
                               parent)
    {
    }
};

// The composer box: it takes file drops over its whole area and draws the
// bar's look for its state, easing between looks.
class AiComposerBox : public QWidget {
public:
    explicit AiComposerBox(AiAssistantComposerBarWidget& bar)
        : QWidget(&bar), m_bar(bar), m_fade(new QVariantAnimation(this))
    {
        setAcceptDrops(true);
        setAttribute(Qt::WA_Hover);
        m_fade->setDuration(AiAssistantComposerBarWidget::lookAnimationMs);
        m_fade->setEasingCurve(QEasingCurve::OutCubic);
        m_fade->setStartValue(0.0);
        m_fade->setEndValue(1.0);
        connect(m_fade, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
        // Both ends start at the idle look, so the first paint has a valid look before any fade
        // has run.
        m_from = m_to = AiComposerBarRules::boxLook(false, false, false);
    }
    // Asking for the look already being eased to does nothing, so repeated updateLook() calls
    // don't restart the fade.
    void showLook(const AiComposerBoxLook& look)
    {
        if (look == m_to)
            return;
        // Must come before m_to changes and the fade stops, because current() reads both. A fade
        // interrupted halfway then continues from the colours on screen instead of jumping to an
        // end point.
        m_from = current();
        m_to = look;
        m_fade->stop();
        m_fade->start();
    }
    const AiComposerBoxLook& targetLook() const { return m_to; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AiComposerBoxLook look = current();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(look.border.toQColor(), 1.0));
        painter.setBrush(look.fill.toQColor());
        painter.drawRoundedRect(box, AiAssistantComposerBarWidget::boxRadius, AiAssistantComposerBarWidget::boxRadius);
    }
    void enterEvent(QEnterEvent*) override
    {
        // The box tracks hover and drags for the bar, since it covers the field and buttons; the
        // bar then combines them with focus into one look.
        m_bar.m_hovering = true;
        m_bar.updateLook();
    }
    void leaveEvent(QEvent*) override
    {
        m_bar.m_hovering = false;
        m_bar.updateLook();
    }
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        // Accepts whatever is dragged in, without looking at its type. Content that holds no local
        // files is filtered out after the drop.
        event->acceptProposedAction();
        m_bar.setDragging(true);
    }
    void dragMoveEvent(QDragMoveEvent* event) override { event->acceptProposedAction(); }
    void dragLeaveEvent(QDragLeaveEvent*) override { m_bar.setDragging(false); }
    void dropEvent(QDropEvent* event) override
    {
        // toLocalFile() gives an empty string for a URL that isn't a local file, such as a web
        // link. handleDrop() removes those entries.
        QStringList paths;
        if (const QMimeData* data = event->mimeData())
            for (const QUrl& url : data->urls())
                paths.append(url.toLocalFile());
        event->acceptProposedAction();
        m_bar.handleDrop(paths);
    }

private:
    AiComposerBoxLook current() const
    {
        // Outside a fade the target is returned directly, so the resting colours are exact and
        // don't depend on the animation's last value.
        if (m_fade->state() != QAbstractAnimation::Running)
            return m_to;
        const double t = m_fade->currentValue().toDouble();
        return {m_from.border.lerpTo(m_to.border, t), m_from.fill.lerpTo(m_to.fill, t)};
    }

    AiAssistantComposerBarWidget& m_bar;
    QVariantAnimation* m_fade;
    AiComposerBoxLook m_from;
    AiComposerBoxLook m_to;
};

// --- Rules ---------------------------------------------------------------------

namespace AiComposerBarRules {

// The order of the tests is the priority: dragging beats focus, and focus beats hover. Focus and
// hover share one fill and differ in the border, so clicking into a hovered box changes just its
// outline.
AiComposerBoxLook boxLook(bool dragging, bool focused, bool hovering)
{
    const PaletteColor accent = ThemeHelper::primary;
    const PaletteColor neutralFill = ThemeHelper::panel;
    if (dragging)
        return {accent.at(0.85), neutralFill.lerpTo(accent, 0.08)};
    if (focused)
        return {accent.at(0.55), neutralFill.lerpTo(accent, 0.06)};
    if (hovering)
        return {accent.at(0.35), neutralFill.lerpTo(accent, 0.06)};
    return {ThemeHelper::hairline, neutralFill};
}

// First match wins. Editing a queued message comes before the queue states, because its hint must
// show even when a follow-up could be queued. A pending queue gets its own hint just when nothing
// more can be queued; otherwise the follow-up hint applies.
QString hint(bool dragging, const AiComposerBarInputs& inputs)
{
    if (dragging)
        return QStringLiteral("Drop files or folders to add context\u2026");
    if (inputs.editingQueued)
        return QStringLiteral("Edit queued message\u2026") + contextHintLine;
    if (inputs.queuePending && !inputs.canQueue)
        return QStringLiteral("Queued messages are sending\u2026");
    if (inputs.canQueue)
        return QStringLiteral("Add a follow-up\u2026") + contextHintLine;
    return modeHint(inputs.agentMode) + contextHintLine;
}

} // namespace AiComposerBarRules

// --- Bar -----------------------------------------------------------------------

AiAssistantComposerBarWidget::AiAssistantComposerBarWidget(AiComposerBarAssistant& assistant,
                                                           AiPromptQueueAssistant& queue, QWidget* parent)
    : QWidget(parent), m_assistant(assistant)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(12, 9, 12, 12);
    m_column->setSpacing(0);

    m_queue = new AiPromptQueueWidget(queue, this);
    m_column->addWidget(m_queue);

    // A slot of its own keeps the toolbar between the queue and the menu, however often
    // setToolbar() replaces it.
    m_toolbarSlot = new QVBoxLayout;
    m_toolbarSlot->setContentsMargins(0, 0, 0, 0);
    m_toolbarSlot->setSpacing(0);
    m_column->addLayout(m_toolbarSlot);

    // The gap below the menu is a margin of this holder, so hiding the holder removes the menu and
    // its gap together.
    m_menuHolder = new QWidget(this);
    auto* menu = new QVBoxLayout(m_menuHolder);
    menu->setContentsMargins(0, 0, 0, menuGap);
    m_menu = new AiComposerSlashMenuWidget(m_assistant.slashMenuSource(), m_menuHolder);
    menu->addWidget(m_menu);
    m_menuHolder->hide();
    connect(m_menu, &AiComposerSlashMenuWidget::itemChosen, this,
            [this](const AiComposerSlashItem& item) { applySlashItem(item); });
    connect(m_menu, &AiComposerSlashMenuWidget::itemsChanged, this,
            [this](const QList<AiComposerSlashItem>& items) { menuItemsChanged(items); });
    connect(m_menu, &AiComposerSlashMenuWidget::selectedIndexChanged, this,
            [this](int index) { menuSelectedIndexChanged(index); });
    m_column->addWidget(m_menuHolder);

    m_box = new AiComposerBox(*this);
    // Notices rise above the composer instead of covering its buttons.
    OrvaneScaffoldMessenger::keepClearOf(m_box);
    auto* box = new QVBoxLayout(m_box);
    box->setContentsMargins(0, 0, 0, 6);
    box->setSpacing(2);
    m_chips = new AiComposerContextChipsRowWidget(m_box);
    connect(m_chips, &AiComposerContextChipsRowWidget::removeChipRequested, this,
            [this](const QString& key) { m_assistant.removeComposerContextChip(key); });
    connect(m_chips, &AiComposerContextChipsRowWidget::removeAttachmentRequested, this,
            [this](const QString& id) { m_assistant.removePendingAttachment(id); });
    box->addWidget(m_chips);
    m_attachmentNote = new QLabel(m_box);
    m_attachmentNote->setObjectName(QStringLiteral("attachmentNote"));
    m_attachmentNote->setWordWrap(true);
    m_attachmentNote->setContentsMargins(12, 2, 12, 0);
    m_attachmentNote->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;")
                                        .arg(ThemeHelper::textMuted.css())
                                        .arg(TypeScale::caption));
    m_attachmentNote->hide();
    box->addWidget(m_attachmentNote);

    OrvaneTextField::Options field;
    field.maxLines = maxFieldLines;
    field.minLines = 1;
    field.style = fieldStyle();
    field.onChanged = [this](const QString& text) { handlePromptChanged(text); };
    field.onSubmitted = [this](const QString&) { submitPrompt(); };
    m_field = new OrvaneTextField(field, m_box);
    m_editor = m_field->plainTextEdit();
    m_editor->setAcceptDrops(false); // drops belong to the whole box
    // The filter sees keys before the editor does, which lets an open menu take the arrows, Tab,
    // Enter and Escape away from the text.
    m_editor->installEventFilter(this);
    m_mentions = new AiComposerMentionField(*m_field, this);
    auto* fieldRow = new QHBoxLayout;
    fieldRow->setContentsMargins(8, 6, 8, 0);
    fieldRow->addWidget(m_field);
    box->addLayout(fieldRow);
    // Typing moves the caret too, so this can run for the same edit as handlePromptChanged().
    // While the mention field is writing its own correction the caret is in between states, and
    // the move is skipped.
    connect(m_editor, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        if (m_mentions->isPutting())
            return;
        m_mentions->afterCaretMove();
        syncSlashTrigger();
    });

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(6, 0, 6, 0);
    buttons->setSpacing(0);
    auto* attach = new AiComposerIconButton(QStringLiteral("attach_file"), QStringLiteral("Attach file"), false, m_box);
    attach->onTap = [this] { Q_EMIT attachRequested(); };
    m_attach = attach;
    buttons->addWidget(m_attach);
    buttons->addStretch(1);
    m_stop = new AiComposerStopButton(m_box);
    connect(m_stop, &AiComposerStopButton::pressed, this, [this] { m_assistant.stopStreaming(); });
    buttons->addWidget(m_stop);
    buttons->addSpacing(4);
    m_optimize = new AiComposerOptimizeButton(m_box);
    m_optimize->onTap = [this] { Q_EMIT optimizeRequested(); };
    buttons->addWidget(m_optimize);
    buttons->addSpacing(6);
    m_send = new AiAssistantComposerSendButton(m_box);
    connect(m_send, &AiAssistantComposerSendButton::pressed, this, [this] { Q_EMIT sendRequested(); });
    buttons->addWidget(m_send);
    box->addLayout(buttons);
    m_column->addWidget(m_box);

    // Gives syncSlashTrigger() a true starting point; it tells a caret move from an edit by
    // comparing with these two values.
    m_lastText = m_field->text();
    m_lastCaret = fieldCaret();
    // The direct refresh() fills the bar at once, so its first state doesn't depend on a change
    // being announced.
    m_assistant.watch(this, [this] { refresh(); });
    refresh();
}

AiAssistantComposerBarWidget::~AiAssistantComposerBarWidget()
{
    // The menu may still be open at this point, with the bar installed as a filter on the whole
    // application.
    watchOutsideTaps(false);
}

QWidget* AiAssistantComposerBarWidget::optimizeButton() const
{
    return m_optimize;
}

QWidget* AiAssistantComposerBarWidget::composerBox() const
{
    return m_box;
}

// The bar takes over the toolbar and destroys the one it replaces, so callers must not keep using
// the old pointer. Null just empties the slot.
void AiAssistantComposerBarWidget::setToolbar(QWidget* toolbar)
{
    // The slot holds the toolbar and a spacing item, hence the loop. takeAt() hands over the
    // layout item but not the widget, so both are disposed of separately; deleteLater() lets a
    // toolbar be replaced from within its own signal.
    while (QLayoutItem* item = m_toolbarSlot->takeAt(0)) {
        if (QWidget* old = item->widget())
            old->deleteLater();
        delete item;
    }
    if (!toolbar)
        return;
    toolbar->setParent(this);
    m_toolbarSlot->addWidget(toolbar);
    m_toolbarSlot->addSpacing(toolbarGap);
}

void AiAssistantComposerBarWidget::focusPromptField()
{
    m_editor->setFocus(Qt::ShortcutFocusReason);
}

int AiAssistantComposerBarWidget::fieldCaret() const
{
    // A negative extent means that no selection is set; the caret then counts as being at the end
    // of the text.
    const int extent = m_field->value().selectionExtent;
    return extent < 0 ? int(m_field->text().size()) : extent;
}

// Writes text that didn't come from typing. The caret is clamped to the text and any selection
// collapses; resync() follows the write so the mention field works from the new text.
void AiAssistantComposerBarWidget::setFieldText(const QString& text, int caret)
{
    TextEditingValue value;
    value.text = text;
    value.selectionBase = value.selectionExtent = qBound(0, caret, int(text.size()));
    m_field->setValue(value);
    m_mentions->resync();
}

// Settles who changed the text by comparing the assistant's text with what it held last time. Say
// it held "ab": if it now holds "xy", the field is overwritten; if it still holds "ab" while the
// field shows "abc", the edit was missed and is reported again, unless a chat switch is still
// running.
void AiAssistantComposerBarWidget::refresh()
{
    const AiComposerBarInputs inputs = m_assistant.inputs();
    const QString assistantText = m_assistant.promptText();
    const bool chatChanged = m_inputsRead && inputs.selectedChatId != m_inputs.selectedChatId;
    // On the first reading or a chat change the caret goes to the end of the new text; for other
    // changes it stays where it was, as far as the text reaches.
    if (!m_inputsRead || chatChanged || assistantText != m_lastAssistantText) {
        // The assistant changed the text (a chat switch, a restored prompt, a pick): it wins.
        if (assistantText != m_field->text())
            setFieldText(assistantText, chatChanged || !m_inputsRead ? int(assistantText.size()) : fieldCaret());
    } else if (m_field->text() != assistantText && !m_assistant.isChatSwitchInProgress()) {
        // An edit the assistant did not take (it came during a chat switch).
        reportPromptText(m_field->text());
    }
    // Read again, because the report above may have changed what the assistant holds.
    m_lastAssistantText = m_assistant.promptText();
    // Must be worked out before m_inputs is overwritten on the next line.
    const bool changed = !m_inputsRead || inputs != m_inputs;
    m_inputs = inputs;
    m_inputsRead = true;
    if (changed) {
        m_chips->setContents(inputs.contextChips, inputs.pendingAttachments);
        m_attachmentNote->setText(inputs.attachmentNote.value_or(QString()));
        m_attachmentNote->setVisible(inputs.attachmentNote.has_value());
        m_mentions->setPendingAttachments(inputs.pendingAttachments);
        m_stop->setVisible(inputs.turnBusy);
        m_optimize->setButtonEnabled(!inputs.optimising && !inputs.turnBusy);
        m_optimize->setBusy(inputs.optimising);
        updateLook();
    }
    // Outside the check above, since the send button also depends on the field's text, which can
    // change while the inputs stay equal.
    updateSendButton();
}

// --- Text and trigger ------------------------------------------------------------

void AiAssistantComposerBarWidget::handlePromptChanged(const QString&)
{
    if (m_mentions->isPutting())
        return; // the edit being handled reports the final text
    // The mention rules may keep a token whole, refuse the edit or add a blank.
    const QString text = m_mentions->afterEdit().text;
    // The report goes first: a menu pick makes the assistant edit its own copy of the text at the
    // trigger's positions, so that copy has to match the field before a trigger is found in it.
    reportPromptText(text);
    updateSendButton();
    syncSlashTrigger();
}

// The text is read back rather than assumed, because the assistant may not take it during a chat
// switch. Remembering what it really holds keeps the next refresh() from mistaking this report for
// an outside change and overwriting the field.
void AiAssistantComposerBarWidget::reportPromptText(const QString& text)
{
    m_assistant.setPromptText(text);
    m_lastAssistantText = m_assistant.promptText();
    if (m_assistant.isChatSwitchInProgress())
        reportAgainAfterChatSwitch();
}

void AiAssistantComposerBarWidget::reportAgainAfterChatSwitch()
{
    // One waiting loop is enough, however many edits arrive during the switch, because the loop
    // reads the field's text when it finishes.
    if (m_reportAgainPending)
        return;
    m_reportAgainPending = true;
    const QPointer<AiAssistantComposerBarWidget> alive(this);
    FrameScheduler::instance().retryEachFrame(
        reportAgainFrames,
        [alive] {
            // Returning true ends the retries and false asks for another frame. A deleted bar ends
            // them without touching its members.
            if (!alive)
                return true;
            if (alive->m_assistant.isChatSwitchInProgress())
                return false;
            // Cleared before the report below, which may find another switch running and need to
            // start a new loop.
            alive->m_reportAgainPending = false;
            if (alive->m_field->text() != alive->m_assistant.promptText())
                alive->reportPromptText(alive->m_field->text());
            return true;
        },
        [alive] {
            // Runs when the frames are used up. Without the reset, later edits could never start a
            // new wait.
            if (alive)
                alive->m_reportAgainPending = false;
        });
}

void AiAssistantComposerBarWidget::submitPrompt()
{
    // While the menu has rows, Enter belongs to it, so a submit that still gets here from the
    // field is dropped. The send button emits sendRequested() itself and isn't held back by this.
    if (isSlashMenuActive())
        return;
    Q_EMIT sendRequested();
}

QList<AiComposerSlashItem> AiAssistantComposerBarWidget::buildSlashItems(const AiComposerSlashTrigger& trigger) const
{
    return m_assistant.quickSlashItems(trigger);
}

// Active means that there are rows to pick. The menu can be shown without being active: a trigger
// with no matching rows keeps it visible, yet Enter still sends.
bool AiAssistantComposerBarWidget::isSlashMenuActive() const
{
    if (!m_trigger)
        return false;
    return !m_items.isEmpty() || !buildSlashItems(*m_trigger).isEmpty();
}

bool AiAssistantComposerBarWidget::isSlashMenuShown() const
{
    // Asks relative to the bar, so the answer holds even while the bar itself is hidden.
    return m_menuHolder->isVisibleTo(this);
}

// Looks for a trigger at the caret and brings the menu into line with it. Both
// handlePromptChanged() and the caret signal call it, so it has to cope with running twice for one
// edit.
void AiAssistantComposerBarWidget::syncSlashTrigger()
{
    const QString text = m_field->text();
    const int caret = fieldCaret();
    const bool caretMoved = caret != m_lastCaret;
    const bool textUnchanged = text == m_lastText;
    // Stored before any early return, so that the next call compares with this state whichever way
    // this one ends.
    m_lastCaret = caret;
    m_lastText = text;
    const std::optional<AiComposerSlashTrigger> trigger =
        AiComposerSlashTrigger::detect(caret, text, caretMoved && textUnchanged);
    if (!trigger) {
        // Checked first so that ordinary typing, with no menu open or dismissed, doesn't push an
        // empty state to the menu on each key.
        if (m_trigger || m_dismissedTriggerStart)
            clearSlashMenuState();
        return;
    }
    // A dismissal lasts while the caret stays put. With a trigger starting at 0 and the caret at
    // 1, Escape stores 0: another call at caret 1 keeps the menu closed, but once the caret is at
    // 2 the dismissal is forgotten and the trigger opens the menu again.
    if (m_dismissedTriggerStart) {
        if (!caretMoved && trigger->start == *m_dismissedTriggerStart) {
            if (m_trigger) {
                m_trigger.reset();
                m_selectedIndex = 0;
                m_items.clear();
                showMenuState();
            }
            return;
        }
        m_dismissedTriggerStart.reset();
    }
    // An unchanged trigger keeps the current rows, which the menu may have replaced with its own
    // list since they were built here.
    if (m_trigger && *m_trigger == *trigger)
        return;
    m_trigger = trigger;
    m_items = buildSlashItems(*trigger);
    // Keeps the selection on a row when the list shrinks: index 4 with three rows becomes 2, and
    // with no rows it becomes 0.
    if (m_selectedIndex > int(m_items.size()) - 1)
        m_selectedIndex = qMax(0, int(m_items.size()) - 1);
    showMenuState();
}

void AiAssistantComposerBarWidget::menuItemsChanged(const QList<AiComposerSlashItem>& items)
{
    // showMenuState() hands the rows back to the menu, which may announce them again; stopping on
    // equal rows breaks that circle.
    if (sameSlashItems(items, m_items))
        return;
    m_items = items;
    if (m_selectedIndex > int(m_items.size()) - 1)
        m_selectedIndex = qMax(0, int(m_items.size()) - 1);
    showMenuState();
}

void AiAssistantComposerBarWidget::menuSelectedIndexChanged(int index)
{
    m_selectedIndex = qBound(0, index, qMax(0, int(keyItems().size()) - 1));
    showMenuState();
}

// The rows that keys and selection work on. With a trigger but no stored rows, they are asked for
// afresh, since the answer may have changed since the trigger was found.
QList<AiComposerSlashItem> AiAssistantComposerBarWidget::keyItems() const
{
    if (!m_items.isEmpty() || !m_trigger)
        return m_items;
    return buildSlashItems(*m_trigger);
}

// Returns true when the menu used the key, which keeps it from the editor. Auto-repeated keys are
// left to the editor, so holding a key down doesn't run through the rows or pick one.
bool AiAssistantComposerBarWidget::handleMenuKey(QKeyEvent* event)
{
    if (event->isAutoRepeat() || !m_editor->hasFocus() || !m_trigger)
        return false;
    const QList<AiComposerSlashItem> items = keyItems();
    if (items.isEmpty())
        return false;
    const int last = int(items.size()) - 1;
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Up:
        // Stores the rows that the index is counted in, because keyItems() may have just built
        // them. Up and Down stop at the ends and don't wrap round.
        m_items = items;
        m_selectedIndex = qBound(0, m_selectedIndex - 1, last);
        showMenuState();
        return true;
    case Qt::Key_Down:
        m_items = items;
        m_selectedIndex = qBound(0, m_selectedIndex + 1, last);
        showMenuState();
        return true;
    case Qt::Key_Escape:
        dismissSlashMenu();
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        applySlashItem(items[qBound(0, m_selectedIndex, last)]);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter with Ctrl, Meta or Shift doesn't pick a row; the key goes on to the field.
        if (modifiers & (Qt::ControlModifier | Qt::MetaModifier | Qt::ShiftModifier))
            return false;
        applySlashItem(items[qBound(0, m_selectedIndex, last)]);
        return true;
    default:
        return false;
    }
}

void AiAssistantComposerBarWidget::applySlashItem(const AiComposerSlashItem& picked)
{
    if (!m_trigger)
        return;
    const AiComposerSlashItem item = picked; // the menu's list may change below
    // Copied because the calls below can lead back into syncSlashTrigger(), which may replace or
    // clear m_trigger.
    const AiComposerSlashTrigger trigger = *m_trigger;
    // Has to be measured before the selection is applied; the length of the inserted text is
    // worked out from it.
    const int before = int(m_assistant.promptText().size());
    m_assistant.applyComposerSlashSelection(item, trigger.start, trigger.cursor);
    const QString text = m_assistant.promptText();
    // After what took the trigger's place: a command's text, a row's token
    // (none when the row only became a chip).
    const int inserted = int(text.size()) - (before - (trigger.cursor - trigger.start));
    // In "see @ma now" (11 characters) the trigger runs from 4 to 7. If the text becomes "see
    // @main.cpp now" (17), then 17 - (11 - 3) = 9 characters were inserted and the caret lands at
    // 13, right after the token. If the row just became a chip, 8 characters remain, nothing was
    // inserted and the caret stays at 4. A command uses the length of its own text instead.
    int caret = item.category == AiComposerSlashCategory::commands ? trigger.start + int(item.insertText.size())
                                                                    : trigger.start + qMax(0, inserted);
    caret = qBound(0, caret, int(text.size()));
    setFieldText(text, caret);
    // Recorded as already seen, so a later sync at this caret doesn't count as a move.
    m_lastText = text;
    m_lastCaret = caret;
    reportPromptText(text);
    updateSendButton();
    // Comes after the text has been set, because the caret change can make syncSlashTrigger() find
    // a trigger in the new text and open the menu again.
    clearSlashMenuState();
    // The bar may be deleted before the frame ends; the guarded pointer then turns the focus call
    // into nothing.
    const QPointer<AiAssistantComposerBarWidget> alive(this);
    FrameScheduler::instance().addPostFrameCallback([alive] {
        if (alive)
            alive->m_editor->setFocus(Qt::OtherFocusReason);
    });
}

// Closes the menu but remembers where its trigger began, so the same trigger doesn't reopen it at
// once. clearSlashMenuState() forgets that position as well.
void AiAssistantComposerBarWidget::dismissSlashMenu()
{
    if (!m_trigger)
        return;
    m_dismissedTriggerStart = m_trigger->start;
    m_trigger.reset();
    m_selectedIndex = 0;
    m_items.clear();
    showMenuState();
}

void AiAssistantComposerBarWidget::clearSlashMenuState()
{
    m_trigger.reset();
    m_selectedIndex = 0;
    m_items.clear();
    m_dismissedTriggerStart.reset();
    showMenuState();
}

// The one place where the bar's menu state reaches the widgets. Code that changes the trigger,
// rows or index has to call it afterwards, or the menu and the tap filter fall out of step with
// the state.
void AiAssistantComposerBarWidget::showMenuState()
{
    const bool shown = m_trigger.has_value();
    m_menu->setMenu(m_trigger, shown ? keyItems() : QList<AiComposerSlashItem>(), m_selectedIndex);
    if (m_menuHolder->isVisibleTo(this) != shown)
        m_menuHolder->setVisible(shown);
    watchOutsideTaps(shown);
}

// A filter on the application sees the events of all its widgets, so it is installed just while
// the menu is open. The flag keeps it from being added twice, and the qApp check covers a bar
// destroyed after the application object.
void AiAssistantComposerBarWidget::watchOutsideTaps(bool on)
{
    if (on == m_watchingTaps || !qApp)
        return;
    m_watchingTaps = on;
    if (on)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

// --- Drops, look and buttons ---------------------------------------------------------

void AiAssistantComposerBarWidget::setDragging(bool dragging)
{
    if (dragging == m_dragging)
        return;
    m_dragging = dragging;
    updateLook();
}

void AiAssistantComposerBarWidget::handleDrop(const QStringList& dropped)
{
    // Qt sends no drag-leave event after a drop, so the drag look has to be ended here, even when
    // no usable path follows.
    setDragging(false);
    QStringList paths;
    for (const QString& path : dropped)
        if (!path.isEmpty())
            paths.append(path);
    if (!paths.isEmpty())
        Q_EMIT filesDropped(paths);
}

AiComposerBoxLook AiAssistantComposerBarWidget::boxLook() const
{
    return AiComposerBarRules::boxLook(m_dragging, m_editor->hasFocus(), m_hovering);
}

void AiAssistantComposerBarWidget::updateLook()
{
    m_box->showLook(boxLook());
    const QString hint = AiComposerBarRules::hint(m_dragging, m_inputs);
    const std::optional<FieldDecoration> current = m_field->options().decoration;
    const PaletteColor hintColour = m_dragging ? ThemeHelper::primary : ThemeHelper::textMuted;
    // updateLook() runs on each hover, focus and drag change, and most of those leave the hint
    // alone; the field's decoration is then not set again.
    if (current && current->hintText == hint && current->hintStyle.color == hintColour)
        return;
    FieldDecoration decoration = current.value_or(FieldDecoration());
    decoration.hintText = hint;
    decoration.hintStyle.color = hintColour;
    // Takes away the field's own border in each state, as the surrounding box draws the frame.
    for (std::optional<BorderSide>* side : {&decoration.enabledBorder, &decoration.focusedBorder,
                                            &decoration.disabledBorder, &decoration.errorBorder,
                                            &decoration.focusedErrorBorder})
        *side = BorderSide::none();
    m_field->setDecoration(decoration);
}

// Reads m_inputs as stored by refresh() and the field's live text, so it must run after either
// changes. Chips or attachments count as content even when the text is blank or just spaces.
void AiAssistantComposerBarWidget::updateSendButton()
{
    AiComposerSendButtonInputs send;
    send.canQueue = m_inputs.canQueue;
    send.queuePending = m_inputs.queuePending;
    send.editingQueued = m_inputs.editingQueued;
    send.queuedCount = m_inputs.queuedCount;
    send.optimising = m_inputs.optimising;
    send.sendBlockReason = m_inputs.sendBlockReason;
    send.hasContent = !m_field->text().trimmed().isEmpty() || !m_inputs.pendingAttachments.isEmpty()
                      || !m_inputs.contextChips.isEmpty();
    m_send->setInputs(send);
}

void AiAssistantComposerBarWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    QWidget* shownIn = window();
    // The bar can be shown in a different window after being reparented, so the resize filter
    // moves along. If the bar is itself the window, nothing is watched.
    if (shownIn != m_window) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = shownIn != this ? shownIn : nullptr;
        if (m_window)
            m_window->installEventFilter(this);
    }
    // The window may have changed height while the bar was hidden or not yet watching it.
    m_field->setStyle(fieldStyle());
}

bool AiAssistantComposerBarWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Resize)
        m_field->setStyle(fieldStyle()); // text sizes follow the window's height
    // With the menu open, the editor's events come here twice, first through the application's
    // filter and then through the editor's own. A key that the menu uses is stopped the first
    // time, so one press of Down moves one row.
    if (watched == m_editor) {
        if (event->type() == QEvent::KeyPress)
            return handleMenuKey(static_cast<QKeyEvent*>(event));
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
            updateLook();
        return false;
    }
    // The press itself is let through, so the tap that closes the menu still reaches the widget
    // under it.
    if (m_watchingTaps && event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        // A tap outside the menu and the box closes the menu. By position: an
        // unaccepted press travels on to the parents of the widget it hit.
        const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        const auto hits = [&](const QWidget* widget) {
            return widget->isVisible() && widget->rect().contains(widget->mapFromGlobal(global));
        };
        if (!hits(m_menu) && !hits(m_box))
            dismissSlashMenu();
    }
    return false;
}

void AiAssistantComposerBarWidget::paintEvent(QPaintEvent*)
{
    // The thin rounded divider across the top.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ThemeHelper::outline.toQColor());
    // Lies within the column's 9 px top margin and lines up with its 12 px side margins: in a bar
    // 400 px wide it runs from x = 12 to 388, between y = 3 and 5.
    painter.drawRoundedRect(QRectF(12, 3, width() - 24, 2), 1, 1);
}
