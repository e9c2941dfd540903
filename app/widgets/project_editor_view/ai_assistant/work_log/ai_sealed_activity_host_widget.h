#pragma once
// Builds a finished part of the work log once and keeps it while the rest of
// the message streams. A live host builds its content on every set of inputs
// and keeps nothing for later; a host that is not live builds once per seal
// id and then returns what it built. The builder is handed the content built
// before (or none), so a view that keeps state (an unfolded group) takes its
// new inputs in place instead of starting over.

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class AiSealedActivityHostWidget : public QWidget {
    Q_OBJECT
public:
    // Makes or updates the content: `existing` is the content built before,
    // or none; the answer is the content to show (`existing` or a new view).
    using Builder = std::function<QWidget*(QWidget* existing)>;

    explicit AiSealedActivityHostWidget(QWidget* parent = nullptr);

    void setInputs(const QString& sealId, bool live, const Builder& builder);
    QWidget* content() const { return m_content; }

private:
    QWidget* m_content = nullptr;
    // The seal id the kept content was built for; none when it was built live.
    std::optional<QString> m_sealedFor;
};
