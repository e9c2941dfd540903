/*
 * Stacks a glyph, a title and a path as three wrapped labels between two equal stretches, which
 * keep the group in the vertical middle at any height. The content is set at construction, and the
 * title is also kept as text so that title() can report it.
 */
#include "widgets/preview/preview_message_view.h"

#include "infra/theme_helper/preview_theme_roles.h"
#include "infra/theme_helper/type_scale.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

QLabel* centred(const QString& text, const QFont& font, QColor color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    // By default QLabel guesses whether a text is rich text; a file name with tags in it has to
    // appear as written.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

} // namespace

PreviewMessageView::PreviewMessageView(const QString& glyph, const QString& title, const QString& path,
                                       const QColor& background, QWidget* parent)
    : QWidget(parent), m_title(title)
{
    setObjectName(QStringLiteral("previewMessage"));
    // A plain child widget doesn't paint its palette's Window colour unless this is set.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, background);
    setPalette(palette);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(8);
    column->addStretch(1);
    // The glyph is text in the icon font, so it goes through the same helper as the title and
    // path.
    column->addWidget(centred(MaterialIcons::glyph(glyph), MaterialIcons::font(TypeScale::iconScreen),
                              PreviewThemeRole::mediaMessageIcon.toQColor(), this));
    QFont titleFont;
    titleFont.setPixelSize(TypeScale::emphasis);
    titleFont.setWeight(QFont::DemiBold);
    column->addWidget(centred(title, titleFont, OrvanePalette::text.toQColor(), this));
    QFont pathFont;
    pathFont.setPixelSize(TypeScale::small);
    column->addWidget(centred(path, pathFont, PreviewThemeRole::mediaMessageIcon.toQColor(), this));
    column->addStretch(1);
}
