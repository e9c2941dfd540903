#pragma once
// An embedded web view that runs nothing: it records the channels, the page
// and the scripts it is handed, answers scripts with what the test says, and
// lets the test finish the page's load and post on its channels. Install
// with FakeEmbeddedWebViews (restores the real one when it goes).

#include "widgets/common/web_view/embedded_web_view.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

class FakeEmbeddedWebView final : public EmbeddedWebViewController {
public:
    explicit FakeEmbeddedWebView(QWidget* parent) : m_view(new QWidget(parent)) {}
    ~FakeEmbeddedWebView() override { delete m_view; }

    QWidget* view() override { return m_view; }
    void addJavaScriptChannel(const QString& name) override { channels.append(name); }
    void loadHtmlString(const QString& html) override { loaded.append(html); }
    void runJavaScript(const QString& script, std::function<void(const QVariant&, const QString&)> done) override
    {
        scripts.append(script);
        if (answer)
            done(answer(script), QString());
        else
            done(QVariant(), QString());
    }

    void finishLoad(bool ok = true) { Q_EMIT pageFinished(ok); }
    void post(const QString& channel, const QString& message) { Q_EMIT channelMessage(channel, message); }
    int scriptCount(const QString& script) const { return int(scripts.count(script)); }

    QStringList channels;
    QStringList loaded;
    QStringList scripts;
    std::function<QVariant(const QString&)> answer;

private:
    QPointer<QWidget> m_view;
};

class FakeEmbeddedWebViews {
public:
    // `available` false: no embedded web view is registered at all.
    explicit FakeEmbeddedWebViews(bool available = true)
    {
        if (!available) {
            EmbeddedWebView::setFactoryForTesting({});
            return;
        }
        EmbeddedWebView::setFactoryForTesting([this](QWidget* parent) {
            auto view = std::make_unique<FakeEmbeddedWebView>(parent);
            made.append(view.get());
            return view;
        });
    }
    ~FakeEmbeddedWebViews() { EmbeddedWebView::resetFactoryForTesting(); }
    FakeEmbeddedWebViews(const FakeEmbeddedWebViews&) = delete;
    FakeEmbeddedWebViews& operator=(const FakeEmbeddedWebViews&) = delete;

    FakeEmbeddedWebView* last() const { return made.isEmpty() ? nullptr : made.last().data(); }

    QList<QPointer<FakeEmbeddedWebView>> made;
};
