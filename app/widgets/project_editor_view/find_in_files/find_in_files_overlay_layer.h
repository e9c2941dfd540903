#pragma once
// Find in files over the editor screen: while the controller says the panel
// is visible, a layer covers its host with a dimmed backdrop (a click on it
// hides the panel) and shows the panel centred, 106 px below the top, at most
// 72 % of the window's height tall. The panel is created when the layer
// shows and destroyed when it hides; the controller keeps query and results.

#include <QPointer>
#include <QWidget>

class ControllerFindInFiles;
class ControllerIdeSession;
class ControllerIdeSettings;
class FindInFilesPanelWidget;
class OrvaneEscapeScope;

class FindInFilesOverlayLayer : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelTop = 106;

    // Covers `host` and follows its size.
    // The panel it shows searches `session`'s folder in `settings`' editor theme.
    FindInFilesOverlayLayer(ControllerFindInFiles& controller, ControllerIdeSession& session,
                            const ControllerIdeSettings& settings, QWidget* host);

    // Null while hidden.
    FindInFilesPanelWidget* panel() const;
    // The panel's frame for a host of this size.
    static QRect panelFrame(QSize host, int windowHeight, int panelHeight);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void sync();
    void place();

    ControllerFindInFiles& m_controller;
    ControllerIdeSession& m_session;
    const ControllerIdeSettings& m_settings;
    // Held as widgets so the header needs neither type.
    QPointer<QWidget> m_scope;
    QPointer<QWidget> m_panel;
};
