/*
 * Draws the settings panel of one AI model: a header with its name and cost badge, then a
 * scrolling column of cards for speed, thinking, context size and reasoning effort. The
 * constructor lays out empty hosts once, and a rebuild clears and refills them from the values
 * held in m_values. A tap on a chip goes out through m_actions and leaves m_values alone; new
 * state comes back in through setValues, which rebuilds. The effort card has a holder of its own,
 * so that its height can slide while the other cards are replaced.
 */
#include "widgets/project_editor_view/ai_assistant/composer/ai_model_settings_panel.h"

#include "infra/theme_helper/orvane_palette.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/hairline_divider.h"
#include "widgets/common/option_chip/orvane_boolean_chip_row.h"
#include "widgets/common/option_chip/orvane_option_chip.h"
#include "widgets/common/rounded_card.h"
#include "widgets/common/themed_label.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_toolbar_pieces.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr LabelLook modelSettingsLabelLook{.font = LabelLook::Font::themeFamily};

// The Maximum width policy keeps the badge at the width of its text, which leaves the spare width
// of the summary row to the model name.
QWidget* costBadge(const QString& text, QWidget* parent)
{
    auto* pill = new RoundedCard(OrvanePalette::primary.at(0.15), OrvanePalette::transparent, 999, parent);
    auto* row = new QHBoxLayout(pill);
    row->setContentsMargins(8, 2, 8, 2);
    row->addWidget(kitLabel(text, 11, 700, OrvanePalette::primary, pill, modelSettingsLabelLook));
    pill->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return pill;
}

// Frames a control under an icon, a title and a wrapping subtitle. The control is handed over:
// callers may pass a widget without a parent, and from then on the card owns and deletes it.
QWidget* sectionCard(const QString& icon, const QString& title, const QString& subtitle, QWidget* control,
                     QWidget* parent)
{
    auto* card = new RoundedCard(OrvanePalette::surface.at(0.5), OrvanePalette::outline, 10, parent);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(0);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(MaterialIcons::label(icon, 18, OrvanePalette::textSecondary, card), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(kitLabel(title, 13, 600, OrvanePalette::text, card, modelSettingsLabelLook));
    auto* sub = kitLabel(subtitle, 11, 400, OrvanePalette::textMuted, card, modelSettingsLabelLook);
    sub->setWordWrap(true);
    texts->addWidget(sub);
    head->addLayout(texts, 1);
    column->addLayout(head);
    column->addSpacing(10);
    control->setParent(card);
    column->addWidget(control);
    return card;
}

} // namespace

// The switch has no default branch, so a compiler can warn when a new effort level is not handled.
// A value outside the enumerators falls through to an empty string.
QString AiModelSettingsTexts::effortChipLabel(AiModelEffort effort)
{
    switch (effort) {
    case AiModelEffort::low:
        return QStringLiteral("Low");
    case AiModelEffort::medium:
        return QStringLiteral("Med");
    case AiModelEffort::high:
        return QStringLiteral("High");
    case AiModelEffort::extraHigh:
        return QStringLiteral("X-High");
    case AiModelEffort::max:
        return QStringLiteral("Max");
    }
    return {};
}

// Spells out the two levels whose chip label is shortened, "Med" and "X-High". The others already
// show their full word, so they get no tooltip.
std::optional<QString> AiModelSettingsTexts::effortChipTooltip(AiModelEffort effort)
{
    if (effort == AiModelEffort::medium)
        return QStringLiteral("Medium");
    if (effort == AiModelEffort::extraHigh)
        return QStringLiteral("Extra High");
    return std::nullopt;
}

QString AiModelSettingsTexts::effortSubtitle(AiModelEffort effort)
{
    switch (effort) {
    case AiModelEffort::low:
        return QStringLiteral("Fastest responses with lighter reasoning.");
    case AiModelEffort::medium:
        return QStringLiteral("Balanced speed and reasoning depth.");
    case AiModelEffort::high:
        return QStringLiteral("Deeper analysis for harder tasks.");
    case AiModelEffort::extraHigh:
        return QStringLiteral("Maximum quality; uses more tokens.");
    case AiModelEffort::max:
        return QStringLiteral("Highest depth and cost for this model.");
    }
    return {};
}

