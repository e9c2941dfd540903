/*
 * Lays out the assistant panel's header: a row with the tabs and buttons, a divider, and below it
 * a banner for waiting worktree edits and an optional usage row. Each change of the source runs
 * onSourceChanged, which reads the loading state, the panel's side and the selected chat; the
 * three update methods compare these with what was last applied and return early when nothing
 * differs. User actions go back to the source or the worktree flow, both held by reference, so
 * they must outlive the header.
 */
#include "widgets/project_editor_view/ai_assistant/header/ai_chat_header_widget.h"

#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/ide/ide_panel_header_icon_button.h"
#include "widgets/common/ide/ide_sidebar_toggle.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/common/ui_utils/theme/orvane_application_theme.h"
#include "widgets/loading/orvane_spinner.h"
#include "widgets/project_editor_view/ai_assistant/header/ai_chat_header_source.h"
#include "widgets/project_editor_view/ai_assistant/header/ai_chat_history_menu_widget.h"
#include "widgets/project_editor_view/ai_assistant/header/ai_chat_tab_strip_widget.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr PaletteColor isolatedColor = OrvanePalette::secondary;

// The rounded box under the header row for a chat whose agent edits wait.
class WorktreeBanner final : public QWidget {
public:
    // The chat id is copied into both button handlers, so a banner stays bound to the chat it was
    // made for. For another chat updateBanner builds a new banner.
    WorktreeBanner(const QString& chatId, AiChatWorktreeFlow& worktrees, QWidget* parent = nullptr)
        : QWidget(parent)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 6, 8, 6);
        row->setSpacing(8);
        auto* icon = new QLabel;
        icon->setPixmap(MaterialIcons::icon(QStringLiteral("call_split"), 14, isolatedColor.toQColor()).pixmap(14, 14));
        row->addWidget(icon);
        auto* text = new QLabel(AiChatHeaderWidget::bannerText);
        QFont font = text->font();
        font.setPixelSize(12);
        text->setFont(font);
        text->setStyleSheet(QStringLiteral("color: %1;").arg(ThemeHelper::text.css()));
        row->addWidget(text, 1);
        auto* discard = new QPushButton(QStringLiteral("Discard"));
        discard->setObjectName(QStringLiteral("discard"));
        OrvaneApplicationTheme::setButtonStyle(discard, ThemeHelper::orvaneDialogCancelButtonStyle());
        auto* apply = new QPushButton(QStringLiteral("Apply"));
        apply->setObjectName(QStringLiteral("apply"));
        OrvaneApplicationTheme::setButtonStyle(apply, ThemeHelper::orvaneFilledButtonStyle());
        for (QPushButton* button : {discard, apply}) {
            // Without this, a push button inside a dialog could be pressed by the Enter key.
            button->setAutoDefault(false);
            button->setCursor(Qt::PointingHandCursor);
            row->addWidget(button);
        }
        QObject::connect(discard, &QPushButton::clicked, this,
                         [&worktrees, chatId] { GuardedScope::start(worktrees.discard(chatId)); });
        // The banner does not remove itself after a click; it goes when the source next reports a
        // change and updateBanner finds no edits waiting.
        QObject::connect(apply, &QPushButton::clicked, this,
                         [&worktrees, chatId] { GuardedScope::start(worktrees.apply(chatId)); });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(isolatedColor.at(0.45).toQColor(), 1));
        painter.setBrush(isolatedColor.at(0.1).toQColor());
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

} // namespace

AiChatHeaderWidget::AiChatHeaderWidget(AiChatHeaderSource& source, AiChatWorktreeFlow& worktrees, QWidget* parent)
    : QWidget(parent), m_source(source), m_worktrees(worktrees)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    auto* rowWidget = new QWidget;
    rowWidget->setFixedHeight(rowHeight);
    m_row = new QHBoxLayout(rowWidget);
    m_row->setContentsMargins(6, 0, 0, 0);
    m_row->setSpacing(0);
    // The hide button's places: first (then a 6-px gap) or last.
    m_leading = new QWidget;
    auto* leading = new QHBoxLayout(m_leading);
    leading->setContentsMargins(0, 0, 6, 0);
    m_row->addWidget(m_leading);
    m_trailing = new QWidget;
    auto* trailing = new QHBoxLayout(m_trailing);
    trailing->setContentsMargins(0, 0, 0, 0);
    m_tabs = new AiChatTabStripWidget(source, worktrees);
    m_row->addWidget(m_tabs, 1);
    m_row->addSpacing(6);
    // Made without an action: applyLoading sets the action and tooltip to fit the loading state.
    m_newChat = new IdePanelHeaderIconButton(newChatTooltip, QStringLiteral("add"));
    m_row->addWidget(m_newChat);
    m_row->addSpacing(4);
    m_history = new IdePanelHeaderIconButton(historyTooltip, QStringLiteral("history"), [this] { openHistoryMenu(); });
    m_row->addWidget(m_history);
    m_row->addSpacing(4);
    m_row->addWidget(m_trailing);
    m_column->addWidget(rowWidget);
    auto* divider = new QFrame;
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(ThemeHelper::outline.css()));
    m_column->addWidget(divider);
    connect(&source, &AiChatHeaderSource::changed, this, &AiChatHeaderWidget::onSourceChanged);
    // Comes last because it uses the buttons, both side holders and the column built above.
    onSourceChanged();
}

