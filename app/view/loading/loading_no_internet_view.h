#pragma once
// The offline notice with its Reconnect button: a successful check starts the
// start-up work over, a failed one says so in a snack bar. Pressing Reconnect
// again while a check runs does nothing. It blocks the back action.

#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>

class OrvaneSpinner;
class QPushButton;

class LoadingNoInternetView : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<QCoro::Task<bool>()> checkInternetConnection;
        std::function<bool()> popNoInternetOverlay;
        std::function<QCoro::Task<void>()> restart;
    };
    static Actions applicationActions();

    explicit LoadingNoInternetView(Actions actions, QWidget* parent = nullptr);
    static LoadingNoInternetView* create();

    bool isReconnecting() const { return m_isReconnecting; }
    QPushButton* reconnectButton() const { return m_button; }
    QCoro::Task<void> reconnect();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setReconnecting(bool reconnecting);

    Actions m_actions;
    QPushButton* m_button;
    OrvaneSpinner* m_buttonSpinner;
    bool m_isReconnecting = false;
};