// Picks the tier whose chip is drawn as selected: the first in list order that matches by id or by
// token count. With tiers of 100 and 200 tokens and no id, a budget of 200 gives the second, while
// 150 matches neither and falls back to the first. An empty result means there are no tiers at
// all.
std::optional<QString> AiModelSettingsTexts::selectedTierChip(const QList<AiContextBudgetTier>& tiers,
                                                              const std::optional<QString>& selectedTierId,
                                                              int budget)
{
    if (tiers.isEmpty())
        return std::nullopt;
    for (const AiContextBudgetTier& tier : tiers) {
        if ((selectedTierId && tier.id == *selectedTierId) || tier.tokens == budget)
            return tier.id;
    }
    return tiers.first().id;
}

// Takes ownership of the actions, which must not be null because the first rebuild already asks
// them what they support.
AiModelSettingsPanel::AiModelSettingsPanel(const AiModelSettingsValues& values,
                                           std::unique_ptr<AiModelSettingsActions> actions, QWidget* parent)
    : QWidget(parent), m_values(values), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("ai_model_settings_panel"));
    setFixedWidth(panelWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(14, 12, 10, 12);
    headerColumn->setSpacing(8);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(kitLabel(title, 14, 600, OrvanePalette::text, header, modelSettingsLabelLook), 1);
    auto* close = new QToolButton(header);
    close->setIcon(MaterialIcons::icon(QStringLiteral("close"), 16, OrvanePalette::textMuted.toQColor()));
    close->setToolTip(QStringLiteral("Close"));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    connect(close, &QToolButton::clicked, this, [this] { m_actions->close(); });
    m_close = close;
    titleRow->addWidget(close, 0, Qt::AlignTop);
    headerColumn->addLayout(titleRow);
    // Stays empty here; each rebuild gives it a new layout and a new frame.
    m_summary = new QWidget(header);
    headerColumn->addWidget(m_summary);
    column->addWidget(header);
    column->addWidget(hairlineDivider(this));

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the viewport's width, so with the horizontal bar off, subtitles wrap and
    // the cards scroll only vertically.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(12, 12, 12, 12);
    bodyColumn->setSpacing(10);
    // The ordinary cards and the effort card have separate hosts, so clearing one never touches
    // the height limit being animated on the other.
    m_sectionsHost = new QWidget(body);
    m_sections = new QVBoxLayout(m_sectionsHost);
    m_sections->setContentsMargins(0, 0, 0, 0);
    m_sections->setSpacing(10);
    bodyColumn->addWidget(m_sectionsHost);
    m_effortHolder = new QWidget(body);
    m_effortHolder->setObjectName(QStringLiteral("effort_holder"));
    m_effortColumn = new QVBoxLayout(m_effortHolder);
    m_effortColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->addWidget(m_effortHolder);
    // Takes up the spare height, so that a few cards stay at the top and are not stretched.
    bodyColumn->addStretch(1);
    scroll->setWidget(body);
    // Must follow setWidget, which turns background filling on for the body. Set earlier, the
    // second call would be undone and the body would paint over the panel's background.
    scroll->viewport()->setAutoFillBackground(false);
    body->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    // Animates the upper height limit, not the height itself, so the layout keeps control of the
    // holder and moves its neighbours along with it.
    m_effortAnimation = new QPropertyAnimation(m_effortHolder, "maximumHeight", this);
    m_effortAnimation->setDuration(effortAnimationMs);
    m_effortAnimation->setEasingCurve(QEasingCurve::OutCubic);
    // Runs when a slide reaches its end, not when stop() cuts it short. After opening, the limit
    // is lifted so the card can grow if its subtitle wraps to more lines; after closing, the
    // holder is hidden so it no longer takes part in the layout.
    connect(m_effortAnimation, &QPropertyAnimation::finished, this, [this] {
        if (m_effortShown)
            m_effortHolder->setMaximumHeight(QWIDGETSIZE_MAX);
        else
            m_effortHolder->hide();
    });
    // Comes last because it uses the hosts, the columns and the animation created above.
    rebuild();
}

// Defined where AiModelSettingsActions is a complete type, which the unique_ptr needs in order to
// delete it.
AiModelSettingsPanel::~AiModelSettingsPanel() = default;

