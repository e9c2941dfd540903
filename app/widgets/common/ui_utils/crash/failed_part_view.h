#pragma once
// A screen part whose construction throws is replaced by a calm notice, and
// the rest of the screen keeps working. The failure is first the UI
// framework's error (AppCrashReportHelper::onFrameworkError), then, once the
// hooks are installed, it is reported again where its replacement is built.
// Before install the replacement shows the error's text, for developers.

#include "infra/theme_helper/theme_roles.h"

#include <QString>
#include <QWidget>

#include <functional>

#include "infra/crash/app_crash_report_helper.h"

class FailedPartView : public QWidget {
    Q_OBJECT
public:
    static inline const QString noticeText =
        QStringLiteral("Something went wrong. You can keep working — this was reported automatically.");
    static constexpr QRgb backgroundColor = ThemeRole::failedPartBackground.argb();
    static constexpr QRgb textColor = ThemeRole::failedPartText.argb();
    static constexpr int textPixelSize = 14;
    static constexpr int padding = 24;

    // Builds the part with `build`; when it throws, the replacement for the
    // failure, parented to `parent`. `context` names the part in the report.
    static QWidget* guardedBuild(const std::function<QWidget*()>& build, QWidget* parent, const QString& context);

    // The replacement shown for `error`.
    static QWidget* buildReplacement(const AppCrashReportHelper::FrameworkError& error, QWidget* parent);

    QString shownText() const;

private:
    FailedPartView(const QString& text, QWidget* parent);
    QString m_text;
};
