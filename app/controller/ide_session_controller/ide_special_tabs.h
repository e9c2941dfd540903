#pragma once
// The tabs that show no project file: the preview's performance tab and the
// diagram previews opened from the chat, each under a numbered path that
// holds its source.

#include "controller/ide_session_controller/ide_session_path_map.h"

#include <QString>
#include <QStringList>

#include <optional>

class IdeSpecialTabs {
public:
    static QString performanceTabPath();
    static bool isPerformanceTab(const QString& path);

    // The open tab already showing `trimmedSource`, if any.
    std::optional<QString> diagramTabShowing(const QStringList& openTabs, const QString& trimmedSource) const;
    // A new numbered diagram path holding `trimmedSource`.
    QString addDiagram(const QString& trimmedSource);
    std::optional<QString> diagramSource(const QString& path) const { return m_diagramSources.value(path); }
    void forgetDiagram(const QString& path) { m_diagramSources.remove(path); }

    void reset();

private:
    IdeSessionPathMap<QString> m_diagramSources;
    int m_diagramCounter = 0;
};
