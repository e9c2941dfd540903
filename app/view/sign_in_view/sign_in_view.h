#pragma once
// The sign-in screen at "/SignInView": the brand and tagline on the left, and
// on the right a card that welcomes the user back and offers "Continue with
// Google" (where Google sign-in is offered), or a progress indicator while a
// sign-in runs. It follows the account controller and keeps no state of its own.

#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class ControllerAccount;
class OrvaneSpinner;
class QLabel;
class SignInButtonWidget;

class SignInView : public QWidget {
    Q_OBJECT
public:
    static constexpr int cardWidth = 400;

    SignInView(ControllerAccount& controller, bool offersGoogleSignIn, QWidget* parent = nullptr);
    // The application's sign-in screen: the provider's controller.
    static SignInView* create();
    // Begins drawing on a worker what the screen's construction draws (its
    // logo), and names its first frame's text styles to the start-up.
    static void prepare();
    // The text styles its first frame lays out, at the window's height.
    static QList<QFont> firstFrameTextStyles();
    // Each text of the screen in its style (a style per text, in the order of
    // firstFrameTextStyles), and the images it shows with their sizes in
    // device-independent pixels: what a window showing the same takes.
    struct Text {
        QFont font;
        QString text;
    };
    struct Image {
        QString path;
        int size = 0;
    };
    static QList<Text> firstFrameTexts();
    static QList<Image> firstFrameImages();

    SignInButtonWidget* googleButton() const { return m_googleButton; }
    OrvaneSpinner* progressIndicator() const { return m_spinner; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void applySizes();

    ControllerAccount& m_controller;
    bool m_offersGoogleSignIn;
    QLabel* m_brand;
    QLabel* m_brandAccent;
    QWidget* m_tagline;
    QLabel* m_heading;
    QLabel* m_subtitle;
    QWidget* m_leftArea;
    SignInButtonWidget* m_googleButton = nullptr;
    OrvaneSpinner* m_spinner;
    QList<QWidget*> m_gaps;
};