AiChatHeaderWidget::~AiChatHeaderWidget()
{
    // The open menu was given the history button and the source, so it is closed while the button
    // still exists; child widgets are destroyed after this body.
    if (OrvaneModalRoute* menu = historyMenu())
        menu->pop(QVariant());
}

void AiChatHeaderWidget::setUsageChipRow(QWidget* row)
{
    // The header owns the row it is given and deletes the former one; passing null just removes
    // it. The new row goes to the end of the column, below any banner.
    delete m_usageRow;
    m_usageRow = row;
    if (row)
        m_column->addWidget(row);
}

void AiChatHeaderWidget::onSourceChanged()
{
    applyLoading(m_source.isChatsLoading());
    placeHideButton(m_source.aiPanelOnLeft());
    updateBanner();
}

void AiChatHeaderWidget::applyLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    if (loading) {
        m_newChat->setToolTip(loadingTooltip);
        // Clearing the action keeps a click from creating a chat while the list is still loading.
        m_newChat->setOnPressed({});
        auto* ring = new OrvaneSpinner(16);
        ring->setObjectName(QStringLiteral("loading"));
        m_newChat->setContent(ring);
    } else {
        m_newChat->setToolTip(newChatTooltip);
        m_newChat->setOnPressed([this] { m_source.createChat(); });
        m_newChat->setContent(nullptr);
    }
}

void AiChatHeaderWidget::placeHideButton(bool onLeft)
{
    if (m_onLeft == onLeft)
        return;
    m_onLeft = onLeft;
    // The side is fixed when the button is constructed, so a move to the other side needs a new
    // button.
    delete m_hide;
    m_hide = new IdeSidebarToggleButton(onLeft ? IdeSidebarToggleSide::Left : IdeSidebarToggleSide::Right, hideTooltip,
                                        [this] { m_source.toggleAiPanelCollapsed(); });
    (onLeft ? m_leading : m_trailing)->layout()->addWidget(m_hide);
    // The empty holder is hidden too; otherwise the leading one would still take its 6 px margin.
    m_leading->setVisible(onLeft);
    m_trailing->setVisible(!onLeft);
}

void AiChatHeaderWidget::updateBanner()
{
    const std::optional<QString> selected = m_source.selectedChatId();
    const std::optional<QString> wanted =
        selected && m_worktrees.pendingApplyForChat(*selected) ? selected : std::nullopt;
    // Compares chat ids, not just whether a banner is due: going from one waiting chat to another
    // rebuilds the banner, since its buttons hold the old id.
    if (wanted == m_bannerChatId)
        return;
    m_bannerChatId = wanted;
    if (m_banner) {
        // Deletion is deferred because the change may come from a click on the banner's own
        // button. Hiding it first takes it out of the layout at once, so old and new banner are
        // not seen together.
        m_banner->hide();
        m_banner->deleteLater();
        m_banner = nullptr;
    }
    if (!wanted)
        return;
    m_banner = new WorktreeBanner(*wanted, m_worktrees);
    m_banner->setObjectName(QStringLiteral("worktreeBanner"));
    // Index 0 is the button row and 1 the divider, so the banner sits right under the divider and
    // pushes a usage row down to 3.
    m_column->insertWidget(2, m_banner);
}

void AiChatHeaderWidget::openHistoryMenu()
{
    // A second call while the menu is open does nothing, so menus do not stack.
    if (historyMenu())
        return;
    m_historyRoute = AiChatHistoryMenuWidget::open(m_history, m_source);
}
