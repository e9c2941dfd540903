/*
 * Shows one question of a chat message with its options, an optional free-text answer and a
 * Continue button, and swaps them for the chosen answer once one is stored. Taps and typing change
 * m_selected and m_customMode or the field's text, and refresh() brings the widgets in line with
 * that state. submit() sends the choice through the answers object, waits, then reads the stored
 * answer again. The answers object decides whether a question is answered: m_shownAnswer is the
 * last value read from it, renewed at construction, on its change signal and after a submission.
 */
#include "widgets/project_editor_view/ai_assistant/cards/ai_question_card_widget.h"

#include "infra/crash/guarded_scope.h"
#include "infra/custom_text_size/custom_text_size.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/snack_bar/orvane_scaffold_messenger.h"
#include "widgets/common/text_input/orvane_inline_rename_field.h"
#include "widgets/common/text_input/orvane_text_field.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/common/ui_utils/theme/orvane_application_theme.h"
#include "widgets/loading/orvane_spinner.h"
#include "widgets/project_editor_view/ai_assistant/cards/ai_card_parts.h"
#include "widgets/project_editor_view/ai_assistant/cards/ai_question_answers.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr double tileRadius = 8.0;
constexpr double iconSize = 16.0;

// The pencil has no selected form; a chosen custom tile is told apart by its icon colour, border
// and fill.
QString markIcon(AiQuestionOptionTile::Mark mark, bool selected)
{
    switch (mark) {
    case AiQuestionOptionTile::Mark::radio:
        return selected ? QStringLiteral("radio_button_checked") : QStringLiteral("radio_button_unchecked");
    case AiQuestionOptionTile::Mark::checkBox:
        return selected ? QStringLiteral("check_box") : QStringLiteral("check_box_outline_blank");
    case AiQuestionOptionTile::Mark::pencil:
        return QStringLiteral("edit");
    }
    // Reached only by a value outside the enum.
    return {};
}

QWidget* headerLine()
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(MaterialIcons::label(QStringLiteral("help_outline"), iconSize, ThemeHelper::primary));
    layout->addWidget(aiCardLabel(AiQuestionCardWidget::title, &CustomTextSize::size12, 600, ThemeHelper::primary));
    layout->addStretch(1);
    return row;
}

// The small "Recommended" label beside an option's label.
QLabel* recommendedBadge()
{
    QLabel* badge = aiCardLabel(QStringLiteral("Recommended"), &CustomTextSize::size10, 600, ThemeHelper::primary,
                                false);
    badge->setObjectName(QStringLiteral("recommendedBadge"));
    badge->setContentsMargins(6, 1, 6, 1);
    // The style names the badge's object name so that it applies to this label and does not spread
    // to other labels.
    badge->setStyleSheet(QStringLiteral("QLabel#recommendedBadge { background: %1; border-radius: 4px; }")
                             .arg(ThemeHelper::primary.at(0.16).css()));
    return badge;
}

} // namespace

// --- A tile ------------------------------------------------------------------

