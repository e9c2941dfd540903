#pragma once
// Asks before a project is deleted. It says what goes, offers to delete the
// project's folder on this computer (for users who may choose) and its linked
// Firebase project, and holds its red "Delete" button for five seconds, the
// remaining seconds counted in its label. "Delete" answers the choices; the
// close button, Escape and the barrier answer none, and nothing is deleted.

#include <QCoro/QCoroTask>

#include <QWidget>

#include <memory>
#include <optional>

class ConfirmCountdown;
class DeletionOptionRowWidget;
class OrvaneModalRoute;
class QLabel;
class QPushButton;

struct DeleteProjectDialogResult {
    bool deleteFirebase = false;
    bool deleteLocalFiles = false;
};

class DeleteProjectDialogWidget : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QString projectName;
        std::optional<QString> localDiskPath;
        std::optional<QString> firebaseProjectId;
        std::optional<QString> firebaseProjectName;
        bool canChooseLocalDelete = false;
    };

    explicit DeleteProjectDialogWidget(Inputs inputs, QWidget* parent = nullptr);
    ~DeleteProjectDialogWidget() override;

    static bool hasLocalFolder(const Inputs& inputs);
    static bool hasLinkedFirebase(const Inputs& inputs);
    static bool showLocalFilesCheckbox(const Inputs& inputs);
    static QString messageText(const Inputs& inputs);
    // "name (id)", or the id alone when the name is blank.
    static QString firebaseProjectText(const Inputs& inputs);
    // "Delete (Ns)" while seconds are left, else "Delete".
    static QString deleteLabel(int secondsLeft);

    int secondsLeft() const;
    QPushButton* deleteButton() const { return m_delete; }
    QLabel* message() const { return m_message; }
    DeletionOptionRowWidget* localFilesOption() const { return m_localFiles; }
    DeletionOptionRowWidget* firebaseOption() const { return m_firebase; }
    DeleteProjectDialogResult result() const;
    // The shell around it, with the button as its action.
    QWidget* buildShell();

    static OrvaneModalRoute* open(QWidget* context, const Inputs& inputs);
    static QCoro::Task<std::optional<DeleteProjectDialogResult>> ask(QWidget* context, Inputs inputs);

private:
    Inputs m_inputs;
    QLabel* m_message = nullptr;
    DeletionOptionRowWidget* m_localFiles = nullptr;
    DeletionOptionRowWidget* m_firebase = nullptr;
    QPushButton* m_delete = nullptr;
    std::unique_ptr<ConfirmCountdown> m_countdown;
};

Q_DECLARE_METATYPE(DeleteProjectDialogResult)
