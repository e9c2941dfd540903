/*
 * Turns the state of the language controller and the selected file into a short coloured label
 * with a tooltip. Each change signal of the language or session controller leads to refresh, which
 * gathers the inputs anew, has appearanceFor choose the look and applies it. That choice is a
 * static function of its inputs alone, so it can be checked without a widget. A stopped server
 * additionally raises a snack bar, on its own signal.
 */
#include "widgets/project_editor_view/bottom_panel/editor_language_status_chip.h"

#include "controller/ide_session_controller/controller_ide_session.h"
#include "infra/theme_helper/orvane_palette.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/snack_bar/orvane_scaffold_messenger.h"
#include "services/preview/preview_performance_tab_helper.h"

EditorLanguageStatusChip::EditorLanguageStatusChip(ControllerEditorLanguage& language, ControllerIdeSession& session,
                                                   QWidget* parent)
    : QLabel(parent), m_language(language), m_session(session)
{
    setObjectName(QStringLiteral("editor-language-status-chip"));
    setContentsMargins(8, 0, 8, 0);
    QFont small = font();
    small.setPixelSize(11);
    small.setWeight(QFont::Medium);
    small.setLetterSpacing(QFont::AbsoluteSpacing, 0.2);
    setFont(small);
    connect(&language, &ControllerEditorLanguage::changed, this, &EditorLanguageStatusChip::refresh);
    connect(&language, &ControllerEditorLanguage::serverStopped, this, [this](const QString& notice) {
        // Without a messenger the snack bar is skipped; the chip's tooltip can still carry the
        // stopped notice.
        if (OrvaneScaffoldMessenger* messenger = OrvaneScaffoldMessenger::of(this)) {
            OrvaneSnackBar snack;
            snack.content = notice;
            snack.duration = std::chrono::seconds(8);
            messenger->showSnackBar(snack);
        }
    });
    connect(&session, &ControllerIdeSession::changed, this, &EditorLanguageStatusChip::refresh);
    refresh();
}

EditorLanguageStatusChip::Appearance EditorLanguageStatusChip::appearanceFor(const Inputs& inputs)
{
    // Tested before the status, so this path hides even a failure.
    if (inputs.selectedFilePath && PreviewPerformanceTabHelper::isPerformancePath(*inputs.selectedFilePath))
        return {};
    Appearance look;
    const QColor grey = OrvanePalette::textMuted.toQColor();
    switch (inputs.status) {
    case EditorLanguageStatus::idle:
        return {};
    case EditorLanguageStatus::starting:
        look = {QStringLiteral("Analysing\u2026"), grey, {}};
        break;
    case EditorLanguageStatus::ready:
        // Returns at once, so the notice stays the tooltip and a status message cannot replace it
        // below.
        if (inputs.stoppedNotice)
            return {QStringLiteral("server stopped"), OrvanePalette::primary.toQColor(), *inputs.stoppedNotice};
        if (inputs.passComplete)
            return {};
        look = {QStringLiteral("Analysing\u2026"), grey, {}};
        break;
    case EditorLanguageStatus::noRoot:
        look = {QStringLiteral("no disk"), OrvanePalette::secondary.toQColor(), {}};
        break;
    case EditorLanguageStatus::serverFailed:
        look = {QStringLiteral("server failed"), OrvanePalette::primary.toQColor(), {}};
        break;
    }
    // The first match wins: a status message from the controller outranks the general texts. With
    // status starting, no message and interactiveReady false, the tooltip is "Starting language
    // services…".
    if (inputs.statusMessage)
        look.tooltip = *inputs.statusMessage;
    else if (inputs.interactiveReady)
        look.tooltip = QStringLiteral("Go to definition and analysis features are available.");
    else if (inputs.status != EditorLanguageStatus::ready)
        look.tooltip = QStringLiteral("Starting language services\u2026");
    else if (!inputs.passComplete)
        look.tooltip = QStringLiteral("Analysing project\u2026");
    else
        look.tooltip = QStringLiteral("Syncing open file with language services\u2026");
    return look;
}

void EditorLanguageStatusChip::refresh()
{
    // Filled by position, so the order here must follow the fields of Inputs.
    const Appearance look = appearanceFor({m_session.selectedFilePath(), m_language.status(), m_language.statusMessage(),
                                           m_language.isLspInteractiveReady(),
                                           m_language.initialAnalysisPassComplete(), m_language.stoppedServerNotice()});
    // An empty label hides the whole widget, which makes its layout give the space away.
    setVisible(!look.label.isEmpty());
    setText(look.label);
    setToolTip(look.tooltip);
    setStyleSheet(QStringLiteral("color: %1;").arg(look.colour.name(QColor::HexArgb)));
}
