#pragma once
// The Connect-Firebase panel. Stand-in until the connect dialog is built: it says
// that connecting is not available yet, that a project whose own files carry
// the Firebase options counts as connected, and offers to check the connection
// again, which calls the completion callback (the caller then asks whether
// the project is connected).

#include <QString>
#include <QWidget>

#include <functional>

class FirebaseSetupDialogWidget : public QWidget {
    Q_OBJECT
public:
    static inline const QString unavailableText =
        QStringLiteral("Connecting Firebase from Orvane is not available in this build yet. A project whose "
                       "lib/firebase_options.dart is in place counts as connected.");

    struct Inputs {
        QString projectName;
        QString projectId;
        QString localFolderPath;
        bool embedded = true;
        bool hideCancelButton = true;
        bool finishAfterSignIn = false;
        bool forceProjectPicker = false;
        std::function<void()> onComplete;
    };
    explicit FirebaseSetupDialogWidget(Inputs inputs, QWidget* parent = nullptr);
    const Inputs& inputs() const { return m_inputs; }

private:
    Inputs m_inputs;
};
