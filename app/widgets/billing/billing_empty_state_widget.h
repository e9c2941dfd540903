#pragma once
// A centred empty state: an icon in a tinted square above a title and a message.

#include <QWidget>

class BillingEmptyStateWidget : public QWidget {
    Q_OBJECT
public:
    BillingEmptyStateWidget(const QString& icon, const QString& title, const QString& message,
                            QWidget* parent = nullptr);
    QString title() const { return m_title; }

private:
    QString m_title;
};
