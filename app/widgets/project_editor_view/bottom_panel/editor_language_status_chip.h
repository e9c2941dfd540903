#pragma once
// The short status of the language services in the bottom panel's tab bar:
// "Analysing…" while they start or analyse, "no disk" or "server failed"
// when they cannot run, "server stopped" while a server that failed too
// often stays stopped (the user also gets a notice when it gives up),
// nothing (no space taken) when all is ready or while the preview
// performance tab is selected. The tooltip says more.

#include "controller/editor_language_controller/controller_editor_language.h"

#include <QColor>
#include <QLabel>

#include <optional>

class ControllerIdeSession;

class EditorLanguageStatusChip : public QLabel {
    Q_OBJECT
public:
    struct Inputs {
        std::optional<QString> selectedFilePath;
        EditorLanguageStatus status = EditorLanguageStatus::idle;
        std::optional<QString> statusMessage;
        bool interactiveReady = false;
        bool passComplete = false;
        std::optional<QString> stoppedNotice;
    };
    struct Appearance {
        QString label; // empty: the chip is hidden
        QColor colour;
        QString tooltip;
    };

    EditorLanguageStatusChip(ControllerEditorLanguage& language, ControllerIdeSession& session,
                             QWidget* parent = nullptr);

    static Appearance appearanceFor(const Inputs& inputs);
    void refresh();

private:
    ControllerEditorLanguage& m_language;
    ControllerIdeSession& m_session;
};
