/*
 * Draws the composer toolbar and builds the menus and settings popup behind it. The widgets hold
 * no choices of their own: they read the toolbar source, write clicks back to it and read it again
 * when it signals a change. The toolbar refreshes its own controls directly on that signal, while
 * open popups rebuild or update through queued connections, so a clicked row can finish first.
 * Popups are opened as coroutines that end when the popup closes, and their rows close them
 * through a guarded route pointer. The toolbar also watches the project folder and asks for a new
 * search of custom skills when it is visible and something has changed.
 */
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_toolbar_widget.h"

#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/orvane_palette.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/hairline_divider.h"
#include "widgets/common/text_input/orvane_search_text_field.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/popup/anchored_popup_helper.h"
#include "widgets/popup/orvane_popup_panel.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_toolbar_pieces.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_model_settings_panel.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int selectorGap = 6;

// Wraps a menu so that it is as tall as its content up to `maxHeight` and scrolls beyond it. With
// a limit of 300, content of 180 gives a minimum height of 180, and content of 900 gives 300 with
// a scroll bar. The content is measured once, here, so it must be filled before the call.
QWidget* scrolled(QWidget* content, int maxHeight)
{
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    // Has to come after setWidget(), which turns the background fill on for the widget it
    // receives. Without this the content would cover the popup's own background.
    content->setAutoFillBackground(false);
    scroll->setMaximumHeight(maxHeight);
    content->adjustSize();
    scroll->setMinimumHeight(std::min(maxHeight, content->sizeHint().height()));
    return scroll;
}

// Accepts null and a route that is already closed, so a row can call it with a guarded pointer
// whatever has happened to the popup in the meantime.
void popRoute(OrvaneModalRoute* route)
{
    if (route && route->isOpen())
        route->pop();
}

} // namespace

// --- Live panel ----------------------------------------------------------------

AiComposerLivePanel::AiComposerLivePanel(AiComposerToolbarSource& source, Builder builder, QWidget* parent)
    : QWidget(parent), m_builder(std::move(builder))
{
    m_outer = new QVBoxLayout(this);
    m_outer->setContentsMargins(0, 0, 0, 0);
    m_outer->setSpacing(0);
    // The first build runs inside the constructor, so that a new panel already has its real size
    // when scrolled() measures it. The builder must therefore rely only on its two arguments, not
    // on a pointer to the finished panel.
    rebuild();
    // Queued, because a row often changes the source from its own click, and a direct call would
    // replace that row while its handler is still running. The builder then reads whatever the
    // source holds at that later moment.
    connect(&source, &AiComposerToolbarSource::changed, this, &AiComposerLivePanel::rebuild, Qt::QueuedConnection);
}

void AiComposerLivePanel::rebuild()
{
    // The old content stays a child until the event loop deletes it. Hiding it takes it out of the
    // layout at once, so it is not seen stacked above the new content.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = new QWidget(this);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(0);
    // Everything the builder creates should have `m_content` as its parent or be placed in its
    // layout, since that widget is what the next rebuild throws away.
    m_builder(column, m_content);
    m_outer->addWidget(m_content);
    adjustSize();
}

// --- Mode selector -------------------------------------------------------------

AiComposerModeSelector::AiComposerModeSelector(AiComposerToolbarSource& source, QWidget* parent)
    : QWidget(parent), m_source(source)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_badge = new AiModeIconBadge(source.agentMode(), 20);
    m_pill = new AiComposerPill(QString(), m_badge, this);
    m_pill->setObjectName(QStringLiteral("composer_mode_pill"));
    m_pill->setNaturalWidth(true);
    m_pill->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The click handler cannot await, so the menu's coroutine is handed to GuardedScope to run by
    // itself.
    m_pill->setOnTap([this] { GuardedScope::start(openMenu()); });
    row->addWidget(m_pill);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The pill was made with an empty label; this gives it the text and the width for the current
    // mode.
    refresh();
}

void AiComposerModeSelector::refresh()
{
    const AiAgentMode mode = m_source.agentMode();
    m_badge->setMode(mode);
    m_pill->setLabel(AiAgentModeX::label(mode));
    // The width is fixed to the label, so it has to be taken after the label is set and again for
    // each mode. Otherwise a longer name would be cut to the width of the previous one.
    m_pill->setFixedWidth(m_pill->sizeHint().width());
    updateGeometry();
}

