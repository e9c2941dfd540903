// Stand-in for the turn phase labels of the streaming row until the turn
// phase helpers land: a blank label reads "Working…", any other label is
// shown as it is; the strip shows the turn's label, else the text's status
// label, else "Working…".

#include "services/ai/ai_cursor_turn_phase_helper.h"

#include "model/ai/parsed_ai_chat_display.h"

namespace {

const QString working = QStringLiteral("Working\u2026");

} // namespace

QString AiCursorTurnPhaseHelper::displayPhaseLabel(const std::optional<QString>& label)
{
    if (!label || label->trimmed().isEmpty())
        return working;
    return label->trimmed();
}

QString AiCursorTurnPhaseHelper::resolveStreamingStripLabel(const ParsedAiChatDisplay& display, bool,
                                                            const std::optional<QString>& labelOverride)
{
    if (labelOverride && !labelOverride->trimmed().isEmpty())
        return labelOverride->trimmed();
    if (!display.streamingStatusLabel.trimmed().isEmpty())
        return display.streamingStatusLabel.trimmed();
    return working;
}
