/*
 * Shows the roadmap controller's changelog as a scrolling list of cards and rebuilds that list
 * from scratch whenever the controller reports a change. Typing in the search field only sets the
 * controller's query; the narrowed list comes back through the same change signal. The first show
 * starts the changelog watch and destruction cancels it, so a view that was never shown touches
 * neither. The publish button follows the account's role, which is checked again on each account
 * change, on each show and on each click.
 */
#include "view/feedback_view/feedback_view.h"

#include "controller/account_controller/controller_account.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/app_controllers/app_release_provider.h"
#include "controller/app_release_controller/controller_app_release.h"
#include "controller/app_wiring/navigator_back_action.h"
#include "controller/app_wiring/navigator_back_destination_source.h"
#include "controller/navigator_controller/controller_navigator.h"
#include "controller/roadmap_controller/controller_roadmap.h"
#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/type_scale.h"
#include "widgets/app_release/publish_app_release_dialog_widget.h"
#include "widgets/common/text_input/orvane_search_text_field.h"
#include "widgets/sales_view/sales_ui.h"
#include "infra/locale/get_storage_helper.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// A feature leaves the switch and shares the final return, so a value outside the three kinds also
// reads "Feature" and the function always returns a text.
QString kindLabel(ChangelogEntryKind kind)
{
    switch (kind) {
    case ChangelogEntryKind::bug:
        return QStringLiteral("Fix");
    case ChangelogEntryKind::announcement:
        return QStringLiteral("Announcement");
    case ChangelogEntryKind::feature:
        break;
    }
    return QStringLiteral("Feature");
}

QWidget* entryCard(const ChangelogEntryModel& entry, QWidget* parent)
{
    auto* frame = new QFrame(parent);
    // The style sheet selects by this name, so the border and background stay on the card and are
    // not repeated on frames inside it.
    frame->setObjectName(QStringLiteral("changelogEntry"));
    frame->setStyleSheet(QStringLiteral("QFrame#changelogEntry { background: %1; border: 1px solid %2; border-radius: 10px; }"
                                        "QFrame#changelogEntry QLabel { background: transparent; border: none; }")
                             .arg(ThemeHelper::panel.css(), ThemeHelper::outline.css()));
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(4);
    // The line above the title joins only the facts that exist: a bug fix with version " 1.4 "
    // published on 5 March 2024 reads "Fix · v1.4 · Mar 5, 2024", and one with neither version nor
    // date reads just "Fix".
    QStringList facts{kindLabel(entry.kind)};
    if (entry.version && !entry.version->trimmed().isEmpty())
        facts << QStringLiteral("v") + entry.version->trimmed();
    // The day is the viewer's local one, so 23:30 UTC on 5 March shows as Mar 6 at UTC+2. The
    // English locale keeps the month names in the language of the other texts.
    if (entry.publishedAt)
        facts << QLocale(QLocale::English).toString(entry.publishedAt->toLocalTime().date(), QStringLiteral("MMM d, yyyy"));
    column->addWidget(kitLabel(facts.join(QStringLiteral(" \u00b7 ")), TypeScale::small, QFont::Medium,
                               ThemeHelper::textMuted, frame, subviewLineLook));
    column->addWidget(kitLabel(entry.title.isEmpty() ? QStringLiteral("Untitled") : entry.title, TypeScale::body,
                           QFont::DemiBold, ThemeHelper::text, frame, subviewLineLook));
    if (!entry.body.trimmed().isEmpty()) {
        auto* body = new QLabel(entry.body.trimmed(), frame);
        body->setTextFormat(Qt::MarkdownText);
        body->setWordWrap(true);
        // A click on a link in the Markdown text does not open a browser.
        body->setOpenExternalLinks(false);
        // The card's style sheet sets no text colour, so the label takes it from its palette.
        QPalette palette = body->palette();
        palette.setColor(QPalette::WindowText, ThemeHelper::textSecondary.toQColor());
        body->setPalette(palette);
        column->addWidget(body);
    }
    return frame;
}

QWidget* searchField(ControllerRoadmap& controller)
{
    OrvaneSearchTextField::Options options;
    options.hintText = QString::fromUtf8("Search the changelog\u2026");
    options.width = 240;
    // The callback lives as long as the field, so it holds a guarded pointer and does nothing once
    // the controller is gone.
    QPointer<ControllerRoadmap> target(&controller);
    options.onChanged = [target](const QString& text) {
        if (target)
            target->setSearchQuery(text);
    };
    auto* field = new OrvaneSearchTextField(options);
    // The query is kept by the controller, so a reopened screen shows the text its list is already
    // narrowed by.
    field->setText(controller.searchQuery());
    return field;
}

// "Publish release", 8 px before the search field; hidden until the role is known.
QWidget* publishReleaseButton()
{
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("feedbackPublishReleaseHolder"));
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 8, 0);
    QPushButton* button = SalesUi::outlinedButton(QStringLiteral("Publish release"), QStringLiteral("cloud_upload"), holder);
    button->setObjectName(QStringLiteral("feedbackPublishRelease"));
    row->addWidget(button);
    // The holder is hidden and not just the button, so its 8 px margin goes too and leaves no gap
    // before the search field.
    holder->hide();
    return holder;
}