QWidget* AiComposerModeSelector::buildMenu(AiComposerToolbarSource& source, OrvaneModalRoute* route)
{
    // The builder runs again long after this function has returned, so it captures a pointer to
    // the source, which must outlive the menu.
    AiComposerToolbarSource* from = &source;
    const QPointer<OrvaneModalRoute> guard(route);
    auto* panel = new AiComposerLivePanel(source, [from, guard](QVBoxLayout* column, QWidget* owner) {
        const AiAgentMode mode = from->agentMode();
        const bool isAuto = mode == AiAgentMode::autoMode;
        column->addWidget(new AiComposerToggleRow(QStringLiteral("Auto"), autoSubtitle, isAuto,
                                                  [from](bool on) {
                                                      // Switching Auto off goes to the agent mode, not to
                                                      // the mode used before Auto. The menu stays open,
                                                      // and the rebuild that follows enables the rows
                                                      // below.
                                                      from->setAgentMode(on ? AiAgentMode::autoMode
                                                                            : AiAgentMode::agent);
                                                  },
                                                  owner));
        column->addWidget(hairlineDivider(owner));
        column->addWidget(aiComposerCaption(isAuto ? autoCaption : manualCaption, owner));
        for (const AiAgentMode row : AiAgentModePresentation::menuOrder()) {
            AiComposerMenuRow::Look look;
            look.label = AiAgentModeX::label(row);
            look.subtitle = AiAgentModeX::hint(row);
            look.enabled = !isAuto;
            // Auto is itself a mode and has its own switch, so while it is on no row is marked.
            // With Auto off and the agent mode set, just the agent row is.
            look.selected = !isAuto && row == mode;
            column->addWidget(new AiComposerMenuRow(look, new AiModeIconBadge(row, 22),
                                                    [from, guard, row] {
                                                        // Unlike the switch above, choosing a row is final:
                                                        // the mode is stored and the menu closes.
                                                        from->setAgentMode(row);
                                                        popRoute(guard);
                                                    },
                                                    owner));
        }
    });
    panel->setObjectName(QStringLiteral("composer_mode_menu"));
    return new OrvanePopupPanel(scrolled(panel, menuMaxHeight), menuWidth, 8.0);
}

QCoro::Task<void> AiComposerModeSelector::openMenu()
{
    AnchoredPopupOptions options;
    options.width = menuWidth;
    options.maxHeight = menuMaxHeight;
    // The menu is built from the source alone and does not capture this selector, which serves
    // only to provide the anchor.
    AiComposerToolbarSource* source = &m_source;
    auto showing = AnchoredPopupHelper::show(
        m_pill, [source](OrvaneModalRoute& route) { return buildMenu(*source, &route); }, options);
    // The task ends when the popup closes, not when it has been shown.
    co_await showing;
}

// --- Model split button --------------------------------------------------------

class AiModelLabelSegment : public QWidget {
public:
    explicit AiModelLabelSegment(QWidget* parent) : QWidget(parent) { setCursor(Qt::PointingHandCursor); }
    // A plain field: writing it does not repaint the segment, so setValues() calls update()
    // afterwards.
    QString label;
    std::function<void()> onTap;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The hover state is not stored but asked for on each paint, which is why entering and
        // leaving have to request a repaint.
        if (underMouse()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(OrvanePalette::hoverOverlay.toQColor());
            painter.drawRoundedRect(QRectF(rect()), 8, 8);
        }
        const double iconSize = 16;
        MaterialIcons::paint(&painter, QRectF(8, (height() - iconSize) / 2, iconSize, iconSize),
                             QStringLiteral("memory"), iconSize, OrvanePalette::textSecondary.toQColor());
        // The text lies between the two icons. At a width of 200 it may run from 8 + 16 + 6 = 30
        // to 200 - 8 - 16 - 4 = 172, which leaves 142 pixels.
        const double right = width() - 8 - iconSize - 4;
        QFont font(ThemeHelper::fontFamily);
        font.setPixelSize(12);
        font.setWeight(QFont::Medium);
        painter.setFont(font);
        painter.setPen(OrvanePalette::text.toQColor());
        // Below a width of 58 the icons leave no room and the difference turns negative; the lower
        // limit of 0 keeps the text box valid.
        const QRectF box(8 + iconSize + 6, 0, std::max(0.0, right - (8 + iconSize + 6)), height());
        painter.drawText(box, Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetrics(font).elidedText(label, Qt::ElideRight, int(box.width())));
        MaterialIcons::paint(&painter, QRectF(width() - 8 - iconSize, (height() - iconSize) / 2, iconSize, iconSize),
                             QStringLiteral("expand_more"), iconSize, OrvanePalette::textMuted.toQColor());
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Acts on release and only inside the segment, so a press can be taken back by dragging
        // the pointer away. An unset handler is allowed and does nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
            onTap();
        event->accept();
    }
};

