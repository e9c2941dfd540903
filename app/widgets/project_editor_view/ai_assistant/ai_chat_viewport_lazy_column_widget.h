#pragma once
// Stand-in for the lazy column of the chat viewport until it lands:
// the same inputs (keyed children with estimated extents, a gap, an overscan
// and boot counts), but every child is built and none is dropped when far
// from the visible window. Children are kept by key: a child whose key stays
// is handed its view again, so its state lives on.

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QVBoxLayout;

class AiChatViewportLazyColumnWidget : public QWidget {
    Q_OBJECT
public:
    struct Child {
        QString key;
        double estimatedExtent = 0.0;
        // Makes or updates the child's view; `existing` is its view of before.
        std::function<QWidget*(QWidget* existing)> build;
    };
    struct Options {
        double gap = 0.0;
        double overscan = 0.0;
        double defaultExtent = 96.0;
        int bootHead = 0;
        int bootTail = 0;
    };

    explicit AiChatViewportLazyColumnWidget(const Options& options, QWidget* parent = nullptr);

    void setChildren(const QList<Child>& children);
    QWidget* childForKey(const QString& key) const { return m_views.value(key); }
    QStringList keys() const { return m_order; }

private:
    Options m_options;
    QVBoxLayout* m_layout = nullptr;
    QHash<QString, QWidget*> m_views;
    QStringList m_order;
};
