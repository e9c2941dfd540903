#pragma once
// A block of the streaming answer that keeps what it shows until its
// fingerprint text changes: `refreshIf` runs the refresh only for a new
// fingerprint, so a stream refresh rebuilds only the blocks that changed.

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

class AiStreamSubtreeCacheWidget : public QWidget {
    Q_OBJECT
public:
    explicit AiStreamSubtreeCacheWidget(QWidget* parent = nullptr);

    // Places the block's content (owned from now on).
    void setChild(QWidget* child);
    QWidget* child() const { return m_child; }
    // True when the refresh ran.
    bool refreshIf(const QString& fingerprint, const std::function<void()>& refresh);
    // Forgets the fingerprint: the next refreshIf runs.
    void invalidate() { m_fingerprint.reset(); }
    int refreshCount() const { return m_refreshes; }

private:
    QVBoxLayout* m_layout;
    QWidget* m_child = nullptr;
    std::optional<QString> m_fingerprint;
    int m_refreshes = 0;
};