namespace {

class SettingsSegment : public QWidget {
public:
    explicit SettingsSegment(QWidget* parent) : QWidget(parent)
    {
        // A fixed width leaves all further room in the split button to the label segment, which
        // has the stretch.
        setFixedWidth(32);
        setCursor(Qt::PointingHandCursor);
        setToolTip(AiModelSplitButton::settingsTooltip);
    }
    std::function<void()> onTap;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        if (underMouse())
            painter.fillRect(rect(), OrvanePalette::hoverOverlay.toQColor());
        MaterialIcons::paint(&painter, QRectF(rect()), QStringLiteral("tune"), 16,
                             OrvanePalette::textSecondary.toQColor());
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Same rule as for the label segment: left button, released inside, with a handler set.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
            onTap();
        event->accept();
    }
};

class BorderedBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(OrvanePalette::outline.toQColor(), 1.0));
        painter.setBrush(Qt::NoBrush);
        // A pen one pixel wide is drawn centred on its path, so the path is moved in by half a
        // pixel. For a box 100 wide it runs from 0.5 to 99.5, and the line fills whole pixels from
        // 0 to 100 instead of being cut at the edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

} // namespace

AiModelSplitButton::AiModelSplitButton(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(AiComposerPill::height);
    // The width hint is ignored, so the surrounding layout alone decides the width. A long model
    // name is shortened instead of pushing the toolbar wider.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* box = new BorderedBox(this);
    outer->addWidget(box);
    auto* row = new QHBoxLayout(box);
    // One pixel on each side keeps the hover fill of the segments off the border that the box
    // draws beneath them.
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(0);
    auto* settings = new SettingsSegment(box);
    settings->setObjectName(QStringLiteral("model_settings_segment"));
    // The handler looks up `onSettings` at the moment of the click, so the owner can assign it
    // after construction, as the model selector does.
    settings->onTap = [this] {
        if (onSettings)
            onSettings();
    };
    m_settings = settings;
    row->addWidget(settings);
    m_divider = hairlineDivider(box);
    // The box loses one pixel at the top and one at the bottom to its margins, hence the height
    // less 2.
    m_divider->setFixedSize(1, AiComposerPill::height - 2);
    row->addWidget(m_divider);
    m_labelSegment = new AiModelLabelSegment(box);
    m_labelSegment->setObjectName(QStringLiteral("model_label_segment"));
    m_labelSegment->onTap = [this] {
        if (onMenu)
            onMenu();
    };
    row->addWidget(m_labelSegment, 1);
}

void AiModelSplitButton::setValues(const QString& label, const QString& costBadge, bool showSettings)
{
    m_labelSegment->label = label;
    m_labelSegment->setToolTip(label + QString::fromUtf8(" \u00B7 ") + costBadge);
    m_labelSegment->update();
    // The divider goes with the settings segment; left alone it would stand as a stray line at the
    // left edge.
    m_settings->setVisible(showSettings);
    m_divider->setVisible(showSettings);
}

QWidget* AiModelSplitButton::labelSegment() const
{
    return m_labelSegment;
}

bool AiModelSplitButton::showsSettings() const
{
    // Asks whether the segment was hidden on purpose. isVisible() would also be false while the
    // window itself is not shown yet.
    return !m_settings->isHidden();
}

// --- Model selector ------------------------------------------------------------

