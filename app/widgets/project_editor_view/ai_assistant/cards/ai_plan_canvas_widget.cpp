/*
 * Draws the plan of one chat message as a card and passes edits, ticks and build requests to the
 * host. rebuild() reads the plan from the host, drops the old card and lays out a new one, showing
 * either prose, checklist and build buttons or the text editor. It runs at construction, on the
 * host's changed signal and after each editing step. The m_editing flag and the editor with its
 * draft outlive a rebuild. A ticked row does not redraw itself; the new tick shows when the host
 * signals a change.
 */
#include "widgets/project_editor_view/ai_assistant/cards/ai_plan_canvas_widget.h"

#include "infra/crash/guarded_scope.h"
#include "infra/custom_text_size/custom_text_size.h"
#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/theme_roles.h"
#include "widgets/common/interactive/orvane_ink_well.h"
#include "widgets/common/snack_bar/orvane_scaffold_messenger.h"
#include "widgets/common/snack_bar/orvane_snack_bar.h"
#include "widgets/common/text_input/orvane_text_field.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/common/ui_utils/theme/orvane_application_theme.h"
#include "widgets/project_editor_view/ai_assistant/cards/ai_card_parts.h"
#include "widgets/project_editor_view/ai_assistant/markdown/ai_markdown_summary_widget.h"
#include "widgets/project_editor_view/ai_assistant/cards/ai_plan_canvas_host.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

inline constexpr PaletteColor tickGreen = ThemeRole::planStepDone;

// Falls back to 12 when the configured size is zero or negative. The editor takes the result when
// it is made, so a later size change does not pass through here again.
double planTextSize()
{
    const double size = CustomTextSize::size12();
    return size > 0 ? size : 12;
}

// The object name is what control() searches by, so it must match the names listed there. The
// button has no parent yet; the row it is added to takes it.
QPushButton* button(const QString& text, const QString& name, const ButtonStyle& style)
{
    auto* push = new QPushButton(text);
    push->setObjectName(name);
    push->setAutoDefault(false);
    push->setCursor(Qt::PointingHandCursor);
    OrvaneApplicationTheme::setButtonStyle(push, style);
    return push;
}

} // namespace

