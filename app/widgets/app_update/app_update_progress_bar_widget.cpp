/*
 * Turns a progress value and a phase into a status text, a percent label and a bar. Everything
 * visible sits in the inner widget m_content, so setState() can hide it and collapse the outer
 * widget to zero height while that stays in its parent's layout. The constructor ends with
 * setState() for idle, so the widget starts collapsed until its owner reports a phase to show.
 */
#include "widgets/app_update/app_update_progress_bar_widget.h"

#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/type_scale.h"
#include "widgets/common/orvane_pill_progress_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

// Members are initialised in the order of their declaration; m_content has to stay the first,
// because the other three take it as their parent.
AppUpdateProgressBarWidget::AppUpdateProgressBarWidget(QWidget* parent)
    : QWidget(parent), m_content(new QWidget(this)), m_status(new QLabel(m_content)), m_percent(new QLabel(m_content)),
      m_bar(new OrvanePillProgressBar(8, m_content))
{
    setObjectName(QStringLiteral("AppUpdateProgressBarWidget"));
    m_status->setStyleSheet(QStringLiteral("color: %1; font-family: Inter; font-size: %2px;")
                                .arg(ThemeHelper::textSecondary.css())
                                .arg(TypeScale::body));
    // The 'tnum' feature gives all digits the same width, so the label does not jitter while the
    // number counts up.
    m_percent->setStyleSheet(QStringLiteral("color: %1; font-family: Inter; font-size: %2px; font-weight: 600;"
                                            " font-feature-settings: 'tnum';")
                                 .arg(ThemeHelper::text.css())
                                 .arg(TypeScale::body));
    m_bar->setFillColor(ThemeHelper::primary);
    m_bar->setIndeterminate(true);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    // The stretch gives all spare width to the status text, which pushes the percent label to the
    // right edge.
    row->addWidget(m_status, 1);
    row->addWidget(m_percent, 0, Qt::AlignRight);

    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addLayout(row);
    column->addWidget(m_bar);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_content);
    setState(0.0, AppUpdatePhase::idle);
}

QString AppUpdateProgressBarWidget::statusTextFor(AppUpdatePhase phase, double progress)
{
    // The phase is tested before the progress: installing with progress 0 reads "Installing…" and
    // not "Connecting…". While downloading, 0.02 has no indicator value yet and reads
    // "Connecting…", and 0.4 reads "Download progress".
    if (phase == AppUpdatePhase::installing)
        return QStringLiteral("Installing…");
    if (phase == AppUpdatePhase::relaunching)
        return QStringLiteral("Restarting…");
    if (!appUpdateProgressIndicatorValue(progress))
        return QStringLiteral("Connecting…");
    return QStringLiteral("Download progress");
}

void AppUpdateProgressBarWidget::setState(double progress, AppUpdatePhase phase)
{
    const bool shown = phase != AppUpdatePhase::idle && phase != AppUpdatePhase::failed;
    m_content->setVisible(shown);
    // Hiding the content alone could still leave the outer widget some height. The ignored size
    // hint and the maximum of 0 remove it, and QWIDGETSIZE_MAX lifts that limit again.
    setSizePolicy(QSizePolicy::Preferred, shown ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    setMaximumHeight(shown ? QWIDGETSIZE_MAX : 0);
    const std::optional<double> value = appUpdateProgressIndicatorValue(progress);
    // The label has its own rule, which also looks at the phase, so it can be missing while the
    // bar has a value; it is then emptied and hidden.
    const std::optional<QString> percent = appUpdatePercentLabel(phase, progress);
    m_status->setText(statusTextFor(phase, progress));
    m_percent->setText(percent.value_or(QString()));
    m_percent->setVisible(percent.has_value());
    // An indeterminate bar runs while its progress is 0.
    m_bar->setProgress(value.value_or(0.0));
    // The bar itself draws no text here, so the percentage is also put into its accessible name
    // for screen readers.
    m_bar->setAccessibleName(percent ? QStringLiteral("Downloading update ") + *percent
                                     : QStringLiteral("Downloading update"));
    m_bar->setAccessibleDescription(percent.value_or(QString()));
}

bool AppUpdateProgressBarWidget::showsContent() const
{
    return m_content->isVisibleTo(this);
}

QString AppUpdateProgressBarWidget::statusText() const
{
    return m_status->text();
}

QString AppUpdateProgressBarWidget::percentText() const
{
    // Returns an empty text while the label or the content around it is hidden, even if the widget
    // itself is not on screen yet.
    return m_percent->isVisibleTo(this) ? m_percent->text() : QString();
}