AiComposerModelSelector::AiComposerModelSelector(AiComposerToolbarSource& source, QWidget* parent)
    : QWidget(parent), m_source(source)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_button = new AiModelSplitButton(this);
    // Both handlers belong to the button, a child of this selector, so they cannot be called after
    // the selector is gone.
    m_button->onMenu = [this] { GuardedScope::start(openMenu()); };
    m_button->onSettings = [this] { GuardedScope::start(openSettings()); };
    row->addWidget(m_button);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    refresh();
}

void AiComposerModelSelector::refresh()
{
    // One snapshot supplies both badge and capabilities, so the two always describe the same
    // state. The settings segment disappears for a model that offers no settings.
    const AiComposerModelState state = m_source.modelState();
    m_button->setValues(m_source.modelDisplayLabel(), state.costBadge, state.capabilities.hasAny());
}

// Matches the exact model id. An id that is not listed gives an empty badge, so a renamed or new
// id silently loses its mark until it is entered here.
QString AiComposerModelSelector::modelBadge(const QString& modelId)
{
    if (modelId == QLatin1String("claude-sonnet-5"))
        return QStringLiteral("Recommended");
    if (modelId == QLatin1String("claude-fable-5"))
        return QStringLiteral("MAX");
    if (modelId == QLatin1String("grok-4.6"))
        return QStringLiteral("Powerful");
    return {};
}

namespace {

// The family headers and model rows of a list.
void addFamilySections(QVBoxLayout* column, QWidget* owner, bool enabled, const QList<AiModelOption>& models,
                       const QString& selectedId, bool firstHasDivider, const AiBillingSettings& billing,
                       const std::function<void(const QString&)>& onPick)
{
    bool first = true;
    for (const AiModelFamily family : AiModelCatalog::familiesIn(models)) {
        // Sections are separated by a line, and the first gets one only if something stands above
        // it. For two families with `firstHasDivider` false, the first starts after 6 pixels and
        // only the second has a line.
        if (!first || firstHasDivider) {
            column->addSpacing(8);
            column->addWidget(hairlineDivider(owner));
            column->addSpacing(8);
        } else {
            column->addSpacing(6);
        }
        first = false;
        // The cast relies on aiComposerCaption() creating a QLabel, although it returns a plain
        // widget pointer. It must be changed together with that function.
        auto* header = static_cast<QLabel*>(aiComposerCaption(aiModelFamilyLabel(family), owner));
        QFont font = header->font();
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.35);
        header->setFont(font);
        column->addWidget(header);
        // Walks the whole list once per family, which keeps the models of a family in the order of
        // the list even when families are mixed in it.
        for (const AiModelOption& model : models) {
            if (model.family != family)
                continue;
            AiComposerMenuRow::Look look;
            look.label = model.label;
            look.badge = AiComposerModelSelector::modelBadge(model.id);
            look.trailing = AiModelCatalog::formatCostBadgeForModel(billing, model);
            look.enabled = enabled;
            // While the rows are disabled by Auto none is marked, even if the stored model id
            // matches one.
            look.selected = enabled && model.id == selectedId;
            // The row keeps its own copy of the id and of `onPick`, since the list passed in may
            // be gone when the row is clicked.
            const QString id = model.id;
            column->addWidget(new AiComposerMenuRow(look, nullptr, [onPick, id] { onPick(id); }, owner));
        }
    }
}

} // namespace

