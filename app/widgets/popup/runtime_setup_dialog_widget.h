#pragma once
// The installed runtimes table of the IDE settings: one row per managed
// component with its version, size on disk and status, and install,
// reinstall and uninstall actions. One operation at a time: while a row is
// busy every action is disabled, and installs take the setup coordinator's
// lock so they never overlap a setup run. A failed operation is told above
// the table, which stays; a failed install says what is missing and what to
// do (RuntimeFailureAdvice).

#include "services/runtime/orvane_runtime_bootstrap_state.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

class QLabel;
class QStackedLayout;
class QVBoxLayout;

class RuntimeSetupPanel : public QWidget {
    Q_OBJECT
public:
    explicit RuntimeSetupPanel(QWidget* parent = nullptr);

    // The ten components of the table, in order.
    static QList<OrvaneRuntimeComponent> tableComponents();

    QCoro::Task<void> refresh();
    QCoro::Task<void> uninstall(OrvaneRuntimeComponent component);
    QCoro::Task<void> reinstall(OrvaneRuntimeComponent component);

    // Shows a state as it is (screenshots and tests).
    void showState(const OrvaneRuntimeBootstrapState& state);
    // Shows the failure of an install of `component` as an install tells it.
    void showInstallFailure(OrvaneRuntimeComponent component, const QString& error);
    const std::optional<OrvaneRuntimeBootstrapState>& state() const { return m_state; }
    const std::optional<QString>& error() const { return m_error; }
    std::optional<OrvaneRuntimeComponent> busyComponent() const { return m_busy; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setBusy(OrvaneRuntimeComponent component, const QString& label, OrvaneRuntimeTaskStatus status);
    void clearBusy();
    void applyBootstrapState(const OrvaneRuntimeBootstrapState& state);
    void setError(const QString& error);
    void render();
    // A refresh that leaves the shown failure in place.
    QCoro::Task<void> refreshKeepingError();
    QWidget* buildRow(const OrvaneRuntimeTaskItem& item);

    std::optional<OrvaneRuntimeBootstrapState> m_state;
    std::optional<OrvaneRuntimeComponent> m_busy;
    std::optional<QString> m_busyLabel;
    std::optional<QString> m_error;
    bool m_refreshedOnce = false;
    QVBoxLayout* m_layout;
};
