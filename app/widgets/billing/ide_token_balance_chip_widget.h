#pragma once
// The AI token balance chip of the editor's top bar: a tokens icon and the
// signed-in user's balance ("125,000 tokens"; compact: "125K"). Hidden while
// nobody is signed in. A click asks for the wallet (`openRequested`).

#include <QPushButton>

#include <optional>

class IdeTokenBalanceChipWidget : public QPushButton {
    Q_OBJECT
public:
    static inline const QString tooltip = QStringLiteral("AI token balance \u2014 open Billings");

    explicit IdeTokenBalanceChipWidget(bool compact, QWidget* parent = nullptr);

    // None while nobody is signed in.
    void setBalance(std::optional<qint64> balance);
    static QString label(qint64 balance, bool compact);

Q_SIGNALS:
    void openRequested();

private:
    bool m_compact = false;
};
