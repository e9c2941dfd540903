#pragma once
// The small controls the composer toolbar and its popups are made of: the
// mode's look (icon, accent, badge), a switch, a toggle row, the bordered
// pill of the toolbar and a menu row with a badge, a label, a hint and a
// check mark.

#include "infra/theme_helper/palette_color.h"
#include "model/ai/ai_agent_mode.h"

#include <QWidget>

#include <functional>

namespace AiAgentModePresentation {
QString icon(AiAgentMode mode);
PaletteColor accent(AiAgentMode mode);
// The accent at 22 % opacity: the fill of the mode's badge.
PaletteColor iconBackground(AiAgentMode mode);
// The manual modes in the order the menu lists them.
const QList<AiAgentMode>& menuOrder();
} // namespace AiAgentModePresentation

// A square of `size` with corners of 0.28 x size, the mode's icon at 0.62 x size.
class AiModeIconBadge : public QWidget {
    Q_OBJECT
public:
    AiModeIconBadge(AiAgentMode mode, int size, QWidget* parent = nullptr);
    void setMode(AiAgentMode mode);
    AiAgentMode mode() const { return m_mode; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AiAgentMode m_mode;
    int m_size;
};

// An Off/On switch: a click reports the opposite of the current value.
class AiComposerSwitch : public QWidget {
    Q_OBJECT
public:
    AiComposerSwitch(bool value, std::function<void(bool)> onChanged, QWidget* parent = nullptr);
    bool value() const { return m_value; }
    void setValue(bool value);
    void click();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_value;
    std::function<void(bool)> m_onChanged;
};

// The title (weight 600) over the subtitle, the switch at the right; a tap
// anywhere else on the row reports the opposite of the value.
class AiComposerToggleRow : public QWidget {
    Q_OBJECT
public:
    AiComposerToggleRow(const QString& title, const QString& subtitle, bool value,
                        std::function<void(bool)> onChanged, QWidget* parent = nullptr);
    AiComposerSwitch* toggle() const { return m_switch; }
    QString title() const { return m_title; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_title;
    AiComposerSwitch* m_switch;
    std::function<void(bool)> m_onChanged;
};

// A bordered pill (8-px corners) that takes the width it is given: an optional
// leading widget or icon, the label (one line, elided) only from 20 px of inner
// width, and a chevron only when it reacts to taps and has 36 px inside.
class AiComposerPill : public QWidget {
    Q_OBJECT
public:
    static constexpr int height = 32;
    static constexpr int labelMinInnerWidth = 20;
    static constexpr int chevronMinInnerWidth = 36;

    AiComposerPill(const QString& icon, QWidget* leading, QWidget* parent = nullptr);
    void setLabel(const QString& label);
    QString label() const { return m_label; }
    // None makes the pill inert (no chevron, no tap).
    void setOnTap(std::function<void()> onTap);
    bool isTappable() const { return bool(m_onTap); }
    bool showsLabel() const;
    bool showsChevron() const;
    // Grows to its content instead of taking the given width.
    void setNaturalWidth(bool natural) { m_natural = natural; updateGeometry(); }
    void tap();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int innerWidth() const;
    int leadingWidth() const;

    QString m_icon;
    QWidget* m_leading;
    QString m_label;
    std::function<void()> m_onTap;
    bool m_hovered = false;
    bool m_natural = false;
};

// A menu row: a leading badge, the label (weight 600), an optional line under
// it (two lines at most), an optional trailing text and a check mark when
// selected. A disabled row is drawn at 55 % opacity and ignores taps.
class AiComposerMenuRow : public QWidget {
    Q_OBJECT
public:
    struct Look {
        QString label;
        QString subtitle;
        // Drawn in the accent orange beside the label (member tiers) or under it (catalog).
        QString badge;
        bool badgeBesideLabel = false;
        QString trailing;
        bool selected = false;
        bool enabled = true;
    };
    // The most lines a row's subtitle takes before it is cut.
    static constexpr int subtitleLines = 4;
    AiComposerMenuRow(const Look& look, QWidget* leading, std::function<void()> onTap, QWidget* parent = nullptr);
    const Look& look() const { return m_look; }
    void tap();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Look m_look;
    std::function<void()> m_onTap;
    bool m_hovered = false;
};

// A caption of a popup section: small, muted, bold.
QWidget* aiComposerCaption(const QString& text, QWidget* parent = nullptr);
