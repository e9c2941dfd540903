#pragma once
// The editor tab that shows the build performance of a running preview. It has
// no file behind it: its path is a fixed marker that never names a project file.

#include <QString>
#include <QStringView>

class PreviewPerformanceTabHelper {
public:
    static constexpr const char* path = "__orvane_preview_performance__";

    // The path ("\" read as "/") is the performance tab.
    static bool isPerformancePath(QStringView candidate)
    {
        QString normalized = candidate.toString();
        normalized.replace(u'\\', u'/');
        return normalized == QLatin1String(path);
    }

    PreviewPerformanceTabHelper() = delete;
};
