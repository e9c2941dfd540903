// Back destinations: the label table and the labels a toolbar reads from the
// navigator's mirror.

#include "infra/navigation/back_destination_source.h"
#include "infra/navigation/orvane_back_destination_helper.h"

#include <gtest/gtest.h>

namespace {

using OrvaneBackDestinationHelper::labelForRoute;

TEST(OrvaneBackDestinationHelper, LabelForRoute)
{
    struct Case {
        std::optional<QString> project;
        std::optional<QString> route;
        QString label;
    };
    const std::vector<Case> cases = {
        {"Shop", "/DashboardView", "Projects"},
        {"  Aurora Shop \n", "/ProjectEditorView", "Aurora Shop"},
        {std::nullopt, "/ProjectEditorView", "Editor"},
        {"   ", "/ProjectEditorView", "Editor"},
        {"Shop", "/BillingView", "Billings"},
        {{}, "/SalesView", "Sales"},
        {{}, "/FeedbackView", "Feedback"},
        {{}, "/MarketplaceView", "Marketplace"},
        {{}, "/SupportView", "Support"},
        {{}, "/UserAdminView", "Users"},
        {{}, "/PublishView", "Publish"},
        {{}, "/CreateProjectView", "New project"},
        {{}, "/CompleteProfileView", "Profile"},
        {"Shop", "/SalesTeamView", "Projects"},
        {{}, "/AccountingView", "Projects"},
        {{}, "/billingview", "Projects"},
        {{}, "", "Projects"},
        {"Shop", std::nullopt, "Projects"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route.value_or("<none>").toStdString());
        EXPECT_EQ(labelForRoute(c.project, c.route), c.label);
    }
    EXPECT_EQ(OrvaneBackDestinationHelper::tooltipFor("Aurora Shop"), "Back to Aurora Shop");
}

class Mirror final : public BackDestinationSource {
public:
    QStringList routeStack() const override { return stack; }
    std::optional<QString> selectedProjectName() const override { return project; }
    QStringList stack;
    std::optional<QString> project;
};

TEST(BackDestinationSource, NamesTheRouteBelowTheTop)
{
    Mirror mirror;
    struct Case {
        QStringList stack;
        std::optional<QString> project;
        QString tooltip;
    };
    const std::vector<Case> cases = {
        // The only mirrored route (after a replacement): back to the projects.
        {{"/BillingView"}, "Shop", "Back to Projects"},
        {{}, std::nullopt, "Back to Projects"},
        // After opening the editor the mirror is dashboard, editor: the editor's own toolbar reads Projects,
        {{"/DashboardView", "/ProjectEditorView"}, "Shop", "Back to Projects"},
        // and a screen pushed on top of it reads the project's name, or Editor without one.
        {{"/DashboardView", "/ProjectEditorView", "/SupportView"}, " Shop ", "Back to Shop"},
        {{"/DashboardView", "/ProjectEditorView", "/SupportView"}, std::nullopt, "Back to Editor"},
        {{"/DashboardView", "/BillingView", "/BillingSubscriptionsView"}, std::nullopt, "Back to Billings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stack.join(' ').toStdString());
        mirror.stack = c.stack;
        mirror.project = c.project;
        EXPECT_EQ(mirror.tooltip(), c.tooltip);
        EXPECT_EQ("Back to " + mirror.label(), c.tooltip);
    }
}

} // namespace