QWidget* AiComposerModelSelector::buildMenu(OrvaneModalRoute* route)
{
    AiComposerToolbarSource* from = &m_source;
    const QPointer<OrvaneModalRoute> guard(route);
    // Picking a model stores it and closes the menu. It holds the source and a guarded route
    // rather than this selector, so the rows can copy it freely.
    const auto pick = [from, guard](const QString& id) {
        from->setSelectedModelId(id);
        popRoute(guard);
    };
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("composer_model_menu"));
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Which kind of menu is shown is settled here, once, when it opens. Later changes rebuild the
    // rows within that menu but do not swap one kind for the other.
    if (!m_source.modelState().usesFullCatalog) {
        auto* panel = new AiComposerLivePanel(m_source, [from, guard](QVBoxLayout* rows, QWidget* owner) {
            const AiComposerModelState state = from->modelState();
            const AiBillingSettings billing = from->billingSettings();
            rows->addWidget(aiComposerCaption(QStringLiteral("Models"), owner));
            for (const AiMemberModelTier tier : AiMemberModelTierCatalog::tiers()) {
                AiComposerMenuRow::Look look;
                look.label = AiMemberModelTierCatalog::labelFor(tier);
                look.badge = AiMemberModelTierCatalog::badgeFor(tier).value_or(QString());
                look.badgeBesideLabel = true;
                look.trailing = AiModelCatalog::memberTierCostBadge(billing, tier);
                // Compared with the state read at the start of this build, so the mark moves with
                // each rebuild.
                look.selected = tier == state.memberTier;
                rows->addWidget(new AiComposerMenuRow(look, nullptr,
                                                      [from, guard, tier] {
                                                          from->setMemberModelTier(tier);
                                                          popRoute(guard);
                                                      },
                                                      owner));
            }
        });
        column->addWidget(panel);
        return new OrvanePopupPanel(scrolled(holder, menuMaxHeight), menuWidth, 8.0);
    }

    // The catalog menu: the switches, the search field (kept across rebuilds so
    // it keeps its focus) and the family sections.
    auto* toggles = new AiComposerLivePanel(m_source, [from](QVBoxLayout* rows, QWidget* owner) {
        const AiComposerModelState state = from->modelState();
        rows->addWidget(new AiComposerToggleRow(QStringLiteral("Auto"), autoSubtitle, state.autoModel,
                                                [from](bool on) { from->setAutoModel(on); }, owner));
        rows->addWidget(hairlineDivider(owner));
        rows->addWidget(new AiComposerToggleRow(QStringLiteral("MAX"), maxSubtitle, state.maxMode,
                                                [from](bool on) { from->setMaxMode(on); }, owner));
    });
    toggles->setObjectName(QStringLiteral("model_menu_toggles"));
    // Copied so that the builder below does not have to reach back into this selector for the
    // list.
    const QList<AiModelOption> seeMore = m_seeMore;
    // Shared by the search field, which writes it, and the sections builder, which reads it at
    // every rebuild. A change of the source thus keeps the current search.
    auto query = std::make_shared<QString>();
    auto* sections = new AiComposerLivePanel(m_source, [from, query, seeMore, pick](QVBoxLayout* rows,
                                                                                       QWidget* owner) {
        const AiComposerModelState state = from->modelState();
        const QString trimmed = query->trimmed();
        // Spaces alone count as no search, so typing a blank neither hides the switches nor
        // empties the list.
        if (trimmed.isEmpty()) {
            if (state.autoModel)
                rows->addWidget(aiComposerCaption(autoCaption, owner));
            addFamilySections(rows, owner, !state.autoModel, seeMore, state.selectedModelId, true,
                              from->billingSettings(), pick);
        } else {
            // No line above the first section here, since the switches are hidden during a search.
            // Auto still disables the rows found, and a search without a match leaves the area
            // empty.
            addFamilySections(rows, owner, !state.autoModel, AiModelCatalog::search(trimmed),
                              state.selectedModelId, false, from->billingSettings(), pick);
        }
    });
    sections->setObjectName(QStringLiteral("model_menu_sections"));
    // The search field calls back at any time while the popup exists, including while its parts
    // are being destroyed, so both panels are reached through guarded pointers.
    const QPointer<AiComposerLivePanel> liveToggles(toggles);
    const QPointer<AiComposerLivePanel> liveSections(sections);
    OrvaneSearchTextField::Options searchOptions;
    searchOptions.hintText = searchHint;
    searchOptions.onPanel = true;
    // Every edit of the search field rebuilds the menu around it.
    searchOptions.onChanged = [query, liveToggles, liveSections](const QString& text) {
        *query = text;
        if (liveToggles)
            liveToggles->setVisible(text.trimmed().isEmpty());
        // Rebuilt at once, not queued: the edited field lies outside this panel and is not
        // replaced by it.
        if (liveSections)
            liveSections->rebuild();
    };
    auto* searchRow = new QWidget(holder);
    auto* searchLayout = new QVBoxLayout(searchRow);
    searchLayout->setContentsMargins(8, 6, 8, 2);
    auto* search = new OrvaneSearchTextField(searchOptions, searchRow);
    search->setObjectName(QStringLiteral("model_menu_search"));
    searchLayout->addWidget(search);
    column->addWidget(toggles);
    column->addWidget(searchRow);
    column->addWidget(sections);
    // Takes up spare height when a search leaves few rows, so that the field and rows stay at the
    // top.
    column->addStretch(1);
    return new OrvanePopupPanel(scrolled(holder, menuMaxHeight), menuWidth, 8.0);
}

