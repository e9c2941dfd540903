#pragma once
// A screen below the dashboard that, with the embedded backend, only says why
// it is empty: the subview toolbar with its back action, the screen's title and
// a notice below it. Screens with more to show add it to `body()`.

#include <QWidget>

#include <functional>

class BackDestinationSource;
class QVBoxLayout;

class SubviewNoticePage : public QWidget {
    Q_OBJECT
public:
    // `trailing`: the toolbar's widgets at its right end (a search field, buttons).
    SubviewNoticePage(const QString& objectName, const QString& title, const QString& notice,
                      BackDestinationSource& backSource, std::function<void()> onBack, QWidget* parent = nullptr,
                      QList<QWidget*> trailing = {});

    QVBoxLayout* body() const { return m_body; }

private:
    QVBoxLayout* m_body = nullptr;
};
