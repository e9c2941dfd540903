#pragma once
// Keeps a built view until its fingerprint text changes: a refresh with the
// same fingerprint costs nothing, a new one builds the view again in its place.

#include <QString>
#include <QWidget>

#include <functional>

class QVBoxLayout;

class AiStreamSubtreeCacheWidget : public QWidget {
    Q_OBJECT
public:
    explicit AiStreamSubtreeCacheWidget(QWidget* parent = nullptr);

    // Answers whether the view was built anew.
    bool setContent(const QString& fingerprint, const std::function<QWidget*()>& build);
    QWidget* view() const { return m_view; }

private:
    QVBoxLayout* m_layout;
    QString m_fingerprint;
    QWidget* m_view = nullptr;
};