class ApplicationReleaseAccess final : public FeedbackReleaseAccess {
public:
    bool canPublish() override { return appContainer().read(appReleaseController).canPublish(); }
    void openPublishDialog(QWidget* context) override
    {
        GuardedScope::start(showPublishAppReleaseDialog(context, appContainer().read(appReleaseController), appContainer().read(localKeyValueStore)));
    }
};

} // namespace

// The back action is made before the view, because the constructor needs its callback, and bound
// to the view once that exists. The account connection has the view as receiver and so ends with
// it.
FeedbackView* FeedbackView::create()
{
    const NavigatorBackAction back;
    auto* view = new FeedbackView(appContainer().read(feedbackController), NavigatorBackDestinationSource::application(),
                                  back.callback(), std::make_shared<ApplicationReleaseAccess>());
    back.bind(view);
    connect(&appContainer().read(controllerAccount), &ControllerAccount::changed, view,
            [view] { view->refreshPublishAccess(); });
    return view;
}

// The top bar's widgets are built in the base class's initialiser, before any member of this class
// exists. That is why the button is looked up by its object name afterwards; renaming it in
// publishReleaseButton alone would leave m_publish null and the button without a click handler.
FeedbackView::FeedbackView(ControllerRoadmap& controller, BackDestinationSource& backSource,
                           std::function<void()> onBack, std::shared_ptr<FeedbackReleaseAccess> release,
                           QWidget* parent)
    : SubviewNoticePage(QStringLiteral("feedbackView"), QStringLiteral("Roadmap & changelog"),
                        QStringLiteral("What each release brought."), backSource, std::move(onBack), parent,
                        {publishReleaseButton(), searchField(controller)}),
      m_controller(&controller), m_release(std::move(release))
{
    m_publish = findChild<QPushButton*>(QStringLiteral("feedbackPublishRelease"));
    if (m_publish)
        connect(m_publish, &QPushButton::clicked, this, [this] {
            // Asked again at the click, since the role may have changed after the button was last
            // shown or hidden.
            if (m_release && m_release->canPublish())
                m_release->openPublishDialog(this);
        });
    connect(&controller, &ControllerRoadmap::changed, this, [this] { rebuild(); });
    refreshPublishAccess();
    // Fills the page at once from what the controller already holds, without waiting for its next
    // change.
    rebuild();
}

void FeedbackView::refreshPublishAccess()
{
    // The parent is the holder made by publishReleaseButton, which is what starts out hidden.
    // Without release access it stays hidden.
    if (m_publish)
        m_publish->parentWidget()->setVisible(m_release && m_release->canPublish());
}

FeedbackView::~FeedbackView()
{
    // Only a view that started the watch cancels it.
    if (!m_started)
        return;
    // Queued behind the disposal: the controller outlives the screen.
    QPointer<ControllerRoadmap> controller = m_controller;
    // Posted without a context object, as this view is being destroyed; the lambda therefore
    // captures its own guarded pointer and nothing of the view.
    GuardedScope::post(nullptr, [controller] {
        if (controller)
            controller->cancelChangelog();
    });
}

void FeedbackView::showEvent(QShowEvent* event)
{
    SubviewNoticePage::showEvent(event);
    refreshPublishAccess();
    if (m_started || !m_controller)
        return;
    // A widget can be shown many times, for instance after being hidden; the flag keeps it to one
    // watch per view and tells the destructor there is something to cancel.
    m_started = true;
    m_controller->watchChangelog();
}

// Makes a new scroll area each time, so the list is back at its top after every change. The search
// field sits in the top bar, outside this content, and is not rebuilt while the user types.
void FeedbackView::rebuild()
{
    if (!m_controller)
        return;
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("changelogPage"));
    page->setStyleSheet(QStringLiteral("QWidget#changelogPage { background: transparent; }"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(10);
    const ControllerRoadmap& controller = *m_controller;
    // Checked before the empty list, or a changelog still on its way would read "No releases yet."
    if (!controller.changelogLoaded()) {
        m_listState = QStringLiteral("loading");
        column->addWidget(kitLabel(QStringLiteral("Loading\u2026"), TypeScale::body, QFont::Normal,
                                   ThemeHelper::textMuted, page, subviewLineLook));
    } else if (controller.filteredChangelog().isEmpty()) {
        // An empty list has two causes: a blank query means there are no entries at all, any other
        // text means the search left none.
        m_listState = QStringLiteral("empty");
        column->addWidget(kitLabel(controller.searchQuery().trimmed().isEmpty() ? QStringLiteral("No releases yet.")
                                                                            : QStringLiteral("No entry matches the search."),
                               TypeScale::body, QFont::Normal, ThemeHelper::textMuted, page, subviewLineLook));
    } else {
        m_listState = QStringLiteral("content");
        for (const ChangelogEntryModel& entry : controller.filteredChangelog())
            column->addWidget(entryCard(entry, page));
    }
    // Takes up the spare height, so a few cards stay at the top at their own size.
    column->addStretch(1);
    scroll->setWidget(page);
    setContent(scroll);
}
