#pragma once
// Small pieces shared by the invitation dialogs and the team access panel:
// buttons in the kit's styles, the plain snack bar these screens
// show, and how each role looks.

#include "model/project/project_role.h"
#include "infra/theme_helper/palette_color.h"
#include "infra/theme_helper/style_specs.h"

#include <QString>
#include <QVariant>

class QLabel;
class QPushButton;
class QWidget;
struct ButtonStyle;

namespace CollaborationUi {

QPushButton* button(const QString& text, const QString& name, const ButtonStyle& style, QWidget* parent = nullptr);
// A text-only snack bar for the toolkit's default four seconds.
void showSnackBar(QWidget* context, const QString& text);

QString roleIcon(ProjectRole role);
PaletteColor roleColor(ProjectRole role);
QString roleDescription(ProjectRole role);
// The role's word in its colour on a 12 % tint with a 30 % border.
QLabel* roleBadge(ProjectRole role, QWidget* parent = nullptr);
// A small spinning-free busy mark: an indeterminate thin bar.
QWidget* busyBar(int width, QWidget* parent = nullptr);
// Pops the modal route that holds `widget` with `result`.
void popRouteOf(QWidget* widget, const QVariant& result = {});

} // namespace CollaborationUi
