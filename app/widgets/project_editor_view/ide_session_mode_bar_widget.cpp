/*
 * Builds the editor's title bar and refreshes it from one set of inputs.
 * IdeSessionModeBarContent::from turns the inputs into labels and flags without touching a widget,
 * and setInputs stores that content and applies it to the widgets the constructor made. Clicks go
 * out as signals, with publish checked against the stored content first. The save chip is the
 * exception to the fixed set of widgets: it needs a project, so it is created in setInputs when
 * the first one arrives.
 */
#include "widgets/project_editor_view/ide_session_mode_bar_widget.h"
#include "widgets/billing/ide_token_balance_chip_widget.h"
#include "widgets/project_editor_view/cloud_sync/cloud_sync_toolbar_widget.h"
#include "widgets/support/support_unread_badge_dot.h"
#include "widgets/project_editor_view/project_editor_presence_eye_widget.h"
#include "widgets/project_editor_view/editor_controllers/editor_controllers.h"

#include "model/project/project_type.h"
#include "infra/navigation/orvane_back_destination_helper.h"
#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/theme_roles.h"
#include "infra/theme_helper/type_scale.h"
#include "widgets/common/toolbar/orvane_toolbar_back_button.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr QRgb bandColour = OrvanePalette::surface.argb();
constexpr QRgb firebaseColour = ThemeRole::cloudBackendMark.argb();
constexpr QRgb accentColour = OrvanePalette::primary.argb();

QToolButton* toolbarButton(const QString& text, const QString& tooltip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(34);
    return button;
}

// HexArgb writes the alpha as well, as in #ffff0000 for opaque red, so translucent theme colours
// keep their transparency in the style sheet.
QString buttonStyle(QRgb colour)
{
    return QStringLiteral("QToolButton { color: %1; padding: 0 12px; border-radius: 8px; }"
                          "QToolButton:hover { background: %2; }")
        .arg(QColor::fromRgba(colour).name(QColor::HexArgb), ThemeHelper::hoverFill.toQColor().name(QColor::HexArgb));
}

} // namespace

// Handles a missing project throughout: the name is then absent, the type is looked up with an
// empty id, and the project actions, publishing and Firebase are off.
IdeSessionModeBarContent IdeSessionModeBarContent::from(const IdeSessionModeBarInputs& inputs)
{
    IdeSessionModeBarContent content;
    const std::optional<QString> name =
        inputs.project ? std::optional<QString>(inputs.project->name) : std::optional<QString>();
    // The back label comes from the route below the top of the stack, which is where going back
    // leads, together with the project name if there is one.
    content.backLabel =
        OrvaneBackDestinationHelper::labelForRoute(name, OrvaneBackDestinationHelper::routeBelowTop(inputs.routeStack));
    content.backTooltip = OrvaneBackDestinationHelper::tooltipFor(content.backLabel);
    content.title = inputs.title;
    const ProjectType& type = ProjectType::fromId(inputs.project ? inputs.project->typeId : QString());
    content.subtitle = type.label;
    content.showsProjectActions = inputs.project.has_value();
    // Needs both an open project and its owner signed in; the project test comes first, so the
    // owner check is not reached without one.
    content.publishEnabled = inputs.project && inputs.project->isOwner(inputs.signedInUid);
    content.publishTooltip = content.publishEnabled ? QStringLiteral("Publish & distribute")
                                                    : QStringLiteral("Ask the owner of this project to publish");
    // The project is tested as well as the type, so whatever type the empty id yields cannot bring
    // up the button.
    content.showsFirebase = inputs.project && type.requiresFirebase;
    content.supportUnread = inputs.supportUnread;
    return content;
}

