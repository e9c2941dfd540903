#pragma once
// The create screen's logic: the wizard's state, the create flow (preview
// runtimes, the project document, provisioning, then the Firebase step or
// the first saved version and the editor), the resume flow of a project left
// unfinished, cancelling with its one clean-up, the Firebase step's exits,
// opening the editor, importing a folder and picking the icon.
//
// Every change of state first checks that the screen is still shown; after it
// is gone, running flows finish their calls but change nothing and show
// nothing.

#include "model/project/create_project_provision_options.h"
#include "model/project/create_project_resume_args.h"
#include "model/project/project_model.h"
#include "model/project/project_type.h"
#include "infra/async_action_guard/async_action_guard.h"
#include "services/project/create_project_flow_helper.h"
#include "services/runtime/orvane_runtime_bootstrap_state.h"
#include "services/runtime/runtime_failure_advice.h"
#include "view/create_project_view/create_project_view_neighbours.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

enum class CreateProjectStep { basics, provisioning, firebase };
enum class CreateProjectPhase { runtime, project, opening, cancelling };

class CreateProjectViewState : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds snackBarTime{4000};

    // Everything the screen needs of the application
    // (create_project_view_neighbours.h).
    struct Neighbours {
        std::shared_ptr<CreateProjectRuntimes> runtimes;
        std::shared_ptr<CreateProjectProjects> projects;
        std::shared_ptr<CreateProjectCloudSync> cloudSync;
        std::shared_ptr<CreateProjectSourceControl> sourceControl;
        std::shared_ptr<CreateProjectEditor> editor;
        std::shared_ptr<CreateProjectFirebase> firebase;
        std::shared_ptr<CreateProjectAccount> account;
        std::shared_ptr<CreateProjectScreen> screen;
    };
    static Neighbours applicationNeighbours(QObject* screen);

    explicit CreateProjectViewState(Neighbours neighbours, std::optional<CreateProjectResumeArgs> resume = std::nullopt,
                                    QObject* parent = nullptr);
    ~CreateProjectViewState() override;

    // Inputs the screen sets.
    void setName(const QString& name);
    void setDescription(const QString& text) { m_description = text; }
    void setBundleId(const QString& text) { m_bundleId = text; }
    void setWebsiteUrl(const QString& text) { m_websiteUrl = text; }
    void setSelectedTypeId(const QString& typeId);
    void setShowAdvanced(bool show);
    void setIconPath(std::optional<QString> path);
    // The screen is gone: flows change nothing any more.
    void dispose();
    bool isShown() const { return !m_disposed; }

    // State.
    const QString& name() const { return m_name; }
    const QString& description() const { return m_description; }
    const QString& bundleId() const { return m_bundleId; }
    const QString& websiteUrl() const { return m_websiteUrl; }
    const QString& selectedTypeId() const { return m_selectedTypeId; }
    bool showAdvanced() const { return m_showAdvanced; }
    const std::optional<QString>& iconPath() const { return m_iconPath; }
    CreateProjectStep step() const { return m_step; }
    CreateProjectPhase phase() const { return m_phase; }
    const std::optional<ProjectModel>& pendingProject() const { return m_pendingProject; }
    const std::optional<ProjectModel>& createdProject() const { return m_createdProject; }
    const std::optional<QString>& diskPath() const { return m_diskPath; }
    const std::optional<QString>& statusDetail() const { return m_statusDetail; }
    double progress() const { return m_progress; }
    const std::optional<OrvaneRuntimeBootstrapState>& runtimeState() const { return m_runtimeState; }
    // Set when the runtime check failed (not cancelled): the setup step stays,
    // with the runtimes' table, what is missing and what to do, and Retry.
    const std::optional<RuntimeFailureAdvice>& runtimeFailure() const { return m_runtimeFailure; }
    bool cancelling() const { return m_cancelling; }
    bool cancelCleanupDone() const { return m_cancelCleanupDone; }
    bool isResume() const { return m_resume.has_value(); }
    bool isBusy() const { return m_actionGuard.isBusy(); }
    std::shared_ptr<FirebaseSetupDialogNeighbours> firebaseSetupDialog() const
    {
        return m_n.firebase ? m_n.firebase->setupDialog() : nullptr;
    }
    bool canImportExisting() const { return m_n.account && m_n.account->canLoadExistingProject(); }

    // Derived values.
    const ProjectType& selectedType() const { return ProjectType::fromId(m_selectedTypeId); }
    // A type can be chosen when it is not announced as coming and this
    // computer can create it now; the others show as not yet available.
    bool isTypeAvailable(const QString& typeId) const;
    // The wizard's types in order, those that cannot be chosen marked as
    // coming soon.
    QList<ProjectType> wizardTypes() const;
    QStringList stepLabels() const;
    bool canContinueBasics() const;
    CreateProjectProvisionOptions provisionOptions() const;
    int railIndex() const;
    // "Continue" beside the stop button: setup complete for a Firebase type.
    bool showsContinueToFirebase() const;

    // Operations.
    QCoro::Task<void> startCreateFlow();
    QCoro::Task<void> resumeSetupFlow();
    // The runtime check again, after it failed: the flow the screen was in.
    QCoro::Task<void> retryAfterRuntimeFailure();
    void cancelProvisioning();
    void cancelOpeningEditor();
    void continueToFirebase();
    QCoro::Task<void> stopFirebaseAndGoBack();
    QCoro::Task<void> finishSetupFirst();
    QCoro::Task<void> onFirebasePanelDone();
    QCoro::Task<void> pushInitToCloud();
    QCoro::Task<void> openEditor();
    QCoro::Task<void> importExisting();
    QCoro::Task<void> pickIcon();
    // Schedules the resume flow after the first frame (once).
    void attach();

