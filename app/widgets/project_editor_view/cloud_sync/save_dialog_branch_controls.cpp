/*
 * Builds the branch button, its popup menu and the carry question, and brings the user's choice
 * from a click back to the caller. A tap in the menu pops the popup's route with a
 * SaveBranchMenuResult packed into a QVariant; openMenu awaits that value, unpacks it and passes
 * it to the callback given to setOnResult. The button shows what setInputs last gave it and
 * changes no branch itself. The carry question uses the same route mechanism with a plain bool as
 * its answer, and a value of another type counts as no answer.
 */
#include "widgets/project_editor_view/cloud_sync/save_dialog_branch_controls.h"

#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/theme_helper.h"
#include "services/git/git_workflow_helper.h"
#include "widgets/common/dialog/orvane_dialog_shell.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/common/interactive/orvane_ink_well.h"
#include "widgets/common/popup_menu/orvane_popup_menu_action_row.h"
#include "widgets/common/popup_menu/orvane_popup_menu_row.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/common/ui_utils/theme/orvane_application_theme.h"
#include "widgets/popup/anchored_popup_helper.h"
#include "widgets/popup/orvane_popup_panel.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Keys of the map a result travels in. toVariant writes them and fromVariant reads them, so both
// must keep using the same pair.
const QString kindKey = QStringLiteral("kind");
const QString branchKey = QStringLiteral("branch");

QString branchIcon(const QString& name)
{
    return GitWorkflowHelper::isDefaultBranch(name) ? QStringLiteral("arrow_upward") : QStringLiteral("call_split");
}

// A 28 × 28 icon button of a branch row: red-tinted when destructive (its icon
// red while hovered), else faintly lit.
class BranchIconButton final : public QWidget {
public:
    // The ink well covers the whole button and takes taps and hover, while this widget paints the
    // background and icon. The well reports hover back here because paintEvent needs it for the
    // icon colour.
    BranchIconButton(QString icon, const QString& tooltip, std::function<void()> onTap, bool destructive,
                     QWidget* parent = nullptr)
        : QWidget(parent), m_icon(std::move(icon)), m_destructive(destructive)
    {
        setFixedSize(28, 28);
        setToolTip(tooltip);
        auto* well = new OrvaneInkWell(nullptr, this);
        // The fixed size has to be set first: rect() is read once here and no layout resizes the
        // well afterwards.
        well->setGeometry(rect());
        well->setBorderRadius(6);
        well->setOnTap(std::move(onTap));
        well->setOnHover([this](bool hovered) {
            m_hovered = hovered;
            update();
        });
        well->setToolTip(tooltip);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(shape, m_destructive ? OrvanePalette::danger.at(0.12).toQColor()
                                              : OrvanePalette::hoverOverlay.toQColor());
        const QColor colour = m_destructive && m_hovered ? OrvanePalette::danger.toQColor()
                                                         : ThemeHelper::textMuted.toQColor();
        // The 16 pixel icon is centred in the 28 pixel button: (28 - 16) / 2 = 6 on each side.
        MaterialIcons::paint(&painter, QRectF(6, 6, 16, 16), m_icon, 16, colour);
    }

private:
    QString m_icon;
    bool m_destructive;
    bool m_hovered = false;
};

// The pointer turns null when the route is destroyed, so a tap that arrives after that does
// nothing.
void popWith(const QPointer<OrvaneModalRoute>& route, SaveBranchMenuKind kind, const QString& branch)
{
    if (route)
        route->pop(SaveBranchMenuResult{kind, branch}.toVariant());
}

// Combine and, but for main, delete: the trailing part of another branch's row.
QWidget* rowActions(const QString& branch, const QString& current, const QPointer<OrvaneModalRoute>& route)
{
    auto* actions = new QWidget;
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 4, 0);
    row->setSpacing(4);
    // Both names go into one arg() call, which fills the placeholders in a single pass, so a
    // branch name that itself contains "%2" stays as it is. With feature as the row and dev as the
    // current branch the tooltip reads "Bring feature into dev".
    row->addWidget(new BranchIconButton(
        QStringLiteral("merge_type"), QStringLiteral("Bring %1 into %2").arg(branch, current),
        [route, branch] { popWith(route, SaveBranchMenuKind::combine, branch); }, false));
    if (!GitWorkflowHelper::isDefaultBranch(branch))
        row->addWidget(new BranchIconButton(
            QStringLiteral("delete_outline"), QStringLiteral("Delete ") + branch,
            [route, branch] { popWith(route, SaveBranchMenuKind::remove, branch); }, true));
    return actions;
}

} // namespace

QVariant SaveBranchMenuResult::toVariant() const
{
    return QVariantMap{{kindKey, int(kind)}, {branchKey, branch}};
}

