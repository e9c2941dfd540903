#pragma once
// Asks the owner to confirm handing the project to another member. The confirm
// button counts five seconds down in its label and is enabled only when none
// are left. Confirm answers true; Cancel, the close button, the barrier and
// Escape answer false.

#include <QCoro/QCoroTask>

#include <QWidget>

#include <memory>

class AppTimer;
class OrvaneModalRoute;
class QPushButton;

class TransferProjectOwnershipPopupWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int countdownSeconds = 5;

    TransferProjectOwnershipPopupWidget(QString displayName, QString projectName, QWidget* parent = nullptr);
    ~TransferProjectOwnershipPopupWidget() override;

    // "Transfer ownership (Ns)" while seconds are left, else "Transfer ownership".
    static QString confirmLabel(int secondsLeft);

    int secondsLeft() const { return m_secondsLeft; }
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }
    // The shell around it, with the buttons as its actions.
    QWidget* buildShell();

    static OrvaneModalRoute* open(QWidget* context, const QString& displayName, const QString& projectName);
    static QCoro::Task<bool> ask(QWidget* context, QString displayName, QString projectName);

private:
    void tick();

    QString m_projectName;
    int m_secondsLeft = countdownSeconds;
    std::unique_ptr<AppTimer> m_timer;
    QPushButton* m_confirm = nullptr;
    QPushButton* m_cancel = nullptr;
};

// Opens the popup and answers true only when the user confirmed.
QCoro::Task<bool> showTransferProjectOwnershipPopup(QWidget* context, QString displayName, QString projectName);
