#pragma once
// The preview's run controls in the editor header: the status badge of the
// debug session and up to four icon buttons ("Continue", "Refresh preview",
// "Run preview", "Stop preview"). It keeps no state: it follows the session
// and the context it is given, and rebuilds its buttons on every change.

#include "services/preview/preview_target_platform_helper.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class ControllerDebug;
class ControllerPreviewPerformance;
class QHBoxLayout;
class QLabel;

// What the toolbar follows besides the run: the open project and the assistant.
class PreviewRunToolbarContext {
public:
    virtual ~PreviewRunToolbarContext() = default;
    virtual std::optional<QString> projectFolder() const = 0;
    virtual std::optional<QString> projectTypeId() const = 0;
    virtual bool isFlutterProject() const = 0;
    // An AI turn runs or prompts are queued.
    virtual bool assistantBusy() const = 0;
};

class PreviewRunToolbarWidget : public QWidget {
    Q_OBJECT

public:
    PreviewRunToolbarWidget(PreviewTargetPlatform target, bool xcodeInstalled, ControllerDebug& debug,
                            ControllerPreviewPerformance& performance, std::shared_ptr<PreviewRunToolbarContext> context,
                            QWidget* parent = nullptr);

    // Follows a change of the context (the session is followed by itself).
    void refresh();
    QString statusLabel() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    void start();

    PreviewTargetPlatform m_target;
    bool m_xcodeInstalled;
    QPointer<ControllerDebug> m_debug;
    ControllerPreviewPerformance& m_performance;
    std::shared_ptr<PreviewRunToolbarContext> m_context;
    QWidget* m_dot = nullptr;
    QLabel* m_label = nullptr;
    QHBoxLayout* m_buttons = nullptr;
};
