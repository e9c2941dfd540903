#pragma once
// The support desk ("/SupportView"): the tickets the access mode shows (a
// client's own, or every ticket for staff), newest change first, each with its
// subject, status and an unread mark. An optional project id, given with the
// route, narrows the list to that project once the first frame is up; the
// heading names the project. Opening
// new tickets needs the cloud backend; the screen says so.

#include "widgets/common/placeholder/subview_notice_page.h"

#include <QPointer>

#include <optional>

class ControllerSupport;

class SupportView : public SubviewNoticePage {
    Q_OBJECT
public:
    // `arguments`: the project id to select, as text, or nothing.
    static SupportView* create(const QVariant& arguments);

    SupportView(ControllerSupport& controller, QString uid, std::optional<QString> projectId,
                BackDestinationSource& backSource, std::function<void()> onBack, QWidget* parent = nullptr);
    ~SupportView() override;

    static QString newTicketsUnavailableText();
    // The name of the project given with the route, which the heading shows.
    void setProjectName(std::optional<QString> name);
    // The list shown now: "loading", "empty" or "content".
    QString listState() const { return m_listState; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();

    QPointer<ControllerSupport> m_controller;
    QString m_uid;
    std::optional<QString> m_projectId;
    std::optional<QString> m_projectName;
    bool m_started = false;
    QString m_listState;
};
