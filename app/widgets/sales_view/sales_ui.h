#pragma once
// Small parts the sales screens and the user administration share: the look
// of their plain labels, the rounded card, the tinted icon tile and the filled
// and text buttons in the kit's styles.

#include "infra/theme_helper/palette_color.h"
#include "widgets/common/rounded_card.h"
#include "widgets/common/themed_label.h"

#include <QString>
#include <optional>
#include <QWidget>

class QLabel;
class QPushButton;

namespace SalesUi {

// How the sales screens' plain labels look (kitLabel): the size and weight on
// the label's own font, the colour in its palette.
inline constexpr LabelLook labelLook{.font = LabelLook::Font::label};
// A filled button in the kit's style; `background` is the accent when none.
QPushButton* filledButton(const QString& text, QWidget* parent, std::optional<PaletteColor> background = {});
// A secondary (text) button in the kit's style.
QPushButton* textButton(const QString& text, QWidget* parent);
QPushButton* outlinedButton(const QString& text, const QString& icon, QWidget* parent);

} // namespace SalesUi

// The sales screens' rounded card: the kit's card in the sales card colours.
class SalesCard : public RoundedCard {
    Q_OBJECT
public:
    explicit SalesCard(QWidget* parent = nullptr, double radius = 10);
};

// A Material icon on a tinted rounded square.
class SalesIconTile : public QWidget {
    Q_OBJECT
public:
    SalesIconTile(QString icon, PaletteColor accent, int side, QWidget* parent = nullptr);
    void setAccent(PaletteColor accent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_icon;
    PaletteColor m_accent;
};

namespace SalesUi {
// A floating snack bar through the window's messenger; nothing without one.
void showSnack(const QWidget* context, const QString& text);
// A small centred spinner, as the screens show while they wait.
QWidget* spinner(QWidget* parent);
} // namespace SalesUi

class QVBoxLayout;
namespace SalesUi {
// A vertically scrolling page whose column is at most `maxWidth` wide,
// centred at the top; `column` receives the column's layout.
QWidget* scrollPage(QWidget* parent, int maxWidth, QVBoxLayout*& column);
// The title of a screen and its line under it.
QWidget* pageHeader(const QString& title, const QString& line, QWidget* parent, const QString& icon = {});
} // namespace SalesUi

namespace SalesUi {
// Deletes every child widget of `host` and its layout's items; the layout stays.
void clear(QWidget* host);
} // namespace SalesUi
