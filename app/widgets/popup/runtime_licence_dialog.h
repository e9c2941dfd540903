#pragma once
// The licence terms a toolchain installer asks the user to accept (the text
// the tool printed before its question), shown as they are, with Decline and
// Accept. It is the program's licence consent: a licence the user accepted is
// kept in the trust store by the SHA-256 of its text and not asked again, in
// this run or a later one; a declined one (or a dialog closed without an
// answer) is declined for the rest of this run only, so a later run asks again.

#include <QCoro/QCoroTask>

#include <QString>
#include <QWidget>

class GetStorageHelper;

#include <optional>

class OrvaneModalRoute;
class QMainWindow;
class QPlainTextEdit;
class QPushButton;

class RuntimeLicenceDialog : public QWidget {
    Q_OBJECT
public:
    // Where the trust store keeps the accepted licences.
    static inline const QString trustKey = QStringLiteral("toolchain");
    static inline const QString trustKind = QStringLiteral("licence");

    explicit RuntimeLicenceDialog(const QString& licenceText, QWidget* parent = nullptr);

    QPlainTextEdit* textView() const { return m_text; }
    QPushButton* acceptButton() const { return m_accept; }
    QPushButton* declineButton() const { return m_decline; }

    static OrvaneModalRoute* open(QWidget* context, const QString& licenceText);
    // True for Accept, false for Decline; none when it was closed without an
    // answer or could not open.
    static QCoro::Task<std::optional<bool>> ask(QWidget* context, QString licenceText);
    // The answer for a licence: true at once when it was accepted before,
    // else the dialog's (an accepted licence is remembered); false without a
    // window to ask in. The accepted licences are kept in `storage`.
    static QCoro::Task<bool> consent(QWidget* context, QString licenceText, GetStorageHelper& storage);

private:
    QPlainTextEdit* m_text = nullptr;
    QPushButton* m_decline = nullptr;
    QPushButton* m_accept = nullptr;
};

// Makes the dialog the licence consent of every toolchain install, asked over
// `window`; `storage` (the program's local store) keeps the accepted licences.
void installRuntimeLicenceConsent(QMainWindow* window, GetStorageHelper& storage);