// controllers must not be null, as the presence eye is built from it here. The widgets are created
// before the closing setInputs call, which uses them.
IdeSessionModeBarWidget::IdeSessionModeBarWidget(std::shared_ptr<EditorControllers> controllers, QWidget* parent)
    : QWidget(parent)
    , m_controllers(std::move(controllers))
{
    setObjectName(QStringLiteral("IdeSessionModeBar"));
    setFixedHeight(height);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 12, 0);
    row->setSpacing(0);
    // Created without a parent; adding it to the row, which is already this widget's layout, gives
    // it one.
    m_back = new OrvaneToolbarBackButton(QStringLiteral("Projects"), [this] { Q_EMIT leaveRequested(); });
    row->addWidget(m_back);
    row->addSpacing(10);

    auto* titles = new QVBoxLayout();
    titles->setSpacing(0);
    titles->setContentsMargins(0, 0, 0, 0);
    m_title = new QLabel(this);
    m_title->setStyleSheet(QStringLiteral("color: %1; font-weight: 600; font-size: %2px;")
                               .arg(ThemeHelper::text.toQColor().name()).arg(TypeScale::emphasis));
    m_subtitle = new QLabel(this);
    m_subtitle->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;")
                                  .arg(ThemeHelper::textMuted.toQColor().name(QColor::HexArgb))
                                  .arg(TypeScale::caption));
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    auto* titleBlock = new QWidget(this);
    titleBlock->setFixedHeight(32);
    // Setting the layout moves both labels from the bar to titleBlock, whose fixed height of 32
    // then bounds them.
    titleBlock->setLayout(titles);
    row->addWidget(titleBlock);
    m_eye = new ProjectEditorPresenceEyeWidget({m_controllers->presence(), m_controllers->account()}, {}, {}, this);
    row->addSpacing(8);
    row->addWidget(m_eye);
    row->addStretch(1);

    m_publish = toolbarButton(QStringLiteral("Publish"), {}, this);
    connect(m_publish, &QToolButton::clicked, this, [this] {
        // For a non-owner the button is dimmed but not disabled, so it still receives clicks; this
        // test is what stops the signal.
        if (m_content.publishEnabled)
            Q_EMIT publishRequested();
    });
    m_support = toolbarButton(QStringLiteral("Support"), QStringLiteral("Support"), this);
    connect(m_support, &QToolButton::clicked, this, &IdeSessionModeBarWidget::supportRequested);
    m_unreadDot = new SupportUnreadBadgeDot(7, ThemeHelper::panel, m_support);
    m_firebase = toolbarButton(QStringLiteral("Firebase"), QStringLiteral("Open Firebase console"), this);
    m_firebase->setStyleSheet(buttonStyle(firebaseColour));
    connect(m_firebase, &QToolButton::clicked, this, &IdeSessionModeBarWidget::firebaseRequested);
    m_settings = toolbarButton(QStringLiteral("⚙"), QStringLiteral("Settings"), this);
    m_settings->setFixedWidth(34);
    connect(m_settings, &QToolButton::clicked, this, &IdeSessionModeBarWidget::settingsRequested);
    // Kept so that setInputs can later insert the save chip into the finished row.
    m_actionsRow = row;
    row->addWidget(m_publish);
    row->addWidget(m_support);
    row->addWidget(m_firebase);
    row->addSpacing(6);
    m_tokenChip = new IdeTokenBalanceChipWidget(false, this);
    connect(m_tokenChip, &IdeTokenBalanceChipWidget::openRequested, this, &IdeSessionModeBarWidget::billingRequested);
    row->addWidget(m_tokenChip);
    row->addSpacing(8);
    row->addWidget(m_settings);
    // Must stay last. It applies the state without a project, so the project buttons start hidden
    // and the labels and styles are set before the screen sends its first inputs.
    setInputs({});
}

// Can be called repeatedly: the content is derived anew from the inputs, with no merging of
// earlier values.
void IdeSessionModeBarWidget::setInputs(const IdeSessionModeBarInputs& inputs)
{
    m_content = IdeSessionModeBarContent::from(inputs);
    m_back->setLabel(m_content.backLabel, m_content.backTooltip);
    m_title->setText(m_content.title);
    m_subtitle->setText(m_content.subtitle);
    m_eye->setProjectId(inputs.project ? inputs.project->uid : QString());
    m_publish->setVisible(m_content.showsProjectActions);
    if (inputs.project && !m_saveChip) {
        m_saveChip = new CloudSyncToolbarWidget(m_controllers, *inputs.project, false, this);
        // Looks up the position of Publish at this moment, so the chip lands directly to its left
        // even if widgets before it change.
        m_actionsRow->insertWidget(m_actionsRow->indexOf(m_publish), m_saveChip);
    } else if (inputs.project) {
        m_saveChip->setProject(*inputs.project);
    }
    if (m_saveChip && !inputs.project)
        m_saveChip->hide();
    m_support->setVisible(m_content.showsProjectActions);
    m_settings->setVisible(m_content.showsProjectActions);
    m_firebase->setVisible(m_content.showsFirebase);
    m_tokenChip->setBalance(inputs.tokenBalance);
    m_publish->setToolTip(m_content.publishTooltip);
    m_publish->setStyleSheet(buttonStyle(ThemeHelper::textSecondary.toQColor().rgba()));
    // Dimmed and inert for everyone but the owner.
    auto* dim = new QGraphicsOpacityEffect(m_publish);
    dim->setOpacity(m_content.publishEnabled ? 1.0 : dimmedOpacity);
    m_publish->setGraphicsEffect(dim);
    m_publish->setCursor(m_content.publishEnabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // The accent colour marks unread support messages along with the dot. The style comes before
    // the dot is placed, because its padding changes the size hint used there.
    m_support->setStyleSheet(
        buttonStyle(m_content.supportUnread ? accentColour : ThemeHelper::textSecondary.toQColor().rgba()));
    m_unreadDot->setVisible(m_content.supportUnread);
    // Uses the size hint because the button may not have its final width yet. The offset takes off
    // a 2 px gap and the 7 given to the dot's constructor, so a hint of 90 puts it at x = 81.
    m_unreadDot->move(m_support->sizeHint().width() - 2 - 7, 6);
}

void IdeSessionModeBarWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Paints the whole band in an opaque or translucent fill as bandColour's alpha dictates; the
    // child widgets draw on top.
    painter.fillRect(rect(), QColor::fromRgba(bandColour));
}