AiQuestionOptionTile::AiQuestionOptionTile(Mark mark, const QString& label, const std::optional<QString>& description,
                                           bool recommended, QWidget* parent)
    : QWidget(parent), m_mark(mark)
{
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(8);
    // Starts as unselected, matching m_selected; the card's first refresh() sets the real state.
    m_icon = MaterialIcons::label(markIcon(mark, false), iconSize, ThemeHelper::textSecondary);
    layout->addWidget(m_icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* labelRow = new QHBoxLayout;
    labelRow->setSpacing(6);
    m_label = aiCardLabel(label, &CustomTextSize::size12, 500, ThemeHelper::text);
    labelRow->addWidget(m_label);
    if (recommended) {
        m_badge = recommendedBadge();
        labelRow->addWidget(m_badge, 0, Qt::AlignTop);
    }
    labelRow->addStretch(1);
    texts->addLayout(labelRow);
    // An empty description is treated like a missing one, so no blank line adds height to the
    // tile.
    if (description && !description->isEmpty())
        texts->addWidget(aiCardLabel(*description, &CustomTextSize::size11, 400, ThemeHelper::textSecondary));
    layout->addLayout(texts, 1);
}

QString AiQuestionOptionTile::label() const
{
    return m_label->text();
}

void AiQuestionOptionTile::setSelected(bool selected)
{
    // An unchanged state is skipped, because refresh() calls this for the tiles on each keystroke
    // in the custom field. A label that has no pixmap yet is still drawn.
    if (m_selected == selected && !m_icon->pixmap().isNull())
        return;
    m_selected = selected;
    const PaletteColor color = selected ? ThemeHelper::primary : ThemeHelper::textSecondary;
    m_icon->setPixmap(MaterialIcons::icon(markIcon(m_mark, selected), iconSize, color)
                          .pixmap(qRound(iconSize), qRound(iconSize)));
    update();
}

void AiQuestionOptionTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const PaletteColor border = m_selected ? ThemeHelper::primary.at(0.7) : ThemeHelper::outline;
    const QColor fill = m_selected ? ThemeHelper::primary.at(0.12).toQColor() : QColor(Qt::transparent);
    painter.setPen(QPen(border.toQColor(), ThemeHelper::thinOutlineWidth));
    painter.setBrush(fill);
    // The half-pixel inset keeps the outline from being cut at the widget's edge: a tile 100 wide
    // is outlined from 0.5 to 99.5.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), tileRadius, tileRadius);
}

void AiQuestionOptionTile::mouseReleaseEvent(QMouseEvent* event)
{
    // Acts on release inside the tile, so the user can back out of a tap by dragging off it before
    // letting go.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
    QWidget::mouseReleaseEvent(event);
}

// --- The card ----------------------------------------------------------------

