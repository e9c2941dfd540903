#pragma once
// A small round unread marker in the accent colour, with an optional rim that
// sets it off from what it sits on.

#include "infra/theme_helper/palette_color.h"

#include <QWidget>

#include <optional>

class SupportUnreadBadgeDot : public QWidget {
    Q_OBJECT
public:
    SupportUnreadBadgeDot(int size, std::optional<PaletteColor> rim, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<PaletteColor> m_rim;
};
