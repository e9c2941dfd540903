/*
 * An icon-only button for dialog headers, sized and styled from its options, that runs a callback
 * when clicked. Enabled state and tooltip change together through setButtonEnabled.
 */
#include "widgets/common/dialog/dialog_close_button.h"

#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/common/ui_utils/theme/orvane_application_theme.h"

#include <QtMath>

DialogCloseButton::DialogCloseButton(std::function<void()> onPressed, QWidget* parent)
    : DialogCloseButton(std::move(onPressed), Options(), parent)
{
}

DialogCloseButton::DialogCloseButton(std::function<void()> onPressed, Options options, QWidget* parent)
    : QPushButton(parent), m_options(std::move(options))
{
    setObjectName(QStringLiteral("orvane.dialogCloseButton"));
    // Inside a QDialog push buttons are auto-default, so Enter could otherwise trigger this one.
    setAutoDefault(false);
    // Reachable with Tab, but a click does not take the focus from the field being edited.
    setFocusPolicy(Qt::TabFocus);
    OrvaneApplicationTheme::setButtonStyle(this, ThemeHelper::orvaneDialogHeaderIconButtonStyle(m_options.iconSize,
                                                                                              m_options.size));
    // The style tints the glyph with the button's foreground.
    setIcon(MaterialIcons::icon(m_options.icon, m_options.iconSize, ThemeHelper::text.toQColor()));
    setIconSize(QSize(qRound(m_options.iconSize), qRound(m_options.iconSize)));
    // Rounded up so that a fractional size is not cut: 35.5 gives 36.
    setFixedSize(qCeil(m_options.size), qCeil(m_options.size));
    connect(this, &QPushButton::clicked, this, [onPressed = std::move(onPressed)] {
        if (onPressed)
            onPressed();
    });
    setButtonEnabled(m_options.enabled);
}

void DialogCloseButton::setButtonEnabled(bool enabled)
{
    setEnabled(enabled);
    // Qt still shows tooltips on disabled widgets, so the text is cleared here and restored from
    // the options on enabling.
    setToolTip(enabled ? m_options.tooltip : QString());
}
