// A short composer notice as a floating snack bar.
#include "widgets/project_editor_view/ai_assistant/composer/orvane_composer_notice_helper.h"

#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"
#include "services/ai/turn/ai_cursor_delivery_helper.h"
#include "widgets/common/snack_bar/orvane_scaffold_messenger.h"

namespace OrvaneComposerNoticeHelper {

QString sanitizedMessage(const QString& message)
{
    // Matches 4565 and one more digit as a whole word: "code 45651" matches, while "145651" and
    // "456512" do not, as \b needs a word edge on both sides. Static, so the pattern is built
    // once.
    static const JsRegex supportCode(uR"(\b4565\d\b)");
    const QString trimmed = jsTrim(message);
    // The lower-cased copy serves this comparison alone; a message that passes keeps its own
    // capitals.
    if (trimmed.toLower().contains(QLatin1String("contact orvane support")) || supportCode.hasMatch(trimmed))
        return AiCursorDeliveryHelper::userMessageFor(QString());
    return trimmed;
}

void showSnackBar(const QWidget* context, const QString& message)
{
    const QString text = sanitizedMessage(message);
    // Tested after the cleaning, so a message of nothing but spaces stops here too.
    if (text.isEmpty() || !context)
        return;
    OrvaneScaffoldMessenger* messenger = OrvaneScaffoldMessenger::of(context);
    if (!messenger)
        return;
    messenger->hideCurrentSnackBar();
    OrvaneSnackBar snackBar;
    snackBar.content = text;
    snackBar.behavior = SnackBarBehavior::Floating;
    snackBar.margin = QMarginsF(8, 0, 8, 8);
    snackBar.duration = OrvaneSnackBars::displayTime;
    snackBar.persist = false;
    messenger->showSnackBar(snackBar);
}

} // namespace OrvaneComposerNoticeHelper
