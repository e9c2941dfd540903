/*
 * Asks the user to confirm a prompt rewrite, unless a stored choice says to skip the question. The
 * awaitable function at the end checks that choice first, then opens the dialog and turns the
 * route's result into a plain bool. build makes the content, and its button is the one place here
 * that stores the choice and answers true. The storage is held by reference from the moment the
 * dialog is built, so it must outlive the dialog.
 */
#include "widgets/project_editor_view/ai_assistant/ai_prompt_optimization_confirm_dialog.h"

#include "services/ai/composer/ai_prompt_optimization_preference.h"
#include "infra/theme_helper/orvane_palette.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/dialog/orvane_dialog_shell.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/common/ui_utils/theme/orvane_application_theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr PaletteColor warning = OrvanePalette::secondary;

// The information box: the warning colour at 10 % with a 35 % border, 8-px corners.
class InfoBox final : public QWidget {
public:
    explicit InfoBox(const QString& message)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(10);
        auto* icon = new QLabel(this);
        icon->setPixmap(MaterialIcons::icon(QStringLiteral("info_outline"), 18, warning.toQColor()).pixmap(18, 18));
        row->addWidget(icon, 0, Qt::AlignTop);
        auto* text = new QLabel(this);
        text->setObjectName(QStringLiteral("optimize.message"));
        // Rich text is needed for the 150 % line height. The message is escaped before its
        // newlines become breaks; in the other order the break tags would be escaped and shown as
        // text. For example, "a<b", a newline and "c" become "a&lt;b<br>c".
        text->setTextFormat(Qt::RichText);
        text->setText(QStringLiteral("<div style=\"line-height:150%\">") + message.toHtmlEscaped().replace(
                          QLatin1Char('\n'), QStringLiteral("<br>"))
                      + QStringLiteral("</div>"));
        text->setWordWrap(true);
        QPalette palette = text->palette();
        palette.setColor(QPalette::WindowText, ThemeHelper::text.toQColor());
        text->setPalette(palette);
        row->addWidget(text, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(warning.at(0.35).toQColor(), 1));
        painter.setBrush(warning.at(0.10).toQColor());
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

} // namespace

bool AiPromptOptimizationConfirmDialog::skipConfirmation(GetStorageHelper& storage)
{
    return AiPromptOptimizationPreference::skipConfirmation(storage);
}

void AiPromptOptimizationConfirmDialog::setSkipConfirmation(GetStorageHelper& storage, bool skip)
{
    AiPromptOptimizationPreference::setSkipConfirmation(storage, skip);
}

QWidget* AiPromptOptimizationConfirmDialog::build(const QString& message, GetStorageHelper& storage)
{
    OrvaneDialogShellConfig config;
    config.title = title;
    config.icon = QStringLiteral("auto_fix_high");
    config.accentColor = warning;
    config.width = 440;
    config.showCloseButton = true;
    config.closeOnEscape = true;
    // Closing by the close button or Escape answers false, the same as declining.
    config.closeResult = false;

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The box is created without a parent; adding it to the body's layout makes it a child of the
    // body, which then owns it.
    column->addWidget(new InfoBox(message));
    column->addSpacing(12);
    auto* box = new QCheckBox(QStringLiteral("Don't show again"), body);
    box->setObjectName(QStringLiteral("optimize.dontShowAgain"));
    box->setChecked(false);
    column->addWidget(box);

    ThemeHelper::FilledButtonOptions style;
    style.backgroundColor = warning;
    auto* optimize = new QPushButton(QStringLiteral("Optimize"));
    optimize->setObjectName(QStringLiteral("optimize.confirm"));
    // An auto-default button in a QDialog can be pressed by Enter, which would accept the charge
    // from the keyboard by accident.
    optimize->setAutoDefault(false);
    OrvaneApplicationTheme::setButtonStyle(optimize, ThemeHelper::orvaneFilledButtonStyle(style));
    const QPointer<QCheckBox> tick(box);
    // The tick is read and stored before the route is popped, while the checkbox still exists.
    // When the content is shown outside a route there is nothing to pop, and a click then only
    // saves the tick.
    QObject::connect(optimize, &QPushButton::clicked, optimize, [optimize, tick, &storage] {
        if (tick && tick->isChecked())
            setSkipConfirmation(storage, true);
        if (OrvaneModalRoute* route = OrvaneModalRoute::of(optimize))
            route->pop(true);
    });
    return new OrvaneDialogShell(config, body, {optimize});
}

OrvaneModalRoute* AiPromptOptimizationConfirmDialog::open(QWidget* context, const QString& message,
                                                          GetStorageHelper& storage)
{
    // The message is copied into the factory, but the storage is passed on by reference.
    return openAppDialog(context, [message, &storage](OrvaneModalRoute&) { return build(message, storage); });
}

// The message is taken by value because the coroutine can outlive the caller's string. The context
// is used only before the first wait, so it may go away while the dialog is open.
QCoro::Task<bool> showAiPromptOptimizationConfirmDialog(QWidget* context, QString message, GetStorageHelper& storage)
{
    if (AiPromptOptimizationConfirmDialog::skipConfirmation(storage))
        co_return true;
    OrvaneModalRoute* route = AiPromptOptimizationConfirmDialog::open(context, message, storage);
    // Without a route nobody was asked, and this counts as a refusal.
    if (!route)
        co_return false;
    auto waiting = OrvaneModalRoute::popResult(route);
    const QVariant result = co_await waiting;
    // Only a real bool counts as consent. An empty result gives false, and so does a string such
    // as "yes", which toBool alone would turn into true.
    co_return result.typeId() == QMetaType::Bool && result.toBool();
}
