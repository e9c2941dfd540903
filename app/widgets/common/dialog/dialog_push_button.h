#pragma once
// A push button of a dialog's body or action row: named (so tests and the
// shell find it), never the default button of its window (Enter does not
// press it unasked), the click cursor, and the kit's button style.

#include "infra/theme_helper/style_specs.h"

#include <QString>

class QPushButton;
class QWidget;

QPushButton* dialogPushButton(const QString& text, const QString& objectName, const ButtonStyle& style,
                              QWidget* parent = nullptr);
