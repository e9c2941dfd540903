#pragma once
// Asks where an export of the open project goes: the export folder the program
// keeps in Documents (chosen at first), the Documents folder itself, or a
// folder the user picks. It shows the folder the export will write (the
// chosen place and the project's folder name) and answers the chosen place;
// Cancel, the close button, Escape and the barrier answer none.

#include <QCoro/QCoroTask>

#include <QMetaType>
#include <QString>
#include <QWidget>

#include <optional>

class OrvaneModalRoute;
class OrvaneOptionChip;
class QLabel;
class QPushButton;

struct ExportProjectDialogResult {
    // The folder the project's folder is written into.
    QString destination;
};
Q_DECLARE_METATYPE(ExportProjectDialogResult)

class ExportProjectDialog : public QWidget {
    Q_OBJECT
public:
    enum class Destination { exportRoot, documents, chosenFolder };
    struct Inputs {
        QString projectName;
        // The Documents export root; none when no candidate can be written
        // (`rootError` says why).
        std::optional<QString> exportRoot;
        QString rootError;
    };

    explicit ExportProjectDialog(Inputs inputs, QWidget* parent = nullptr);

    Destination destination() const { return m_destination; }
    // The folder the export goes into; none until a folder is chosen.
    std::optional<QString> parentFolder() const;
    // The project folder the export writes; empty without a parent folder.
    QString targetPath() const;
    void select(Destination destination);
    // Asks for a folder; the choice stays as it was when the user cancels.
    QCoro::Task<void> chooseFolder();

    OrvaneModalRoute* route() const;
    OrvaneOptionChip* chip(Destination destination) const;
    QLabel* targetLabel() const { return m_target; }
    QLabel* errorLabel() const { return m_error; }
    QPushButton* exportButton() const { return m_export; }
    QPushButton* cancelButton() const { return m_cancel; }

    static OrvaneModalRoute* open(QWidget* context, const Inputs& inputs);

private:
    void sync();

    Inputs m_inputs;
    Destination m_destination = Destination::exportRoot;
    std::optional<QString> m_chosenFolder;
    OrvaneOptionChip* m_exportRootChip = nullptr;
    OrvaneOptionChip* m_documentsChip = nullptr;
    OrvaneOptionChip* m_chooseChip = nullptr;
    QLabel* m_target = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_export = nullptr;
    bool m_choosing = false;
};

// Resolves the Documents export root and shows the dialog over the window of
// `context`; none when it was closed without a choice or could not open.
QCoro::Task<std::optional<ExportProjectDialogResult>> showExportProjectDialog(QWidget* context, QString projectName);
