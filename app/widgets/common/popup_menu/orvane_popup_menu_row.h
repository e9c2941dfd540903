#pragma once
// A row of a popup menu: icon, label, optional subtitle and optional trailing
// actions, with selected and emphasised looks. Only an enabled row with a tap
// callback takes clicks; a disabled row dims its label (not its icon). A
// selected row without trailing actions ends with a check mark.
//
// Text sizes follow the main window's height (CustomTextSize): the popups are
// overlays of the main window, so its height is the one that sizes their text.

#include "infra/theme_helper/palette_color.h"
#include "widgets/common/popup_menu/popup_menu_row_frame.h"

#include <QString>

#include <functional>
#include <optional>

class OrvanePopupMenuRow : public OrvanePopupMenuRowFrame {
    Q_OBJECT
public:
    static constexpr double iconSize = 16.0;
    static constexpr double iconGap = 10.0;
    static constexpr double checkGap = 8.0;
    static constexpr double contentPaddingX = 8.0;
    static constexpr double contentPaddingY = 7.0;
    static constexpr double contentPaddingYWithSubtitle = 6.0;
    static constexpr int trailingGap = 4;
    static inline const QString checkIcon = QStringLiteral("check");

    struct Options {
        QString icon; // a Material icon name
        QString label;
        std::optional<QString> subtitle;
        bool selected = false;
        bool enabled = true;
        std::function<void()> onTap;
        QWidget* trailing = nullptr; // extra actions at the row's end; the row takes it
        bool emphasized = false;
    };

    explicit OrvanePopupMenuRow(Options options, QWidget* parent = nullptr);

    // The fill, first match wins: pressed, selected, hovered, emphasised.
    static PaletteColor backgroundColor(bool pressed, bool selected, bool hovered, bool emphasized);
    static PaletteColor textColor(bool enabled);
    static PaletteColor iconColor(bool selected, bool emphasized);

    void setSelected(bool selected);
    void setEmphasized(bool emphasized);
    void setItemEnabled(bool enabled);
    void setOnTap(std::function<void()> onTap);
    const Options& options() const { return m_options; }

    bool showsCheckMark() const { return m_options.selected && !m_options.trailing; }
    // Where the check mark is drawn; empty when it is not shown.
    QRect checkMarkRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool isInteractive() const override { return m_options.enabled && bool(m_options.onTap); }
    void tap() override;
    PaletteColor backgroundColor() const override;
    void paintContent(QPainter& painter, const QRectF& ink) const override;
    int trailingWidth() const override;
    void resizeEvent(QResizeEvent* event) override;

private:
    static QRectF checkMarkBox(const QRectF& ink);
    QFont labelFont() const;
    QFont subtitleFont() const;
    double textColumnHeight() const;
    double paddingY() const;
    void placeTrailing();

    Options m_options;
};
