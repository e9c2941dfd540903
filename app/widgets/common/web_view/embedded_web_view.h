#pragma once
// An embedded web view for pages the program builds itself (the chat's
// diagram page): the page is loaded from a text, scripts run in it, and it
// talks back on named channels (`window.<name>.postMessage(text)`).
//
// The page is shut in: it loads nothing from the network or the disk, every
// navigation after its own load is refused and it opens no windows. The
// implementation (the browser engine) lives in an on-demand library,
// liborvane_web_view.so, loaded with the first view; without it there is no
// embedded web view (isAvailable() is false).

#include <QObject>
#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <stdexcept>

class QWidget;

class EmbeddedWebViewController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~EmbeddedWebViewController() override = default;

    // The widget that shows the page; the controller owns it until a layout
    // takes it.
    virtual QWidget* view() = 0;
    // A channel the page may post to; added before the page is loaded.
    virtual void addJavaScriptChannel(const QString& name) = 0;
    // Loads `html` as the page, without a base address. pageFinished follows.
    virtual void loadHtmlString(const QString& html) = 0;
    // Runs `script` in the page; `done` gets its value (invalid on failure,
    // with `error` set).
    virtual void runJavaScript(const QString& script,
                               std::function<void(const QVariant& value, const QString& error)> done) = 0;

    // runJavaScript as a task; fails with std::runtime_error on a failure.
    QCoro::Task<QVariant> evaluate(QString script);

Q_SIGNALS:
    void pageFinished(bool ok);
    void channelMessage(const QString& channel, const QString& message);
};

// What the on-demand library's entry answers.
struct EmbeddedWebViewLibraryCalls {
    // A new controller whose view has `parent`; throws on failure.
    EmbeddedWebViewController* (*create)(QWidget* parent);
};
inline constexpr const char* embeddedWebViewLibraryName = "orvane_web_view";
inline constexpr const char* embeddedWebViewLibraryEntry = "orvane_web_view_calls";

namespace EmbeddedWebView {
using Factory = std::function<std::unique_ptr<EmbeddedWebViewController>(QWidget* parent)>;

// An implementation is registered (the library's, unless a test put its own).
bool isAvailable();
// A new controller; throws std::runtime_error when none can be made.
std::unique_ptr<EmbeddedWebViewController> create(QWidget* parent);

// Test support: another implementation (none when empty); reset puts the
// library's back.
void setFactoryForTesting(Factory factory);
void resetFactoryForTesting();
} // namespace EmbeddedWebView