Q_SIGNALS:
    void changed();
    void cleanupFinished();

private:
    void leave();
    // The "Setup" step's first state: runtime phase unless done this run.
    void enterSetup(const QString& typeId, const QString& projectText);
    CreateProjectFlowHelper::Progress provisionProgress();
    void enterProjectPhase(const QString& text);
    // The screen is gone, or a cancel runs or has cleaned up.
    bool flowStopping() const;
    void resetAndAdvance(double value);
    void setProgress(double value);
    void notify();
    void snack(const QString& text);
    QCoro::Task<void> handleProvisioningCancelled(std::optional<ProjectModel> project);
    QCoro::Task<void> ensureCancelCleanup(std::optional<ProjectModel> project);
    QCoro::Task<void> runCancelCleanup(std::optional<ProjectModel> project);
    QCoro::Task<void> createFlowBody();
    QCoro::Task<void> resumeFlowBody(ProjectModel project);
    QCoro::Task<bool> runtimeCheck(QString typeId);
    // After a check that answered not ready: when one of the runtimes failed,
    // the failure is kept for the screen and true is returned.
    bool keepRuntimeFailure();
    // Shared end of both flows once provisioning gave a root.
    QCoro::Task<void> afterProvisioned(ProjectModel project, QString root);

    Neighbours m_n;
    std::optional<CreateProjectResumeArgs> m_resume;
    bool m_disposed = false;

    QString m_name, m_description, m_bundleId, m_websiteUrl;
    AsyncActionGuard m_actionGuard;
    bool m_showAdvanced = false;
    CreateProjectStep m_step = CreateProjectStep::basics;
    CreateProjectPhase m_phase = CreateProjectPhase::runtime;
    QString m_selectedTypeId = QStringLiteral("flutter_app");
    std::optional<QString> m_iconPath;
    std::optional<ProjectModel> m_pendingProject;
    std::optional<ProjectModel> m_createdProject;
    std::optional<QString> m_diskPath;
    std::optional<QString> m_statusDetail;
    double m_progress = 0;
    std::optional<OrvaneRuntimeBootstrapState> m_runtimeState;
    std::optional<RuntimeFailureAdvice> m_runtimeFailure;
    std::shared_ptr<CreateProjectFlowCancelToken> m_cancelToken;
    bool m_cancelling = false;
    bool m_cancelCleanupDone = false;
    bool m_cleanupRunning = false;
    bool m_resumeStarted = false;
};
