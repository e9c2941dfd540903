/*
 * Runs the construction of a screen part under a catch-all and returns a plain coloured panel with
 * centred text if it throws. guardedBuild() turns the exception into one error record, which
 * serves both the framework's error handler and buildReplacement(), where the text of the panel is
 * chosen.
 */
#include "widgets/common/ui_utils/crash/failed_part_view.h"

#include "infra/error/error_text.h"

#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>

FailedPartView::FailedPartView(const QString& text, QWidget* parent) : QWidget(parent), m_text(text)
{
    setObjectName(QStringLiteral("FailedPartView"));
    // A plain child widget does not paint its palette's window colour unless told to; the parent
    // would show through.
    setAutoFillBackground(true);
    QPalette colors = palette();
    colors.setColor(QPalette::Window, QColor::fromRgba(backgroundColor));
    colors.setColor(QPalette::WindowText, QColor::fromRgba(textColor));
    setPalette(colors);

    // As a child, the label inherits the text colour set in the palette above.
    auto* label = new QLabel(text, this);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setPixelSize(textPixelSize);
    label->setFont(font);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->addWidget(label, 0, Qt::AlignCenter);
}

QString FailedPartView::shownText() const
{
    return m_text;
}

QWidget* FailedPartView::guardedBuild(const std::function<QWidget*()>& build, QWidget* parent, const QString& context)
{
    try {
        QWidget* part = build();
        // Setting a parent hides a widget, even when the parent stays the same, so it is done only
        // for a real change. A null part is returned as it is: only an exception leads to a
        // replacement.
        if (part && parent && part->parentWidget() != parent)
            part->setParent(parent);
        return part;
    } catch (...) {
        const AppCrashReportHelper::FrameworkError error{ErrorText::of(std::current_exception()),
                                                         QStringLiteral("while building ") + context,
                                                         QStringLiteral("widgets"), std::nullopt};
        AppCrashReportHelper::onFrameworkError(error);
        return buildReplacement(error, parent);
    }
}

QWidget* FailedPartView::buildReplacement(const AppCrashReportHelper::FrameworkError& error, QWidget* parent)
{
    if (!AppCrashReportHelper::isInstalled())
        return new FailedPartView(AppCrashReportHelper::describe(error), parent);
    AppCrashReportHelper::reportFailedPart(error);
    return new FailedPartView(noticeText, parent);
}
