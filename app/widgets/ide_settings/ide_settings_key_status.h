#pragma once
// The "Personal API key" page of the settings: the coding-agent key an
// administrator assigned to the signed-in account (one explanation and the
// key's masked fingerprint), and below it the user's own model endpoint key:
// a field that takes a pasted key and stores it in the secure store
// (ModelApiKeyStore), never in the clear. Neither key is ever shown; only
// fingerprints are.

#include <QWidget>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class OrvaneTextField;
class QLabel;
class QPushButton;

// The user's own model endpoint key: its fingerprint (or that none is set),
// the field, "Save key" and "Remove key", and a line that tells how the last
// operation went.
class ModelEndpointKeyForm : public QWidget {
    Q_OBJECT
public:
    explicit ModelEndpointKeyForm(QWidget* parent = nullptr);

    // "Saved in the secure store.", "The key could not be stored: …", empty.
    QString statusText() const;
    QString fingerprintText() const;
    OrvaneTextField* field() const { return m_field; }

    // What the buttons run; each completes once the store has answered.
    QCoro::Task<void> saveTypedKey();
    QCoro::Task<void> removeStoredKey();

private:
    void refresh();
    void setStatus(const QString& text, bool failure);

    OrvaneTextField* m_field = nullptr;
    QLabel* m_fingerprint = nullptr;
    QLabel* m_source = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_remove = nullptr;
};

class AssignedApiKeyStatus : public QWidget {
    Q_OBJECT
public:
    AssignedApiKeyStatus(bool administrator, const std::optional<QString>& key, QWidget* parent = nullptr);
    // Present and not blank.
    static bool keyIsSet(const std::optional<QString>& key);

    ModelEndpointKeyForm* modelKeyForm() const { return m_form; }

private:
    ModelEndpointKeyForm* m_form = nullptr;
};