// Also takes the value of a menu closed without a choice: an empty QVariant becomes an empty map,
// which lacks the kind key, and the result is none.
std::optional<SaveBranchMenuResult> SaveBranchMenuResult::fromVariant(const QVariant& value)
{
    const QVariantMap map = value.toMap();
    if (!map.contains(kindKey))
        return std::nullopt;
    const int kind = map.value(kindKey).toInt();
    // The bounds are the first and last enumerators, 0 and 3, so -1 or 4 gives none. A kind added
    // after remove would be refused here until the upper bound moves with it.
    if (kind < int(SaveBranchMenuKind::switchTo) || kind > int(SaveBranchMenuKind::remove))
        return std::nullopt;
    return SaveBranchMenuResult{SaveBranchMenuKind(kind), map.value(branchKey).toString()};
}

SaveDialogChangeBranchButton::SaveDialogChangeBranchButton(QWidget* parent) : QPushButton(parent)
{
    setObjectName(QStringLiteral("save_dialog_branch_button"));
    OrvaneApplicationTheme::setButtonStyle(this, ThemeHelper::orvaneOutlinedButtonStyle());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(6);
    m_icon = new QLabel(this);
    m_label = new QLabel(this);
    m_label->setFont(ThemeHelper::font({13, 600, std::nullopt}));
    m_label->setMaximumWidth(maxLabelWidth);
    m_chevron = new QLabel(this);
    // The labels lie on top of the button and would otherwise receive the mouse events meant for
    // it.
    for (QLabel* part : {m_icon, m_label, m_chevron})
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_icon);
    row->addWidget(m_label);
    // The row already puts its spacing of 6 between label and chevron, so a spacer of 2 - 6 = -4
    // leaves a gap of 2. It reads spacing(), so it must follow setSpacing.
    row->addSpacing(2 - row->spacing());
    row->addWidget(m_chevron);
    connect(this, &QPushButton::clicked, this, [this] { GuardedScope::start(openMenu()); });
    // Comes last because it fills the three labels and measures the layout. Until the first
    // setInputs m_allowed is false, so the button looks muted and openMenu returns at once.
    refreshLook();
}

void SaveDialogChangeBranchButton::setInputs(const QString& currentBranch, const QStringList& branches, bool enabled)
{
    // The fields are stored before refreshLook, which reads the current branch and the enabled
    // flag from them. The branch list has no effect on the button's look; it is read the next time
    // buildMenu runs.
    m_current = currentBranch;
    m_branches = branches;
    m_allowed = enabled;
    setEnabled(enabled);
    refreshLook();
}

void SaveDialogChangeBranchButton::refreshLook()
{
    const QColor text = m_allowed ? ThemeHelper::text.toQColor() : ThemeHelper::textMuted.toQColor();
    m_icon->setPixmap(MaterialIcons::icon(branchIcon(m_current.trimmed()), 16, text).pixmap(16, 16));
    // Measured with the label's own font so that a long name ends in an ellipsis within
    // maxLabelWidth instead of being cut off. Only the shown text is shortened; m_current keeps
    // the full name for comparisons and results.
    m_label->setText(QFontMetrics(m_label->font()).elidedText(m_current, Qt::ElideRight, maxLabelWidth));
    m_label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(text.name(QColor::HexArgb)));
    const QColor chevron = m_allowed ? ThemeHelper::textSecondary.toQColor() : ThemeHelper::textMuted.toQColor();
    m_chevron->setPixmap(MaterialIcons::icon(QStringLiteral("expand_more"), 16, chevron).pixmap(16, 16));
    setToolTip(m_allowed ? QStringLiteral("Change branch") : QStringLiteral("Branch actions unavailable"));
    // QPushButton works out its size from its own text and icon, which are unused here, so the
    // width the labels need is set by hand. It must follow setText, since the name decides that
    // width.
    setMinimumWidth(layout()->sizeHint().width());
}

QWidget* SaveDialogChangeBranchButton::buildMenu(OrvaneModalRoute& route) const
{
    // The tap handlers outlive this call, so they hold the route through a guarded pointer and not
    // through the reference.
    const QPointer<OrvaneModalRoute> guard(&route);
    auto* column = new QWidget;
    auto* rows = new QVBoxLayout(column);
    rows->setContentsMargins(0, 4, 0, 4);
    rows->setSpacing(0);
    // Rows keep the order of m_branches. With main, dev and feature and dev as the current branch,
    // main offers only combine, dev is selected without actions, and feature offers combine and
    // delete.
    for (const QString& name : m_branches) {
        const bool isMain = GitWorkflowHelper::isDefaultBranch(name);
        OrvanePopupMenuRow::Options options;
        options.icon = branchIcon(name);
        options.label = name;
        if (isMain)
            options.subtitle = QStringLiteral("Default branch");
        options.selected = name == m_current;
        options.emphasized = isMain;
        // The current branch's row answers switchTo as well, so whoever receives the result must
        // expect the name of the branch already in use.
        options.onTap = [guard, name] { popWith(guard, SaveBranchMenuKind::switchTo, name); };
        if (name != m_current)
            options.trailing = rowActions(name, m_current, guard);
        rows->addWidget(new OrvanePopupMenuRow(options));
    }
    auto* divider = new QWidget;
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(ThemeHelper::outline.css()));
    auto* dividerRow = new QHBoxLayout;
    dividerRow->setContentsMargins(12, 4, 12, 4);
    dividerRow->addWidget(divider);
    rows->addLayout(dividerRow);
    rows->addWidget(new OrvanePopupMenuActionRow(QStringLiteral("add"), QStringLiteral("New branch\u2026"),
                                                 [guard] { popWith(guard, SaveBranchMenuKind::create, {}); }));
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The selector reaches the viewport and the column inside it, so the panel's own colour shows
    // through behind the rows.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll->setWidget(column);
    // The width of 280 is the same as in menuOptions; the two have to change together.
    return new OrvanePopupPanel(scroll, 280.0, 8.0, 8.0, OrvanePalette::panel);
}

