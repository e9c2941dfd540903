#pragma once
// The wallet chip of the top bar: a wallet icon and "Billings"; a click runs
// `onOpen` (the dashboard pushes the wallet's route).

#include <QPushButton>

#include <functional>

class AccountBillingChipWidget : public QPushButton {
    Q_OBJECT
public:
    static inline const QString tooltip = QStringLiteral("Open wallet \u2014 subscriptions, purchases & history");

    explicit AccountBillingChipWidget(std::function<void()> onOpen, QWidget* parent = nullptr);
};
