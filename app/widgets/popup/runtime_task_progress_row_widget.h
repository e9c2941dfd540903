#pragma once
// One toolchain component as the setup views show it: a 20-px status
// indicator, the component's name with its version line, a trailing status
// text and a detail line.

#include "infra/theme_helper/theme_roles.h"
#include "services/runtime/orvane_runtime_bootstrap_state.h"

#include <QWidget>

#include <optional>

class QLabel;
class QTimer;

// The component's state as a 20-px glyph: a green check when ready, an accent
// error mark when failed, a spinner while running or checking (determinate
// once a running item reports progress), the component's own icon otherwise,
// also for a component that was skipped (ready without having run).
class RuntimeTaskCircularIndicator : public QWidget {
    Q_OBJECT
public:
    static constexpr int glyphSize = 20;
    explicit RuntimeTaskCircularIndicator(QWidget* parent = nullptr);
    void setItem(const OrvaneRuntimeTaskItem& item);
    QSize sizeHint() const override { return {glyphSize, glyphSize}; }

    // The dim outlined icon of a component that waits for work.
    static QString iconName(OrvaneRuntimeComponent component);
    // The green check shows: the component is ready and was not skipped.
    bool showsReadyCheck() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<OrvaneRuntimeTaskItem> m_item;
    QTimer* m_spin;
    int m_angle = 0;
};

class RuntimeTaskProgressRow : public QWidget {
    Q_OBJECT
public:
    static constexpr unsigned readyGreen = ThemeRole::taskReady.argb();

    explicit RuntimeTaskProgressRow(const OrvaneRuntimeTaskItem& item, std::optional<QString> statusOverride = std::nullopt,
                                    QWidget* parent = nullptr);
    void setItem(const OrvaneRuntimeTaskItem& item, std::optional<QString> statusOverride = std::nullopt);

    QString trailingText() const;
    const RuntimeTaskCircularIndicator* indicator() const { return m_indicator; }
    const OrvaneRuntimeTaskItem& item() const { return m_item; }
    QString detailText() const;
    // The version line; empty for a skipped component whose detail already
    // says so ("Skipped — …"), so "Skipped" shows once.
    QString versionText() const;
    // True when the detail line is shown for this item.
    static bool showsDetail(const OrvaneRuntimeTaskItem& item);
    static bool looksLikeByteDetail(const QString& detail);

private:
    OrvaneRuntimeTaskItem m_item;
    std::optional<QString> m_override;
    RuntimeTaskCircularIndicator* m_indicator;
    QLabel* m_name;
    QLabel* m_version;
    QLabel* m_trailing;
    QLabel* m_detail;
};
