#include "view/project_editor_view/project_editor_view.h"

#include "utils/helper/theme_helper/theme_helper.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

ProjectEditorView::ProjectEditorView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ProjectEditorView"));
    auto* title = new QLabel(QStringLiteral("Editor"), this);
    title->setObjectName(QStringLiteral("screenTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("color: %1; font-family: Inter; font-size: 22px; font-weight: 700;")
                             .arg(QColor(ThemeHelper::text).name(QColor::HexArgb)));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
}

ProjectEditorView* ProjectEditorView::create()
{
    return new ProjectEditorView();
}

void ProjectEditorView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(ThemeHelper::surface));
}
