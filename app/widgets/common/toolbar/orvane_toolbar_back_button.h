#pragma once
// The back chevron with the name of the place the user returns to, drawn as the
// kit's borderless toolbar chip (left-aligned, no minimum size, compact). Its
// tooltip is the given one, or the label when none is given.

#include "infra/theme_helper/style_specs.h"

#include <QAbstractButton>

#include <functional>
#include <optional>

class OrvaneToolbarBackButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr double iconSize = 18.0;
    static constexpr double iconGap = 4.0;
    static constexpr double lineHeight = 1.15;
    static inline const QString chevronIcon = QStringLiteral("chevron_left");

    OrvaneToolbarBackButton(const QString& label, std::function<void()> onPressed,
                            const std::optional<QString>& tooltip = std::nullopt, QWidget* parent = nullptr);

    // The ghost toolbar chip style with the back button's changes.
    static ButtonStyle buttonStyle();

    void setLabel(const QString& label, const std::optional<QString>& tooltip = std::nullopt);
    QString label() const { return text(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont labelFont() const;

    std::function<void()> m_onPressed;
};
