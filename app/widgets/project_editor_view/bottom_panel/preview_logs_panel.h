#pragma once
// The bottom panel's build log: the preview's log in a log view on the dark
// log ground, faded at its scroll edges. When the log changes it jumps to its
// end after the next frame, so the newest line stays in view.

#include <QWidget>

class IdeLogOutputView;

class PreviewLogsPanel : public QWidget {
    Q_OBJECT
public:
    explicit PreviewLogsPanel(QWidget* parent = nullptr);

    void setLogs(const QString& logs);
    IdeLogOutputView* view() const { return m_view; }

private:
    IdeLogOutputView* m_view;
};
