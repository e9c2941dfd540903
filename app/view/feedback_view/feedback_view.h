#pragma once
// The feedback and roadmap screen ("/FeedbackView"): the product changelog,
// newest first, each entry with its kind, version, date and text, narrowed by
// the search field of the top bar. It watches the roadmap controller's
// changelog while it is on screen.

#include "widgets/common/placeholder/subview_notice_page.h"

#include <QPointer>

class ControllerRoadmap;

class FeedbackView : public SubviewNoticePage {
    Q_OBJECT
public:
    static FeedbackView* create();

    FeedbackView(ControllerRoadmap& controller, BackDestinationSource& backSource, std::function<void()> onBack,
                 QWidget* parent = nullptr);
    ~FeedbackView() override;

    // The list shown now: "loading", "empty" or "content".
    QString listState() const { return m_listState; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();

    QPointer<ControllerRoadmap> m_controller;
    bool m_started = false;
    QString m_listState;
};