QCoro::Task<void> AiComposerModelSelector::openMenu()
{
    // Loaded anew at each opening and before the popup is shown, because buildMenu() copies this
    // list into its builder.
    m_seeMore = AiModelCatalog::pickerSeeMoreModels();
    AnchoredPopupOptions options;
    options.width = menuWidth;
    options.maxHeight = menuMaxHeight;
    auto showing = AnchoredPopupHelper::show(
        m_button, [this](OrvaneModalRoute& route) { return buildMenu(&route); }, options);
    co_await showing;
}

namespace {

AiModelSettingsValues settingsValues(const AiComposerToolbarSource& source)
{
    // The single place where the source's state becomes panel values, used for the first fill and
    // for each update, so both show the same thing.
    const AiComposerModelState state = source.modelState();
    AiModelSettingsValues values;
    values.modelLabel = source.modelDisplayLabel();
    values.costBadge = state.costBadge;
    values.capabilities = state.capabilities;
    values.contextTokenBudget = state.contextTokenBudget;
    values.selectedTierId = state.selectedContextTierId;
    values.thinkingEnabled = state.thinkingEnabled;
    values.effort = state.effort;
    values.fastMode = state.fastMode;
    return values;
}

// The settings panel's actions on the toolbar's source, for the settings the
// model offered when the panel opened; closing pops the panel's route.
class ModelSettingsOfToolbar final : public AiModelSettingsActions {
public:
    ModelSettingsOfToolbar(AiComposerToolbarSource& source, OrvaneModalRoute* route)
        : m_source(source), m_caps(source.modelState().capabilities), m_route(route)
    {
    }
    // A section appears only where there is something to choose. One context tier or one effort
    // level is no choice, so each needs at least two, and thinking that is always on gets no
    // switch.
    bool supports(Section section) const override
    {
        switch (section) {
        case Section::contextTier:
            return m_caps.contextTiers.size() >= 2;
        case Section::fast:
            return m_caps.supportsFast;
        case Section::thinking:
            return m_caps.supportsThinkingToggle && !m_caps.thinkingAlwaysOn;
        case Section::effort:
            return m_caps.effortLevels.size() >= 2;
        }
        // Reached only by a value outside the listed sections; it counts as not supported.
        return false;
    }
    // The setters only pass the value on. The panel shows the result when the source signals the
    // change and buildSettings() hands it new values.
    void setContextTier(const QString& tierId) override { m_source.setContextBudgetTier(tierId); }
    void setFast(bool on) override { m_source.setFastMode(on); }
    void setThinking(bool on) override { m_source.setThinkingEnabled(on); }
    void setEffort(AiModelEffort effort) override { m_source.setModelEffort(effort); }
    void close() override { popRoute(m_route); }

private:
    AiComposerToolbarSource& m_source;
    const AiModelSettingsCapabilities m_caps;
    // Guarded, because the panel owns these actions and may ask to close after the route has
    // already been deleted.
    const QPointer<OrvaneModalRoute> m_route;
};

} // namespace

AiModelSettingsPanel* AiComposerModelSelector::buildSettings(AiComposerToolbarSource& source,
                                                             OrvaneModalRoute* route)
{
    AiComposerToolbarSource* from = &source;
    auto* panel = new AiModelSettingsPanel(settingsValues(source),
                                           std::make_unique<ModelSettingsOfToolbar>(source, route));
    const QPointer<AiModelSettingsPanel> live(panel);
    // Updates the values in the existing panel instead of building a new one, unlike the menus.
    // Queued, so the control that caused the change first finishes its own event; the panel as
    // context ends the connection with it.
    QObject::connect(
        from, &AiComposerToolbarSource::changed, panel,
        [from, live] {
            if (live)
                live->setValues(settingsValues(*from));
        },
        Qt::QueuedConnection);
    return panel;
}

