/*
 * Runs the skill settings panel in a real window and checks which changes ask for confirmation
 * before they reach the actions object. The panel's calls go to a recorder that writes them as
 * short strings, so a test compares one list to see what was done and in what order. Questions
 * appear as modal routes in the same window, and the tests read their title and press their
 * buttons. Because the panel's operations are coroutines, events must be drained between starting
 * one, answering it and checking the result.
 */
#include "widgets/project_editor_view/ai_assistant/composer/ai_skill_settings_panel.h"

#include "infra/crash/guarded_scope.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/common/option_chip/orvane_boolean_chip_row.h"
#include "widgets/common/option_chip/orvane_option_chip.h"

#include "support/fake_clock.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Builds a skill whose fields all derive from the folder: "brand" gets the name "BRAND" and the
// description "About brand". The folder name is what later appears in the recorded calls, and the
// flag decides whether enabling it asks first.
AiCustomSkill skill(const QString& folder, bool structure)
{
    AiCustomSkill made;
    made.folderName = folder;
    made.name = folder.toUpper();
    made.description = QStringLiteral("About ") + folder;
    made.content = QStringLiteral("x");
    made.isStructureSkill = structure;
    return made;
}

// Holds the window, the panel and the list of recorded calls together. The recorder keeps a
// reference to that list, so a test may clear it between steps but must not replace the object
// behind it.
struct PanelWindow {
    // Notes each action the panel asks for.
    class RecordingActions final : public AiSkillSettingsActions {
    public:
        explicit RecordingActions(QStringList& calls) : m_calls(calls) {}
        // The flag is written as a number, so switching off is recorded as "standards:0" and
        // switching on as "standards:1".
        void setStandards(bool on) override { m_calls << QStringLiteral("standards:%1").arg(on); }
        void setCustomSkill(const QString& folder, bool on) override
        {
            m_calls << QStringLiteral("skill:%1:%2").arg(folder).arg(on);
        }
        QCoro::Task<void> importSkill(QString path) override
        {
            // Only the file name is noted, so expectations do not depend on the temporary folder's
            // path.
            m_calls << "import:" + QFileInfo(path).fileName();
            co_return;
        }
        void removeSkill(const QString& folder) override { m_calls << "remove:" + folder; }

    private:
        QStringList& m_calls;
    };

    QWidget window;
    QStringList calls;
    AiSkillSettingsPanel* panel = nullptr;

    explicit PanelWindow(AiSkillSettingsInputs inputs)
    {
        window.resize(600, 700);
        auto* column = new QVBoxLayout(&window);
        panel = new AiSkillSettingsPanel(inputs, std::make_shared<RecordingActions>(calls));
        column->addWidget(panel);
        window.show();
        QApplication::setActiveWindow(&window);
        // EXPECT is used because gtest's ASSERT macros return from the function and cannot stand
        // in a constructor. A window that never becomes active is therefore reported, but the test
        // goes on.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    OrvaneModalRoute* route() const
    {
        // A closed route may still be a child of the window for a while, so only an open one
        // counts.
        for (OrvaneModalRoute* route : window.findChildren<OrvaneModalRoute*>())
            if (route->isOpen())
                return route;
        return nullptr;
    }
    // Answers the open confirmation; false when none is open.
    bool answer(bool confirm)
    {
        // The operation that asks may not have reached its question yet, so pending events are run
        // before the route is looked up.
        drainEvents();
        OrvaneModalRoute* open = route();
        if (!open)
            return false;
        auto* button = open->findChild<QPushButton*>(confirm ? "orvane.dialogConfirm" : "orvane.dialogCancel");
        if (!button)
            return false;
        // The click only resumes the waiting operation. Draining afterwards lets it finish, so the
        // caller can check the calls right after this returns.
        button->click();
        drainEvents();
        return true;
    }
    QString title() const
    {
        OrvaneModalRoute* open = route();
        if (!open)
            return {};
        // The title is recognised by its closing question mark, so a dialog without such a label
        // gives an empty string, just like no dialog.
        for (QLabel* label : open->findChildren<QLabel*>())
            if (label->text().endsWith('?'))
                return label->text();
        return {};
    }
};

} // namespace

