#pragma once
// The application's snack-bar messenger, around every screen. Stand-in until
// the snack-bar kit lands: one floating notice at a time, near the bottom of
// the screen, for 5 seconds.

#include <QPointer>
#include <QWidget>

#include <memory>

class AppTimer;
class QLabel;

class OrvaneScaffoldMessenger : public QWidget {
    Q_OBJECT
public:
    static constexpr int displayMs = 5000;

    explicit OrvaneScaffoldMessenger(QWidget* child, QWidget* parent = nullptr);
    ~OrvaneScaffoldMessenger() override;

    // The messenger around `context`, or none.
    static OrvaneScaffoldMessenger* of(const QWidget* context);

    void showSnackBar(const QString& text);
    // The text shown now; empty when none.
    QString currentText() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    QLabel* m_snackBar = nullptr;
    std::unique_ptr<AppTimer> m_timer;
};
