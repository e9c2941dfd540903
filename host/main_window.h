#pragma once
// The host's single main window. Setting it up registers the platform plugins
// and the process plugin, then starts the library inside the window.

#include <QMainWindow>

#include <memory>

namespace orvane::process {
class OrvaneSafeProcessPlugin;
}

namespace host {

class MainWindow final : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Title, platform plugins, process plugin, then the library (which finds
    // every plugin registered when it starts).
    void setUp();

    orvane::process::OrvaneSafeProcessPlugin& processPlugin() const { return *m_processPlugin; }

private:
    std::shared_ptr<orvane::process::OrvaneSafeProcessPlugin> m_processPlugin;
};

} // namespace host