TEST(AiSkillSettingsPanel, StructureChangesAskFirstAndOthersDoNot)
{
    AiSkillSettingsInputs inputs;
    inputs.skills = {skill("brand", false), skill("layout", true)};
    inputs.enabledIds = {QStringLiteral("brand")};
    inputs.projectTypeId = QStringLiteral("web_scroll");
    PanelWindow w(inputs);
    EXPECT_TRUE(w.panel->texts().contains("Cinematic Web standards apply automatically."));

    GuardedScope::start(w.panel->setStandards(true));
    // "brand" is not a structure skill, so switching it goes straight to the actions.
    GuardedScope::start(w.panel->setCustomSkill("brand", false));
    drainEvents();
    EXPECT_EQ(w.route(), nullptr) << "no question for these";
    EXPECT_EQ(w.calls, QStringList({"skill:brand:0"})) << "standards are already on";

    struct Case {
        // Held as a function so that the operation starts only when its case runs. Started while
        // the list is built, the questions would all be open at once.
        std::function<void()> start;
        const char* title;
        bool confirm;
        QStringList calls;
    };
    // The first two cases ask the same question, once cancelled with nothing recorded and once
    // confirmed. The last removes "brand", which shows that removal asks even for a skill without
    // structure.
    const QList<Case> cases{
        {[&] { GuardedScope::start(w.panel->setStandards(false)); }, "Disable Orvane standards?", false, {}},
        {[&] { GuardedScope::start(w.panel->setStandards(false)); }, "Disable Orvane standards?", true,
         {"standards:0"}},
        {[&] { GuardedScope::start(w.panel->setCustomSkill("layout", true)); }, "Enable structure guidance?", true,
         {"skill:layout:1"}},
        {[&] { GuardedScope::start(w.panel->removeSkill("brand")); }, "Remove custom guidance?", true,
         {"remove:brand"}},
    };
    for (const Case& c : cases) {
        w.calls.clear();
        c.start();
        drainEvents();
        EXPECT_EQ(w.title(), c.title);
        ASSERT_TRUE(w.answer(c.confirm)) << c.title;
        EXPECT_EQ(w.calls, c.calls) << c.title;
    }
}

TEST(AiSkillSettingsPanel, UploadsAskForStructureAndDropsTakeTheFirstFolderOrMarkdownFile)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + "/folder");
    // The upper-case extension is deliberate: it must still count as a Markdown file.
    QFile design(dir.path() + "/style.MD");
    ASSERT_TRUE(design.open(QIODevice::WriteOnly));
    design.write("Soft shadows.");
    design.close();
    QFile structure(dir.path() + "/arch.md");
    ASSERT_TRUE(structure.open(QIODevice::WriteOnly));
    // Text about replacing the folder layout stands for structure guidance, in contrast to the
    // plain style note above, which imports without a question.
    structure.write("Replace Orvane folder layout with feature folders.");
    structure.close();

    // The order of the drop decides: the picture is skipped, then style.MD wins over the folder
    // that follows it.
    EXPECT_EQ(AiSkillUploadZone::firstDroppable({QUrl::fromLocalFile(dir.path() + "/a.png"),
                                                 QUrl::fromLocalFile(dir.path() + "/style.MD"),
                                                 QUrl::fromLocalFile(dir.path() + "/folder")}),
              dir.path() + "/style.MD");
    EXPECT_EQ(AiSkillUploadZone::firstDroppable({QUrl::fromLocalFile(dir.path() + "/a.png")}), std::nullopt);

    PanelWindow w(AiSkillSettingsInputs{});
    ASSERT_NE(w.panel->uploadZone(), nullptr);
    w.panel->uploadZone()->dropUrls({QUrl::fromLocalFile(dir.path() + "/style.MD")});
    drainEvents();
    EXPECT_EQ(w.route(), nullptr) << "design guidance imports without asking";
    EXPECT_EQ(w.calls, QStringList({"import:style.MD"}));

    w.calls.clear();
    int askingEnded = 0;
    // Connected before the drop so the signal cannot be missed. Cancelling must end the asking
    // too, exactly once.
    QObject::connect(w.panel, &AiSkillSettingsPanel::askingEnded, [&] { ++askingEnded; });
    w.panel->uploadZone()->dropUrls({QUrl::fromLocalFile(dir.path() + "/arch.md")});
    drainEvents();
    EXPECT_EQ(w.title(), "Upload structure guidance?");
    EXPECT_TRUE(w.panel->isAsking()) << "its opener must not build the panel again while it asks";
    ASSERT_TRUE(w.answer(false));
    EXPECT_TRUE(w.calls.isEmpty());
    EXPECT_FALSE(w.panel->isAsking());
    EXPECT_EQ(askingEnded, 1);
}

TEST(AiSkillSettingsPanel, ViewOnlyUsersGetNoEditingControls)
{
    AiSkillSettingsInputs inputs;
    inputs.mayEdit = false;
    inputs.builtInOn = false;
    PanelWindow w(inputs);
    EXPECT_EQ(w.panel->uploadZone(), nullptr);
    const QStringList texts = w.panel->texts();
    EXPECT_TRUE(texts.contains("No custom guidance in this project."));
    EXPECT_TRUE(texts.contains("Built-in Orvane standards are off for this project."));
    EXPECT_TRUE(texts.contains(QString::fromUtf8("Only general assistant behavior \u2014 no project standards.")));
    // The standards switch stays in view for these users but cannot be operated, unlike the upload
    // zone, which is not built.
    EXPECT_FALSE(w.panel->findChild<OrvaneBooleanChipRow*>("standards_switch")->onChip()->isEnabled());
}