void AiModelSettingsPanel::setValues(const AiModelSettingsValues& values)
{
    m_values = values;
    rebuild();
}

// Effort needs a model that offers it, actions that can apply it, and thinking that is in force.
// With the thinking switch off, it shows only for a model that always thinks.
bool AiModelSettingsPanel::showEffort() const
{
    const AiModelSettingsCapabilities& caps = m_values.capabilities;
    return caps.showEffort() && m_actions->supports(AiModelSettingsActions::Section::effort) &&
           (m_values.thinkingEnabled || caps.thinkingAlwaysOn);
}

// The effort title follows the target state, so it is gone as soon as a closing slide starts, not
// when it ends.
QStringList AiModelSettingsPanel::sectionTitles() const
{
    QStringList titles = m_titles;
    if (m_effortShown)
        titles.append(QStringLiteral("Reasoning effort"));
    return titles;
}

// Replaces all cards from m_values and may be called any number of times. The effort part comes
// last, as its slide is measured from the newly built card.
void AiModelSettingsPanel::rebuild()
{
    const AiModelSettingsCapabilities& caps = m_values.capabilities;
    m_titles.clear();

    // Summary row.
    delete m_summary->layout();
    // Deleting a layout leaves its widgets alive, so they are removed separately. The old layout
    // has to go first, because a widget accepts no second one. Only direct children are listed;
    // deeper ones go with their parents.
    for (QWidget* child : m_summary->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->deleteLater();
    auto* summary = new QHBoxLayout(m_summary);
    summary->setContentsMargins(0, 0, 0, 0);
    auto* frame = new RoundedCard(OrvanePalette::surface.at(0.5), OrvanePalette::outline, 8, m_summary);
    auto* frameRow = new QHBoxLayout(frame);
    frameRow->setContentsMargins(10, 6, 8, 6);
    frameRow->setSpacing(8);
    frameRow->addWidget(MaterialIcons::label(QStringLiteral("memory"), 18, OrvanePalette::textSecondary, frame));
    auto* name = kitLabel(m_values.modelLabel, 13, 500, OrvanePalette::text, frame, modelSettingsLabelLook);
    // An ignored width hint keeps a long model name from widening the row; the name just gets what
    // the icon and badge leave over.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    frameRow->addWidget(name, 1);
    frameRow->addWidget(costBadge(m_values.costBadge, frame));
    summary->addWidget(frame);

    // takeAt hands over the layout item but not its widget, so both are disposed of. The widget
    // goes through deleteLater because a chip's tap may lead back here while that chip's handler
    // is still running.
    while (QLayoutItem* item = m_sections->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    using Section = AiModelSettingsActions::Section;
    if (caps.supportsFast && m_actions->supports(Section::fast)) {
        m_sections->addWidget(sectionCard(QStringLiteral("bolt"), QStringLiteral("Fast"),
                                          QStringLiteral("Use Composer's faster variant for this model."),
                                          new OrvaneBooleanChipRow(m_values.fastMode, [this](bool on) { m_actions->setFast(on); }),
                                          m_sectionsHost));
        m_titles.append(QStringLiteral("Fast"));
    }
    // A model that always thinks gets no switch. If it also has effort levels, a banner without
    // controls says so instead, and its text serves as the section title.
    if (caps.supportsThinkingToggle && !caps.thinkingAlwaysOn && m_actions->supports(Section::thinking)) {
        m_sections->addWidget(sectionCard(QStringLiteral("psychology"), QStringLiteral("Thinking"),
                                          QStringLiteral("Extended reasoning before responding."),
                                          new OrvaneBooleanChipRow(m_values.thinkingEnabled,
                                                                   [this](bool on) { m_actions->setThinking(on); }),
                                          m_sectionsHost));
        m_titles.append(QStringLiteral("Thinking"));
    } else if (caps.thinkingAlwaysOn && caps.showEffort()) {
        auto* banner = new RoundedCard(OrvanePalette::secondary.at(0.10), OrvanePalette::secondary.at(0.35), 8,
                                 m_sectionsHost);
        auto* row = new QHBoxLayout(banner);
        row->setContentsMargins(10, 8, 10, 8);
        row->setSpacing(8);
        row->addWidget(MaterialIcons::label(QStringLiteral("psychology"), 18, OrvanePalette::secondary, banner));
        auto* text = kitLabel(alwaysOnText, 12, 400, OrvanePalette::text, banner, modelSettingsLabelLook);
        text->setWordWrap(true);
        row->addWidget(text, 1);
        m_sections->addWidget(banner);
        m_titles.append(alwaysOnText);
    }
    const std::optional<QString> tierChip =
        AiModelSettingsTexts::selectedTierChip(caps.contextTiers, m_values.selectedTierId, m_values.contextTokenBudget);
    // Testing tierChip here is what allows it to be dereferenced in the loop below.
    if (caps.showContext() && m_actions->supports(Section::contextTier) && tierChip) {
        auto* picker = new QWidget;
        auto* row = new QHBoxLayout(picker);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        for (const AiContextBudgetTier& tier : caps.contextTiers) {
            auto* chip = new OrvaneOptionChip(tier.label, picker);
            chip->setObjectName(QStringLiteral("tier_") + tier.id);
            chip->setTooltip(tier.sizeLabel);
            chip->setSelected(tier.id == *tierChip);
            // The callback outlives this loop, and setValues replaces the list that tier refers
            // to, so the id is captured as a copy.
            const QString id = tier.id;
            chip->setOnTap([this, id] { m_actions->setContextTier(id); });
            chip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            row->addWidget(chip, 1);
        }
        m_sections->addWidget(sectionCard(QStringLiteral("memory"), QStringLiteral("Context window"),
                                          QStringLiteral("How much conversation history the model can use."), picker,
                                          m_sectionsHost));
        m_titles.append(QStringLiteral("Context window"));
    }

    // The effort card: built whenever it can show, sliding with the thinking switch.
    while (QLayoutItem* item = m_effortColumn->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    // Evaluated once, so the card's presence and the slide decision below agree.
    const bool show = showEffort();
    if (show) {
        auto* picker = new QWidget;
        auto* row = new QHBoxLayout(picker);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        for (const AiModelEffort effort : caps.effortLevels) {
            auto* chip = new OrvaneOptionChip(AiModelSettingsTexts::effortChipLabel(effort), picker);
            chip->setObjectName(QStringLiteral("effort_") + AiModelEffortX::name(effort));
            chip->setTooltip(AiModelSettingsTexts::effortChipTooltip(effort));
            chip->setSelected(effort == m_values.effort);
            chip->setOnTap([this, effort] { m_actions->setEffort(effort); });
            chip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            row->addWidget(chip, 1);
        }
        m_effortColumn->addWidget(sectionCard(QStringLiteral("tune"), QStringLiteral("Reasoning effort"),
                                              AiModelSettingsTexts::effortSubtitle(m_values.effort), picker,
                                              m_effortHolder));
    }
    // The first pass sets the visibility directly, so a panel opens in its final shape without a
    // slide.
    if (!m_built) {
        m_built = true;
        m_effortShown = show;
        m_effortHolder->setVisible(show);
        return;
    }
    // Only a change starts a slide. When just the effort level changes, the card is swapped in
    // place and a running slide carries on.
    if (show != m_effortShown)
        animateEffort(show);
}

// Slides the holder open or closed from wherever it is now. A slide reversed at 60 px continues
// from 60 to 0 without a jump, and a hidden holder starts from 0.
void AiModelSettingsPanel::animateEffort(bool show)
{
    // Set before the animation starts, since the finished handler reads it to choose between
    // lifting the limit and hiding the holder.
    m_effortShown = show;
    m_effortAnimation->stop();
    const int from = m_effortHolder->isVisible() ? m_effortHolder->height() : 0;
    // The limit is applied before show(), otherwise an opening card could appear at full height
    // before it starts to slide.
    m_effortHolder->setMaximumHeight(from);
    m_effortHolder->show();
    m_effortAnimation->setStartValue(from);
    // The size hint comes from the layout's content and is not cut by the current limit, so it
    // gives the full height to open to even while the limit is 0.
    m_effortAnimation->setEndValue(show ? m_effortHolder->sizeHint().height() : 0);
    m_effortAnimation->start();
}
