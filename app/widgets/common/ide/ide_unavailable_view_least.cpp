/*
 * Builds a placeholder view in two steps that share one column: the first adds a stretch, a
 * heading and a note, and the second adds the closing stretch. Widgets added between the two calls
 * are centred together with the text.
 */
#include "widgets/common/ide/ide_unavailable_view_least.h"

#include "infra/theme_helper/theme_helper.h"

#include <QLabel>
#include <QVBoxLayout>

QVBoxLayout* buildUnavailableViewBody(QWidget* host, const QString& title, const QString& fileName)
{
    auto* column = new QVBoxLayout(host);
    column->addStretch(1);
    auto* heading = new QLabel(title, host);
    heading->setAlignment(Qt::AlignCenter);
    heading->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(ThemeHelper::text.toQColor().name()));
    column->addWidget(heading);
    // Without a file name the sentence stands alone, so no dash is left dangling at its start.
    auto* note = new QLabel(fileName.isEmpty() ? QStringLiteral("Not available in this build yet.")
                                               : fileName + QStringLiteral(" \u2014 not available in this build yet."),
                            host);
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    // HexArgb keeps the muted colour's alpha, which the plain name() form drops.
    note->setStyleSheet(QStringLiteral("color: %1;").arg(ThemeHelper::textMuted.toQColor().name(QColor::HexArgb)));
    column->addWidget(note);
    return column;
}

void finishUnavailableViewBody(QVBoxLayout* column)
{
    column->addStretch(1);
}
