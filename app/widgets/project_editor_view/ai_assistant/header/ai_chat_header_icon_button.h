#pragma once
// An icon button of the assistant panel's chat header: the kit's panel-header
// icon button in the muted colour, which turns into a spinner while its action
// runs; a busy button has no action, so a tap does nothing and the kit dims it.

#include "widgets/common/ide/ide_panel_header_icon_button.h"

#include <functional>

class AiChatHeaderIconButton : public IdePanelHeaderIconButton {
    Q_OBJECT
public:
    AiChatHeaderIconButton(const QString& tooltip, const QString& iconName, std::function<void()> action,
                           QWidget* parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    void setAction(std::function<void()> action);

private:
    void apply();

    std::function<void()> m_action;
    bool m_busy = false;
};

// A coloured status word: a dot of 7 and the label in the same colour.
class AiStatusLabelWidget : public QWidget {
    Q_OBJECT
public:
    AiStatusLabelWidget(const QString& label, const QColor& color, QWidget* parent = nullptr);
    QString label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent* event) override;
    QSize sizeHint() const override;

private:
    QFont labelFont() const;

    QString m_label;
    QColor m_color;
};
