/*
 * Opens dialogs as modal routes and turns the value a route was popped with into an answer. The
 * open functions all go through openAppDialog(), which opens the route, runs the builder and puts
 * its content into an escape scope. Buttons inside answer by popping the route. The show functions
 * wait for that result, and the two ready-made dialogs convert it: to a bool for a confirmation,
 * to an optional string for an input.
 */
#include "widgets/common/dialog/orvane_dialogs.h"

#include "infra/custom_text_size/custom_text_size.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/common/ui_utils/theme/orvane_application_theme.h"
#include "widgets/common/ui_utils/theme/orvane_proxy_style.h"
#include "widgets/common/dialog/orvane_dialog_shell.h"
#include "widgets/common/dialog/orvane_escape_scope.h"
#include "widgets/common/text_input/orvane_text_field.h"
#include "widgets/common/themed_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>

namespace {

// The same values as the default contentPadding of OrvaneDialogShellConfig, but set separately, so
// a change to one does not reach the other.
const QMarginsF readyMadePadding(20, 16, 20, 20);

// Body text: a size and a colour, with a line height of 1.5.
QLabel* messageLabel(const QString& message, PaletteColor color)
{
    const TextStyleSpec style{.pixelSize = qMax(1.0, CustomTextSize::size13()), .color = color, .lineHeight = 1.5};
    QLabel* label = themedLabel(message, style);
    label->setWordWrap(true);
    followWindowHeight(label, style, &CustomTextSize::size13);
    label->setObjectName(QStringLiteral("orvane.dialogMessage"));
    return label;
}

// The amber box the warning tone puts its message in.
class WarningCallout final : public QWidget {
public:
    explicit WarningCallout(const QString& message)
    {
        setObjectName(QStringLiteral("orvane.warningCallout"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(10);
        auto* icon = new QWidget;
        icon->setFixedSize(18, 18);
        // The icon is a plain widget without a paint handler of its own, so this object draws it
        // from eventFilter().
        icon->installEventFilter(this);
        m_icon = icon;
        row->addWidget(icon, 0, Qt::AlignTop);
        row->addWidget(messageLabel(message, ThemeHelper::text), 1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        OrvaneProxyStyle::paintShape(&painter, QRectF(rect()), {ShapeKind::RoundedRectangle, 8.0, {}},
                                     ThemeHelper::secondary.at(0.1), BorderSide{ThemeHelper::secondary.at(0.35), 1.0});
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A painter can be opened on m_icon here because the filter runs while that widget's paint
        // event is being delivered. Returning true ends the delivery, so nothing paints over the
        // icon afterwards.
        if (watched == m_icon && event->type() == QEvent::Paint) {
            QPainter painter(m_icon);
            painter.setRenderHint(QPainter::Antialiasing);
            MaterialIcons::paint(&painter, QRectF(m_icon->rect()), QStringLiteral("info_outline"), 18.0,
                                 ThemeHelper::secondary.toQColor());
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    QWidget* m_icon = nullptr;
};

// Buttons start out not reacting to Enter. A caller that wants Enter to press one has to switch
// autoDefault on again afterwards, as the confirmation does for Cancel.
QPushButton* styledButton(const QString& text, const ButtonStyle& style)
{
    auto* button = new QPushButton(text);
    button->setAutoDefault(false);
    button->setDefault(false);
    OrvaneApplicationTheme::setButtonStyle(button, style);
    return button;
}

// The route is looked up on the click, since the button is built before it sits inside one.
// `answer` also runs only then. The button is the connection's context, so the captured pointer is
// not used after the button is gone.
QWidget* popButton(QPushButton* button, const std::function<QVariant()>& answer)
{
    QObject::connect(button, &QPushButton::clicked, button, [button, answer] {
        if (OrvaneModalRoute* route = OrvaneModalRoute::of(button))
            route->pop(answer());
    });
    return button;
}

} // namespace

OrvaneDialogToneLook orvaneDialogToneLook(OrvaneDialogTone tone)
{
    // Neutral leaves the switch for the common return below, which also serves a value outside the
    // enum. As there is no default label, a compiler that checks enum switches can report a newly
    // added tone.
    switch (tone) {
    case OrvaneDialogTone::Warning:
        return {QStringLiteral("warning_amber"), ThemeHelper::secondary};
    case OrvaneDialogTone::Destructive:
        return {QStringLiteral("delete_outline"), ThemeHelper::danger};
    case OrvaneDialogTone::Neutral:
        break;
    }
    return {QStringLiteral("help_outline"), ThemeHelper::primary};
}

// The route is opened before the builder runs, because the builder receives it by reference. If no
// route opens, the builder is not called, so no content is created that nobody would own.
OrvaneModalRoute* openAppDialog(QWidget* context, const DialogBuilder& builder, const AppDialogOptions& options,
                                OrvaneModalRoute::Placement placement)
{
    ModalRouteOptions routeOptions;
    routeOptions.barrierColor = options.barrierColor;
    routeOptions.barrierDismissible = options.barrierDismissible;
    routeOptions.routeName = options.routeName;
    routeOptions.kindKey = options.kindKey;
    OrvaneModalRoute* route = OrvaneModalRoute::open(context, routeOptions);
    if (!route)
        return nullptr;
    // An empty builder yields null content, which the escape scope accepts and leaves as an empty
    // area.
    QWidget* content = builder ? builder(*route) : nullptr;
    // An OrvaneDialogShell is an escape scope too and sits inside this one. A disabled scope
    // passes Escape on to its parents, so closeOnEscape must be off in both places to keep the key
    // from closing the dialog.
    route->setContent(new OrvaneDialogEscapeScope(content, options.closeOnEscape), std::move(placement));
    return route;
}

// A QCoro task starts running when it is called, so the dialog is already open when this returns,
// even if the task is awaited later. The builder and options are taken by value because a
// reference could dangle once the coroutine is suspended.
QCoro::Task<QVariant> showAppDialog(QWidget* context, DialogBuilder builder, AppDialogOptions options)
{
    OrvaneModalRoute* route = openAppDialog(context, builder, options);
    QCoro::Task<QVariant> waiting = OrvaneModalRoute::popResult(route);
    QVariant result = co_await std::move(waiting);
    co_return result;
}

QCoro::Task<QVariant> showOrvaneDialog(QWidget* context, DialogBuilder builder, AppDialogOptions options)
{
    // Replaces whatever barrier colour the caller put into the options.
    options.barrierColor = ThemeHelper::barrier;
    QCoro::Task<QVariant> shown = showAppDialog(context, std::move(builder), std::move(options));
    QVariant result = co_await std::move(shown);
    co_return result;
}

// Only a stored bool counts. A string "true" or the number 1 would pass toBool() but gives false
// here, as does the invalid value of a dialog closed without an answer.
bool confirmAnswer(const QVariant& result)
{
    return result.metaType() == QMetaType::fromType<bool>() && result.toBool();
}

QWidget* buildOrvaneConfirmDialog(const ConfirmDialogOptions& options)
{
    const OrvaneDialogToneLook look = orvaneDialogToneLook(options.tone);
    OrvaneDialogShellConfig config;
    config.title = options.title;
    config.icon = look.icon;
    config.accentColor = look.accent;
    config.width = 400;
    config.showCloseButton = true;
    config.closeEnabled = true;
    config.closeOnEscape = true;
    // The close button therefore pops the same value as Cancel.
    config.closeResult = false;
    config.contentPadding = readyMadePadding;
    config.scrollable = false;

    // The two branches have different pointer types, so one is cast to the common base to give the
    // conditional a single type.
    QWidget* body = options.tone == OrvaneDialogTone::Warning ? static_cast<QWidget*>(new WarningCallout(options.message))
                                                              : messageLabel(options.message, ThemeHelper::textSecondary);
    ThemeHelper::FilledButtonOptions confirmStyle;
    confirmStyle.backgroundColor = look.accent;
    QPushButton* cancel = styledButton(options.cancelLabel, ThemeHelper::orvaneDialogCancelButtonStyle());
    // openOrvaneConfirmDialog() finds the button by this name to focus it; renaming it only here
    // would leave Cancel without the focus.
    cancel->setObjectName(QStringLiteral("orvane.dialogCancel"));
    // A focused auto-default button takes Enter as well as Space.
    cancel->setAutoDefault(options.cancelIsDefault);
    QPushButton* confirm = styledButton(options.confirmLabel, ThemeHelper::orvaneFilledButtonStyle(confirmStyle));
    confirm->setObjectName(QStringLiteral("orvane.dialogConfirm"));
    return new OrvaneDialogShell(config, body,
                                 {popButton(cancel, [] { return QVariant(false); }),
                                  popButton(confirm, [] { return QVariant(true); })});
}

OrvaneModalRoute* openOrvaneConfirmDialog(QWidget* context, const ConfirmDialogOptions& options)
{
    AppDialogOptions dialog;
    dialog.barrierDismissible = options.barrierDismissible;
    dialog.routeName = options.routeName;
    dialog.kindKey = options.kindKey;
    OrvaneModalRoute* route =
        openAppDialog(context, [options](OrvaneModalRoute&) { return buildOrvaneConfirmDialog(options); }, dialog);
    // The route has put the focus in its content on showing; the safe button
    // takes it from there.
    if (route && options.cancelIsDefault)
        if (auto* cancel = route->findChild<QPushButton*>(QStringLiteral("orvane.dialogCancel")))
            cancel->setFocus(Qt::OtherFocusReason);
    return route;
}

QCoro::Task<bool> showOrvaneConfirmDialog(QWidget* context, ConfirmDialogOptions options)
{
    OrvaneModalRoute* route = openOrvaneConfirmDialog(context, options);
    QCoro::Task<QVariant> waiting = OrvaneModalRoute::popResult(route);
    const QVariant result = co_await std::move(waiting);
    co_return confirmAnswer(result);
}

OrvaneModalRoute* openOrvaneInputDialog(QWidget* context, const InputDialogOptions& options)
{
    return openAppDialog(context, [options](OrvaneModalRoute& route) -> QWidget* {
        // closeResult is left unset, unlike in the confirmation: the close button then pops an
        // invalid value, which showOrvaneInputDialog() reports as no answer.
        OrvaneDialogShellConfig config;
        config.title = options.title;
        config.icon = QStringLiteral("edit");
        config.accentColor = ThemeHelper::primary;
        config.width = 420;
        config.showCloseButton = true;
        config.closeEnabled = true;
        config.closeOnEscape = true;
        config.contentPadding = readyMadePadding;
        config.scrollable = false;

        // The pointer turns null when the route is destroyed, so a submission that arrives late
        // does nothing.
        const QPointer<OrvaneModalRoute> target(&route);
        // Shared by Enter in the field and the confirm button, so both give the same answer: "  a
        // b " becomes "a b", and blanks alone become an empty string.
        const auto submit = [target](const QString& text) {
            if (target)
                target->pop(text.trimmed());
        };
        OrvaneTextField::Options field;
        field.autofocus = true;
        TextStyleSpec style;
        style.pixelSize = 14;
        style.color = ThemeHelper::text;
        style.lineHeight = 1.4;
        field.style = style;
        ThemeHelper::DialogFieldTexts texts;
        texts.hintText = options.hint;
        field.decoration = ThemeHelper::orvaneDialogFieldDecoration(texts);
        field.onSubmitted = submit;
        auto* input = new OrvaneTextField(field);
        input->setObjectName(QStringLiteral("orvane.inputDialogField"));

        auto* confirm = styledButton(options.confirmLabel, ThemeHelper::orvaneFilledButtonStyle());
        confirm->setObjectName(QStringLiteral("orvane.dialogConfirm"));
        QObject::connect(confirm, &QPushButton::clicked, confirm, [submit, input] { submit(input->text()); });
        return new OrvaneDialogShell(config, input, {confirm});
    });
}

QCoro::Task<std::optional<QString>> showOrvaneInputDialog(QWidget* context, InputDialogOptions options)
{
    OrvaneModalRoute* route = openOrvaneInputDialog(context, options);
    QCoro::Task<QVariant> waiting = OrvaneModalRoute::popResult(route);
    const QVariant result = co_await std::move(waiting);
    // An invalid value means the dialog was closed without an answer. An empty string is a valid
    // value and is returned as an empty text, so callers can tell the two apart.
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toString();
}