AiPlanChecklistRow::AiPlanChecklistRow(const AiPlanChecklistItem& item, bool enabled, std::function<void()> onToggle,
                                       QWidget* parent)
    : QWidget(parent), m_item(item), m_enabled(enabled), m_onToggle(std::move(onToggle))
{
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(2, 4, 2, 4);
    row->setSpacing(8);
    row->addWidget(item.ticked ? MaterialIcons::label(QStringLiteral("check_box"), 16, tickGreen)
                               : MaterialIcons::label(QStringLiteral("check_box_outline_blank"), 16,
                                                      ThemeHelper::textMuted),
                   0, Qt::AlignTop);
    QLabel* text = aiCardLabel(QString(), &CustomTextSize::size12, 400, item.ticked ? ThemeHelper::textMuted : ThemeHelper::text);
    text->setObjectName(QStringLiteral("itemText"));
    text->setTextFormat(Qt::RichText);
    // The line height needs rich text, so the item's own text is escaped: "a < b" becomes "a &lt;
    // b" and shows as typed instead of being read as a tag.
    text->setText(QStringLiteral("<p style=\"line-height: 140%; margin: 0px;\">") + item.text.toHtmlEscaped()
                  + QStringLiteral("</p>"));
    QFont font = text->font();
    font.setStrikeOut(item.ticked);
    text->setFont(font);
    row->addWidget(text, 1);

    auto* well = new OrvaneInkWell(content);
    well->setBorderRadius(4);
    // A disabled row gets no tap handler at all, and tap() tests the flag again because it is
    // public and can be called directly.
    if (enabled)
        well->setOnTap([this] { tap(); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(well);
}

void AiPlanChecklistRow::tap()
{
    // The callback may make the host signal a change, which retires the card holding this row, so
    // nothing should touch the row after it.
    if (m_enabled && m_onToggle)
        m_onToggle();
}

AiPlanCanvasWidget::AiPlanCanvasWidget(QString messageId, AiPlanCanvasHost& host, AiMermaidDiagramOpener* diagrams,
                                       QWidget* parent)
    : QWidget(parent), m_messageId(std::move(messageId)), m_host(&host), m_diagrams(diagrams),
      m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    connect(m_host, &AiPlanCanvasHost::changed, this, &AiPlanCanvasWidget::rebuild);
    rebuild();
}

OrvaneTextField* AiPlanCanvasWidget::editor() const
{
    // Made on first use from a const getter, hence the mutable member and the cast. It starts as a
    // hidden child of this widget, not of a card, and rebuild() moves it into the card while
    // editing.
    if (!m_editor) {
        OrvaneTextField::Options options;
        options.minLines = 8;
        options.maxLines = 20;
        options.style = TextStyleSpec{planTextSize(), 400, ThemeHelper::text, 1.45};
        options.decoration = ThemeHelper::orvaneDialogFieldDecoration(
            {.hintText = QStringLiteral("Edit the plan. Use - [ ] checklist items for steps.")});
        m_editor = new OrvaneTextField(options, const_cast<AiPlanCanvasWidget*>(this));
        m_editor->hide();
    }
    return m_editor;
}

QList<AiPlanChecklistRow*> AiPlanCanvasWidget::rows() const
{
    // Searches the current card alone, so rows of a retired card that still waits for deletion are
    // not returned. The list is empty when there is no plan.
    return m_card ? m_card->findChildren<AiPlanChecklistRow*>() : QList<AiPlanChecklistRow*>();
}

QWidget* AiPlanCanvasWidget::control(const QString& name) const
{
    return m_card ? m_card->findChild<QWidget*>(name) : nullptr;
}

void AiPlanCanvasWidget::rebuild()
{
    // The editor must leave the card before the card is deleted, since a parent deletes its
    // children: the draft would be lost and m_editor, a plain pointer, would dangle.
    if (m_editor) {
        m_editor->setParent(this);
        m_editor->hide();
    }
    if (m_card) {
        // Later: the tap or click that asked for this may still run in it.
        m_layout->removeWidget(m_card);
        m_card->hide();
        m_card->deleteLater();
        // Cleared at once, without waiting for the deferred deletion, so that rows() and control()
        // stop finding the old card's widgets.
        m_card = nullptr;
    }
    // A message that is not the selected chat's plan message and one without a stored plan both
    // give an empty text, and so take the same way out below.
    const QString plan = m_host->canBuildPlanForMessage(m_messageId)
                             ? m_host->planBodyForMessage(m_messageId).value_or(QString())
                             : QString();
    if (plan.trimmed().isEmpty()) {
        // Fixing the height sets both minimum and maximum to 0, so the empty widget takes no room
        // in the message. A blank plan such as " \n" ends here too.
        setFixedHeight(0);
        return;
    }
    // Undoes the fixed height of an earlier empty pass; without both calls a plan that appears
    // later would stay squeezed to 0.
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    const bool busy = m_host->isSelectedChatTurnBusy();

    auto* card = new AiCardFrame(8, ThemeHelper::outline, std::nullopt);
    m_card = card;
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(MaterialIcons::label(QStringLiteral("checklist"), 16, ThemeHelper::primary));
    header->addWidget(aiCardLabel(QStringLiteral("Plan"), &CustomTextSize::size12, 600, ThemeHelper::text, false));
    header->addStretch(1);
    if (!m_editing) {
        // The link keeps its own copy of the plan text from this build, and that copy is what the
        // editor opens with.
        auto* edit = new AiTextLink(QStringLiteral("Edit"), &CustomTextSize::size11, [this, plan] { enterEdit(plan); });
        edit->setObjectName(QStringLiteral("edit"));
        edit->setEnabled(!busy);
        header->addWidget(edit);
    }
    column->addLayout(header);

    if (m_editing) {
        column->addWidget(editor());
        // Needed after the move into the card, because the editor was hidden explicitly and would
        // not appear with its new parent.
        m_editor->show();
        auto* actions = new AiWrapRow(8, 8);
        QPushButton* save = button(QStringLiteral("Save plan"), QStringLiteral("save"), ThemeHelper::orvaneFilledButtonStyle());
        QPushButton* cancel = button(QStringLiteral("Cancel"), QStringLiteral("cancel"), ThemeHelper::orvaneOutlinedButtonStyle());
        connect(save, &QPushButton::clicked, this, &AiPlanCanvasWidget::saveEdit);
        connect(cancel, &QPushButton::clicked, this, &AiPlanCanvasWidget::cancelEdit);
        actions->addItem(save);
        actions->addItem(cancel);
        column->addWidget(actions);
    } else {
        // The checklist lines are taken out of the prose because they are drawn as rows below; a
        // plan made of checklist lines alone gets no prose widget.
        const QString prose = AiPlanCanvasHelper::proseWithoutChecklist(plan);
        if (!prose.isEmpty()) {
            auto* summary = new AiMarkdownSummaryWidget(nullptr, nullptr, m_diagrams);
            summary->setObjectName(QStringLiteral("prose"));
            summary->setInputs(prose, false);
            column->addWidget(summary);
        }
        auto* items = new QVBoxLayout;
        items->setSpacing(0);
        for (const AiPlanChecklistItem& item : AiPlanCanvasHelper::checklistItems(plan)) {
            // The index belongs to the plan text read in this build. It stays matched to the
            // host's text because a change signal replaces the rows.
            const int lineIndex = item.lineIndex;
            items->addWidget(new AiPlanChecklistRow(item, !busy, [this, lineIndex] {
                m_host->togglePlanChecklistItem(m_messageId, lineIndex);
            }));
        }
        column->addLayout(items);
        auto* actions = new AiWrapRow(8, 8);
        ThemeHelper::FilledButtonOptions accent;
        accent.backgroundColor = ThemeHelper::primary;
        QPushButton* buildButton =
            button(QStringLiteral("Build"), QStringLiteral("build"), ThemeHelper::orvaneFilledButtonStyle(accent));
        QPushButton* parallel = button(QStringLiteral("Build in parallel"), QStringLiteral("buildParallel"),
                                       ThemeHelper::orvaneOutlinedButtonStyle());
        buildButton->setEnabled(!busy);
        parallel->setEnabled(!busy);
        connect(buildButton, &QPushButton::clicked, this, [this] { build(false); });
        connect(parallel, &QPushButton::clicked, this, [this] { build(true); });
        actions->addItem(buildButton);
        actions->addItem(parallel);
        column->addWidget(actions);
    }
    m_layout->addWidget(card);
}

void AiPlanCanvasWidget::enterEdit(const QString& plan)
{
    // The one place that fills the editor. A rebuild during editing leaves the text alone, so a
    // change signal does not overwrite what the user has typed.
    editor()->setText(plan);
    m_editing = true;
    rebuild();
}

void AiPlanCanvasWidget::saveEdit()
{
    const QString text = editor()->text();
    // Cleared before the host is told, because the host may signal the change during the call and
    // that rebuild must already show the plan view.
    m_editing = false;
    m_host->updatePlanBodyForMessage(m_messageId, text);
    // Leaves the editing view even when the host signals nothing, as with a blank text, which it
    // ignores; the old plan then shows again.
    rebuild();
}

void AiPlanCanvasWidget::cancelEdit()
{
    m_editing = false;
    rebuild();
}

void AiPlanCanvasWidget::build(bool parallel)
{
    auto task = m_host->buildPlanFromMessage(m_messageId, parallel);
    // The lambda captures nothing and takes its values as parameters, because parameters live in
    // the coroutine's frame while captures would die with the temporary lambda. The QPointer turns
    // null if the card is destroyed during the wait.
    GuardedScope::start([](QPointer<AiPlanCanvasWidget> self, QCoro::Task<std::optional<QString>> task) -> QCoro::Task<void> {
        const std::optional<QString> message = co_await task;
        // No message means the plan was sent, so nothing is shown.
        if (!message || !self)
            co_return;
        if (OrvaneScaffoldMessenger* messenger = OrvaneScaffoldMessenger::ofOrAnyWindow(self)) {
            OrvaneSnackBar snackBar;
            snackBar.content = *message;
            messenger->showSnackBar(snackBar);
        }
    }(QPointer<AiPlanCanvasWidget>(this), std::move(task)));
}