AnchoredPopupOptions SaveDialogChangeBranchButton::menuOptions()
{
    AnchoredPopupOptions options;
    options.maxHeight = 420;
    options.width = 280;
    options.preferAbove = false;
    options.gap = 4;
    return options;
}

QCoro::Task<void> SaveDialogChangeBranchButton::openMenu()
{
    // Checked here as well as through setEnabled because openMenu is public and can be called
    // without a click.
    if (!m_allowed)
        co_return;
    // The button can be destroyed while the menu is open. After the await no member may be touched
    // until this pointer has been checked.
    const QPointer<SaveDialogChangeBranchButton> self(this);
    auto showing = AnchoredPopupHelper::show(
        this, [this](OrvaneModalRoute& route) { return buildMenu(route); }, menuOptions());
    const QVariant answer = co_await showing;
    if (!self)
        co_return;
    if (const std::optional<SaveBranchMenuResult> result = SaveBranchMenuResult::fromVariant(answer);
        result && m_onResult)
        m_onResult(*result);
}

OrvaneModalRoute* openSaveDialogCarryQuestion(QWidget* context, const QString& from, const QString& to)
{
    return openAppDialog(context, [from, to](OrvaneModalRoute&) -> QWidget* {
        OrvaneDialogShellConfig config;
        config.title = QStringLiteral("Change to %1?").arg(to);
        config.icon = QStringLiteral("call_split");
        config.width = 460;
        config.contentPadding = QMarginsF(20, 16, 20, 20);
        // The text is rich text, so the branch name is escaped; a name such as a<b would otherwise
        // be read as the start of a tag. One arg() call fills both places of %1.
        auto* body = new QLabel(QStringLiteral("<div style=\"line-height:150%;\">You have unsaved work on %1. Take it "
                                               "with you, or keep it on %1.</div>")
                                    .arg(from.toHtmlEscaped()));
        body->setWordWrap(true);
        body->setFont(ThemeHelper::font({13, 400, std::nullopt}));
        body->setStyleSheet(QStringLiteral("color: %1;").arg(ThemeHelper::textSecondary.css()));
        const auto button = [](const QString& label, const ButtonStyle& style, const QString& name, QVariant answer) {
            auto* pushButton = new QPushButton(label);
            pushButton->setObjectName(name);
            pushButton->setAutoDefault(false);
            OrvaneApplicationTheme::setButtonStyle(pushButton, style);
            // The route is looked up at the click, because the button has no parent yet when it is
            // built.
            QObject::connect(pushButton, &QPushButton::clicked, pushButton, [pushButton, answer] {
                if (OrvaneModalRoute* route = OrvaneModalRoute::of(pushButton))
                    route->pop(answer);
            });
            return pushButton;
        };
        // The answers differ by type as well as value: Cancel pops an empty QVariant, "Keep here"
        // false and "Take with me" true.
        return new OrvaneDialogShell(
            config, body,
            {button(QStringLiteral("Cancel"), ThemeHelper::orvaneDialogCancelButtonStyle(),
                    QStringLiteral("orvane.dialogCancel"), QVariant()),
             button(QStringLiteral("Keep here"), ThemeHelper::orvaneOutlinedButtonStyle(),
                    QStringLiteral("save_dialog_keep_here"), QVariant(false)),
             button(QStringLiteral("Take with me"), ThemeHelper::orvaneFilledButtonStyle(),
                    QStringLiteral("save_dialog_take_with_me"), QVariant(true))});
    });
}

// The names are taken by value so that the coroutine owns its copies while it waits.
QCoro::Task<std::optional<bool>> askSaveDialogCarryQuestion(QWidget* context, QString from, QString to)
{
    OrvaneModalRoute* route = openSaveDialogCarryQuestion(context, from, to);
    QCoro::Task<QVariant> waiting = OrvaneModalRoute::popResult(route);
    const QVariant answer = co_await std::move(waiting);
    // The type is tested before the value because an empty QVariant converts to false, which would
    // turn Cancel into "Keep here".
    if (answer.typeId() != QMetaType::Bool)
        co_return std::nullopt;
    co_return answer.toBool();
}
