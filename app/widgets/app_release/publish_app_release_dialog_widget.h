#pragma once
// The staff release tool's publish dialog: the release's version and
// changelog, the project folder, one row per platform (this desktop's
// installer and the Windows one) to build, choose from the library or save
// an installer, and the Publish button. Everything goes through the release
// controller; one build or publish runs at a time ("busy": publishing or a
// build under way), and while busy the fields, Browse, Generate, Choose, the
// download buttons and Publish are disabled. Closing the dialog does not stop
// what runs; its result is dropped.

#include "model/release/app_release_library_artifact_model.h"
#include "services/app_update/app_release_build_helper.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class ControllerAppRelease;
class GetStorageHelper;
class OrvanePillProgressBar;
class OrvaneTextField;
class QLabel;
class QPushButton;

// The choosers the dialog opens: the save chooser, the folder chooser and the
// library dialog. The application's are the native ones and the real library
// dialog; tests answer them.
class PublishAppReleaseChoosers {
public:
    virtual ~PublishAppReleaseChoosers() = default;
    virtual QCoro::Task<std::optional<QString>> saveInstaller(QString proposedName) = 0;
    virtual QCoro::Task<std::optional<QString>> pickFolder(QString prompt) = 0;
    virtual QCoro::Task<std::optional<AppReleaseLibraryArtifactModel>> chooseFromLibrary(
        QWidget* context, bool desktop, std::optional<QString> entryInUse) = 0;
    // A short notice (a snack bar in the application).
    virtual void notify(QWidget* context, const QString& message) = 0;
};
// The native choosers; the library lists `controller`'s releases.
std::shared_ptr<PublishAppReleaseChoosers> applicationReleaseChoosers(ControllerAppRelease& controller);

class PublishAppReleaseDialogWidget : public QWidget {
    Q_OBJECT
public:
    enum Platform { desktop = 0, windows = 1 };

    static inline const QString title = QStringLiteral("Publish app release");
    static inline const QString subtitle = QStringLiteral(
        "Generate builds and uploads to the cloud library. Download it, generate another build, or publish an update "
        "later.");
    static inline const QString publishedNotice = QStringLiteral("Release published. Users will auto-update.");

    PublishAppReleaseDialogWidget(ControllerAppRelease& controller, AppReleaseBuildHelper::Environment environment,
                                  std::shared_ptr<PublishAppReleaseChoosers> choosers, QWidget* parent = nullptr);

    // The one action of the dialog: "Publish release".
    QList<QWidget*> actions() const;
    // Closes the dialog (after a successful publish).
    void setOnClose(std::function<void()> onClose) { m_onClose = std::move(onClose); }
    // Where notices go once the dialog has closed.
    void setNoticeContext(QWidget* context) { m_noticeContext = context; }

    bool busy() const { return m_publishing || m_rows[desktop].generating || m_rows[windows].generating; }
    bool canPublish() const;
    bool hasInstaller(Platform platform) const;
    const std::optional<AppReleaseLibraryArtifactModel>& entry(Platform platform) const { return m_rows[platform].entry; }
    const std::optional<QString>& localPath(Platform platform) const { return m_rows[platform].path; }
    // The row's selection label: the entry's, "<file> (not in library)", or empty.
    QString selectionText(Platform platform) const;
    QString hintText(Platform platform) const;
    const std::optional<QString>& errorText() const { return m_error; }
    const std::optional<QString>& infoText() const { return m_info; }
    double progress() const { return m_progress; }
    const QString& progressDetail() const { return m_detail; }

    OrvaneTextField* versionField() const { return m_version; }
    OrvaneTextField* titleField() const { return m_title; }
    OrvaneTextField* notesField() const { return m_notes; }
    OrvaneTextField* folderField() const { return m_folder; }
    QPushButton* browseButton() const { return m_browse; }
    QPushButton* publishButton() const { return m_publish; }
    QPushButton* generateButton(Platform platform) const { return m_rows[platform].generate; }
    QPushButton* chooseButton(Platform platform) const { return m_rows[platform].choose; }
    QPushButton* downloadButton(Platform platform) const { return m_rows[platform].download; }

    // A library entry becomes the platform's installer, in place of a local build.
    void useLibraryEntry(Platform platform, AppReleaseLibraryArtifactModel entry);

    QCoro::Task<void> generate(Platform platform);
    QCoro::Task<void> choose(Platform platform);
    QCoro::Task<void> save(Platform platform);
    QCoro::Task<void> browse();
    QCoro::Task<void> publish();
    // The project folder field changed: its version replaces the version field's.
    void folderEdited();

private:
    // Shows a step's progress while the dialog is open.
    ReleaseProgressCallback progressReporter();
    struct Row {
        std::optional<AppReleaseLibraryArtifactModel> entry;
        std::optional<QString> path;
        bool generating = false;
        bool downloading = false;
        QLabel* hint = nullptr;
        QLabel* selection = nullptr;
        QPushButton* download = nullptr;
        QPushButton* generate = nullptr;
        QPushButton* choose = nullptr;
    };

    QWidget* buildRow(Platform platform, const QString& rowTitle);
    void readVersionFromFolder();
    void notify(const QString& message);
    void refresh();

    ControllerAppRelease* m_controller = nullptr;
    AppReleaseBuildHelper::Environment m_environment;
    std::shared_ptr<PublishAppReleaseChoosers> m_choosers;
    std::function<void()> m_onClose;
    QPointer<QWidget> m_noticeContext;

    std::array<Row, 2> m_rows;
    bool m_publishing = false;
    double m_progress = 0.0;
    QString m_detail;
    std::optional<QString> m_error;
    std::optional<QString> m_info;

    OrvaneTextField* m_version = nullptr;
    OrvaneTextField* m_title = nullptr;
    OrvaneTextField* m_notes = nullptr;
    OrvaneTextField* m_folder = nullptr;
    QPushButton* m_browse = nullptr;
    QPushButton* m_publish = nullptr;
    QWidget* m_progressBox = nullptr;
    OrvanePillProgressBar* m_progressBar = nullptr;
    QLabel* m_progressLabel = nullptr;
    QLabel* m_errorLabel = nullptr;
    QLabel* m_infoLabel = nullptr;
};

// Opens the publish dialog over `context`'s window; completes when it closes.
QCoro::Task<void> showPublishAppReleaseDialog(QWidget* context, ControllerAppRelease& controller,
                                              AppReleaseBuildHelper::Environment environment,
                                              std::shared_ptr<PublishAppReleaseChoosers> choosers);
// With the process environment (the folder kept in `storage`) and the native choosers.
QCoro::Task<void> showPublishAppReleaseDialog(QWidget* context, ControllerAppRelease& controller, GetStorageHelper& storage);
