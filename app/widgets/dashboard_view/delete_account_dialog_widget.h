#pragma once
// Asks before the account is deleted. It warns, lists the user's projects with
// their clean-up choices (the folder on this computer for users who may
// choose, the linked cloud project once its link has been read), and holds its
// "Delete account" button for five seconds. The button answers the choices,
// one per listed project; the close button, Escape and the barrier answer
// none. The links are read one project after the other once the dialog is
// open; a confirmation before they are read deletes no linked project.

#include "model/account/delete_account_project_cleanup.h"
#include "model/project/project_model.h"

#include <QCoro/QCoroTask>

#include <QWidget>

#include <memory>
#include <optional>

class ConfirmCountdown;
class LinkedFirebaseProjects;
class OrvaneModalRoute;
class QLabel;
class QPushButton;
class QVBoxLayout;

struct DeleteAccountDialogResult {
    QList<DeleteAccountProjectCleanup> cleanups;
};
Q_DECLARE_METATYPE(DeleteAccountDialogResult)

class DeleteAccountDialogWidget : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QList<ProjectModel> projects;
        bool canChooseLocalDelete = false;
        std::shared_ptr<LinkedFirebaseProjects> links; // none: no project has a link
    };
    // One row's state, changed in place.
    struct Entry {
        ProjectModel project;
        bool deleteLocalFiles = false;
        bool deleteFirebase = false;
        QString linkedId;
        QString linkedName;

        bool hasLocalFiles() const;
        bool hasLinkedFirebase() const;
        bool hasCleanupOptions() const;
    };

    explicit DeleteAccountDialogWidget(Inputs inputs, QWidget* parent = nullptr);
    ~DeleteAccountDialogWidget() override;

    static QString bannerText(int projectCount);
    static QString explanationText(bool loading, bool anyCleanupOptions, bool askLocalFiles);
    // "Delete account (Ns)" while seconds are left, else "Delete account".
    static QString deleteLabel(int secondsLeft);
    static QString linkNote(const Entry& entry);

    bool isLoading() const { return m_loading; }
    const QList<Entry>& entries() const { return m_entries; }
    int secondsLeft() const;
    QPushButton* deleteButton() const { return m_delete; }
    QLabel* banner() const { return m_banner; }
    QLabel* explanation() const { return m_explanation; }
    void setDeleteLocalFiles(int row, bool value);
    void setDeleteFirebase(int row, bool value);
    DeleteAccountDialogResult result() const;
    QWidget* buildShell();

    static OrvaneModalRoute* open(QWidget* context, const Inputs& inputs);
    static QCoro::Task<std::optional<DeleteAccountDialogResult>> ask(QWidget* context, Inputs inputs);

private:
    QCoro::Task<void> loadFirebaseMetadata();
    void rebuildRows();

    Inputs m_inputs;
    bool m_askLocalFiles = false;
    bool m_loading = true;
    QList<Entry> m_entries;
    QLabel* m_banner = nullptr;
    QLabel* m_explanation = nullptr;
    QWidget* m_panel = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QPushButton* m_delete = nullptr;
    std::unique_ptr<ConfirmCountdown> m_countdown;
};