QCoro::Task<void> AiComposerModelSelector::openSettings()
{
    AnchoredPopupOptions options;
    options.width = settingsWidth;
    options.maxHeight = settingsMaxHeight;
    AiComposerToolbarSource* source = &m_source;
    auto showing = AnchoredPopupHelper::show(
        m_button->settingsSegment(),
        [source](OrvaneModalRoute& route) {
            return new OrvanePopupPanel(buildSettings(*source, &route), settingsWidth, 12.0, 10.0);
        },
        options);
    co_await showing;
}

// --- Toolbar ---------------------------------------------------------------------

AiComposerToolbarWidget::AiComposerToolbarWidget(AiComposerToolbarSource& source, QWidget* parent)
    : QWidget(parent), m_source(source)
{
    setObjectName(QStringLiteral("composer_toolbar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_mode = new AiComposerModeSelector(source, this);
    row->addWidget(m_mode);
    row->addSpacing(selectorGap);
    m_skill = new AiComposerPill(QStringLiteral("menu_book"), nullptr, this);
    m_skill->setObjectName(QStringLiteral("composer_skill_pill"));
    // The mode pill keeps its own width, and the rest is shared 2 to 3 between this pill and the
    // model selector. With 250 pixels left that is 100 and 150, as long as the minimum widths
    // allow it.
    row->addWidget(m_skill, 2);
    row->addSpacing(selectorGap);
    m_model = new AiComposerModelSelector(source, this);
    row->addWidget(m_model, 3);
    // A direct connection, unlike those of the popups: refresh() only updates existing controls,
    // so nothing that is in use gets destroyed.
    connect(&source, &AiComposerToolbarSource::changed, this, &AiComposerToolbarWidget::refresh);
    connect(&source, &AiComposerToolbarSource::projectFolderChanged, this,
            &AiComposerToolbarWidget::onProjectFolderChanged);
    // Records the folder and revision as already known, so the first show asks for a new search
    // only if one of them has changed since construction.
    m_lastRoot = source.projectRootPath();
    m_lastRevision = source.diskRevision();
    refresh();
}

// Brings all three controls up to date from the source. It may be called at any time and as often
// as needed.
void AiComposerToolbarWidget::refresh()
{
    m_mode->refresh();
    m_model->refresh();
    const bool canOpen = m_source.canOpenSkillMenu();
    const QString label = m_source.skillDisplayLabel();
    // When the panel can be opened the pill shows a fixed caption and the tooltip names the
    // skills; otherwise the pill shows the source's label itself.
    m_skill->setLabel(canOpen ? guidanceLabel : label);
    m_skill->setToolTip(label);
    if (canOpen) {
        const QPointer<AiComposerPill> pill(m_skill);
        AiComposerToolbarSource* source = &m_source;
        // The handler is set anew on each refresh and removed when no panel can be opened, so the
        // pill's click always follows the latest state.
        m_skill->setOnTap([source, pill] {
            if (pill)
                GuardedScope::start(source->openSkillSettings(pill));
        });
    } else {
        m_skill->setOnTap(nullptr);
    }
}

void AiComposerToolbarWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Catches up on changes that were passed over while the toolbar was hidden. The widget already
    // counts as visible when this event arrives.
    onProjectFolderChanged();
}

void AiComposerToolbarWidget::onProjectFolderChanged()
{
    // Returns before the remembered values are touched, so the difference is still there to be
    // found at the next show. Any number of changes while hidden thus costs one search.
    if (!isVisible())
        return;
    const QString root = m_source.projectRootPath();
    const int revision = m_source.diskRevision();
    // Closing a project is not a new folder, but the empty path is remembered below. Opening the
    // same folder again therefore counts as new.
    const bool newFolder = !root.isEmpty() && root != m_lastRoot;
    const bool diskChanged = revision != m_lastRevision;
    // Stored before the search is asked for, so that if it leads back into this function no
    // difference is found and no second search starts. A revision going from 4 to 7 gives a single
    // search.
    m_lastRoot = root;
    m_lastRevision = revision;
    if (newFolder || diskChanged)
        m_source.refreshCustomSkills();
}
