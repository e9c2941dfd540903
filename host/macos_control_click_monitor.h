#pragma once
// The host's control-click monitor: a primary-button press with control held
// (Qt::MetaModifier) becomes a secondary-button press, and the drag and
// release that follow it become secondary-button events, all with the control
// flag removed. It works on the events the windows receive, before any widget
// sees them, so the press also opens a context menu as a real secondary click
// does, and no primary tap comes of it.

#include <QObject>

class MacosControlClickMonitor : public QObject {
    Q_OBJECT
public:
    explicit MacosControlClickMonitor(QObject* parent = nullptr);
    ~MacosControlClickMonitor() override;

    // Installs the monitor on the application (once).
    static MacosControlClickMonitor* install();

    bool isRemapping() const { return m_remapping; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_remapping = false;
    QEvent* m_sent = nullptr;
};