AiQuestionCardWidget::AiQuestionCardWidget(AiQuestionAnswers& answers, QString messageId, AiQuestionPrompt question,
                                           QWidget* parent)
    : QWidget(parent), m_answers(&answers), m_messageId(std::move(messageId)), m_question(std::move(question))
{
    if (const AiQuestionOption* recommended = m_question.recommendedOption())
        m_recommendedId = recommended->id;
    // A single choice starts on the recommended option, so Continue works at once. With several
    // choices nothing is preselected and the user must pick; the recommended option still has its
    // badge.
    if (!m_question.multiSelect && !m_recommendedId.isEmpty())
        m_selected = {m_recommendedId};

    auto* frame = new AiCardFrame(10, ThemeHelper::outline, ThemeHelper::panel, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(8);
    layout->addWidget(headerLine());
    layout->addWidget(aiCardLabel(m_question.prompt, &CustomTextSize::size12, 400, ThemeHelper::text));

    // The open and the answered part are both built once, and refresh() shows one of them. Tiles
    // therefore survive their own tap and need no deferred deletion.
    m_open = new QWidget;
    auto* open = new QVBoxLayout(m_open);
    open->setContentsMargins(0, 0, 0, 0);
    open->setSpacing(6);
    const auto mark = m_question.multiSelect ? AiQuestionOptionTile::Mark::checkBox
                                             : AiQuestionOptionTile::Mark::radio;
    for (const AiQuestionOption& option : m_question.options) {
        auto* tile = new AiQuestionOptionTile(mark, option.label, option.description, option.id == m_recommendedId);
        const QString id = option.id;
        connect(tile, &AiQuestionOptionTile::tapped, this, [this, id] { toggleOption(id); });
        // Tiles are kept in the order of the question's options; refresh() pairs the two lists by
        // index, so nothing else may be added here. The custom tile is held apart for that reason.
        m_tiles << tile;
        open->addWidget(tile);
    }
    if (m_question.allowCustom) {
        m_customTile = new AiQuestionOptionTile(AiQuestionOptionTile::Mark::pencil, customTileText, std::nullopt, false);
        connect(m_customTile, &AiQuestionOptionTile::tapped, this, [this] { toggleCustomAnswer(); });
        open->addWidget(m_customTile);
        OrvaneTextField::Options options;
        options.maxLines = 3;
        options.minLines = 1;
        options.style = TextStyleSpec{12.0, 400, ThemeHelper::text, 0.0};
        FieldDecoration decoration = OrvaneInlineRenameField::decoration(false);
        decoration.hintText = customHint;
        decoration.hintStyle = TextStyleSpec{12.0, 400, ThemeHelper::textMuted, 0.0};
        options.decoration = decoration;
        options.submitOnEnter = true;
        // Typing can make the answer valid or blank, so Continue is enabled or disabled again on
        // each change.
        options.onChanged = [this](const QString&) { refresh(); };
        options.onSubmitted = [this](const QString&) { submitFromEnter(); };
        m_customField = new OrvaneTextField(options);
        open->addWidget(m_customField);
    }
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    m_continue = new QPushButton(continueText);
    m_continue->setAutoDefault(false);
    m_continue->setCursor(Qt::PointingHandCursor);
    OrvaneApplicationTheme::setButtonStyle(m_continue, ThemeHelper::orvaneFilledButtonStyle());
    // A layout inside the button centres the spinner over the place of the text, which refresh()
    // blanks while a submission runs.
    auto* inButton = new QHBoxLayout(m_continue);
    inButton->setContentsMargins(0, 0, 0, 0);
    m_spinner = new OrvaneSpinner(14);
    m_spinner->setColor(ThemeHelper::text.toQColor());
    m_spinner->hide();
    inButton->addWidget(m_spinner, 0, Qt::AlignCenter);
    connect(m_continue, &QPushButton::clicked, this, [this] { submit(); });
    actions->addWidget(m_continue);
    open->addLayout(actions);
    layout->addWidget(m_open);

    m_answered = new QWidget;
    auto* answered = new QHBoxLayout(m_answered);
    answered->setContentsMargins(0, 0, 0, 0);
    answered->setSpacing(6);
    answered->addWidget(MaterialIcons::label(QStringLiteral("check_circle"), iconSize,
                                             OrvanePalette::success), 0, Qt::AlignTop);
    m_answerLabel = aiCardLabel(QString(), &CustomTextSize::size12, 500, ThemeHelper::text);
    answered->addWidget(m_answerLabel, 1);
    layout->addWidget(m_answered);

    connect(&answers, &AiQuestionAnswers::answersChanged, this, &AiQuestionCardWidget::onAnswersChanged);
    // Reads an answer stored earlier, so a reopened chat shows the question as answered without
    // waiting for a signal.
    m_shownAnswer = storedAnswer();
    refresh();
}

AiQuestionCardWidget::~AiQuestionCardWidget() = default;

std::optional<QString> AiQuestionCardWidget::storedAnswer() const
{
    // Without an answers object the question counts as unanswered, and submit() checks the object
    // separately.
    if (!m_answers)
        return std::nullopt;
    return m_answers->questionAnswerFor(m_messageId, m_question.id);
}

bool AiQuestionCardWidget::canSubmit(const std::optional<QString>& stored) const
{
    // Any stored answer blocks another one, even an empty text, because the test is for presence
    // and not for content.
    if (stored)
        return false;
    // A custom text counts only in custom mode and when it is more than spaces. Otherwise the
    // options decide: in a single choice, opening the custom field cleared the selection, so "  "
    // leaves 0 selected and the result is false.
    if (m_customMode && m_customField && !m_customField->text().trimmed().isEmpty())
        return true;
    if (m_question.multiSelect)
        return !m_selected.isEmpty();
    return m_selected.size() == 1;
}

void AiQuestionCardWidget::toggleOption(const QString& optionId)
{
    if (m_shownAnswer)
        return;
    if (m_question.multiSelect) {
        // Ids are appended as they are tapped, so the list keeps tapping order: tapping b, a, b, b
        // gives a, b.
        if (m_selected.contains(optionId))
            m_selected.removeAll(optionId);
        else
            m_selected << optionId;
    } else {
        // A single choice replaces the earlier one, and tapping the selected option again keeps
        // it. Options and custom text exclude each other here, so custom mode ends and its text is
        // emptied.
        m_selected = {optionId};
        m_customMode = false;
        if (m_customField)
            m_customField->setText(QString());
    }
    refresh();
}

void AiQuestionCardWidget::toggleCustomAnswer()
{
    if (m_shownAnswer || !m_customField)
        return;
    m_customMode = !m_customMode;
    // Opening the custom answer drops the picked options, also in a multiple choice, and closing
    // it does not bring them back. The typed text stays in the field but no longer counts.
    if (m_customMode)
        m_selected.clear();
    refresh();
    // Focus comes after refresh(), which makes the field visible. A card that is not on screen
    // leaves the focus where it is.
    if (m_customMode && isVisible())
        m_customField->editor()->setFocus(Qt::OtherFocusReason);
}

void AiQuestionCardWidget::onAnswersChanged()
{
    const std::optional<QString> answer = storedAnswer();
    // The signal also fires for changes to other questions, so the card does nothing unless its
    // own answer differs.
    if (answer == m_shownAnswer)
        return;
    m_shownAnswer = answer;
    refresh();
}

void AiQuestionCardWidget::refresh()
{
    const bool answered = m_shownAnswer.has_value();
    m_open->setVisible(!answered);
    m_answered->setVisible(answered);
    if (answered) {
        m_answerLabel->setText(chosenPrefix + *m_shownAnswer);
        // The open part is hidden now, so its tiles and button keep their old state until a later
        // refresh() without an answer.
        return;
    }
    for (int i = 0; i < m_tiles.size(); ++i)
        m_tiles.at(i)->setSelected(m_selected.contains(m_question.options.at(i).id));
    // The custom tile and its field are created together, so one test covers both.
    if (m_customTile) {
        m_customTile->setSelected(m_customMode);
        m_customField->setVisible(m_customMode);
    }
    m_continue->setEnabled(!m_submitting && canSubmit(m_shownAnswer));
    m_continue->setText(m_submitting ? QString() : continueText);
    // While submitting, the minimum width set by submit() is kept; afterwards 0 lets the button
    // follow its text again.
    m_continue->setMinimumWidth(m_submitting ? m_continue->minimumWidth() : 0);
    m_spinner->setVisible(m_submitting);
}

void AiQuestionCardWidget::submitFromEnter()
{
    // Enter goes through the same test as the button, since it can be pressed while Continue is
    // disabled.
    if (canSubmit(storedAnswer()))
        submit();
}

void AiQuestionCardWidget::submit()
{
    // Read afresh instead of using m_shownAnswer, so an answer stored since the last refresh still
    // stops a second submission.
    const std::optional<QString> stored = storedAnswer();
    if (m_submitting || !m_answers || !canSubmit(stored))
        return;
    // Set before the call below, so a second click or Enter during the wait returns early.
    m_submitting = true;
    // The width of "Continue" stays while the progress circle stands in for it.
    m_continue->setMinimumWidth(m_continue->width());
    // Must follow the width line: this blanks the text, and a button measured afterwards could be
    // narrower.
    refresh();
    std::optional<QString> custom;
    if (m_customMode && m_customField)
        custom = m_customField->text().trimmed();
    auto task = m_answers->submitQuestionAnswer(m_messageId, custom, m_question, m_selected);
    // The card and the task are passed as parameters, which live in the coroutine's frame;
    // captures would be gone with the temporary lambda at the first wait. The QPointer tells
    // whether the card still exists afterwards.
    GuardedScope::start(
        [](QPointer<AiQuestionCardWidget> self, QCoro::Task<std::optional<QString>> task) -> QCoro::Task<void> {
            const std::optional<QString> message = co_await task;
            if (!self)
                co_return;
            // Cleared before the refresh, which reads it. An accepted answer now turns the card to
            // its answered part; a refused one leaves the choice as it was with Continue usable
            // again, and the message below tells why.
            self->m_submitting = false;
            self->m_shownAnswer = self->storedAnswer();
            self->refresh();
            if (!message)
                co_return;
            if (OrvaneScaffoldMessenger* messenger = OrvaneScaffoldMessenger::ofOrAnyWindow(self)) {
                OrvaneSnackBar snackBar;
                snackBar.content = *message;
                messenger->showSnackBar(snackBar);
            }
        }(QPointer<AiQuestionCardWidget>(this), std::move(task)));
}
