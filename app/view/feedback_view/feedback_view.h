#pragma once
// The feedback and roadmap screen ("/FeedbackView"): the product changelog,
// newest first, each entry with its kind, version, date and text, narrowed by
// the search field of the top bar. It watches the roadmap controller's
// changelog while it is on screen. Staff (admin and superAdmin) also see
// "Publish release" beside the search field, which opens the release tool.

#include "widgets/common/placeholder/subview_notice_page.h"

#include <QPointer>

#include <memory>

class ControllerRoadmap;
class QPushButton;

// Who may publish a release, and the publish dialog.
class FeedbackReleaseAccess {
public:
    virtual ~FeedbackReleaseAccess() = default;
    virtual bool canPublish() = 0;
    virtual void openPublishDialog(QWidget* context) = 0;
};

class FeedbackView : public SubviewNoticePage {
    Q_OBJECT
public:
    static FeedbackView* create();

    FeedbackView(ControllerRoadmap& controller, BackDestinationSource& backSource, std::function<void()> onBack,
                 std::shared_ptr<FeedbackReleaseAccess> release = {}, QWidget* parent = nullptr);
    ~FeedbackView() override;

    // The list shown now: "loading", "empty" or "content".
    QString listState() const { return m_listState; }
    QPushButton* publishButton() const { return m_publish; }
    // Shows "Publish release" only to staff (the role can change while shown).
    void refreshPublishAccess();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();

    QPointer<ControllerRoadmap> m_controller;
    std::shared_ptr<FeedbackReleaseAccess> m_release;
    QPushButton* m_publish = nullptr;
    bool m_started = false;
    QString m_listState;
};
