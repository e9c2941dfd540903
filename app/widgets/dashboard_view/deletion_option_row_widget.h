#pragma once
// One choice of a deletion dialog: an optional icon, a title, a note of at
// most two lines and a check box in the accent colour. A click anywhere on the
// row flips it; the row's border takes the accent colour while it is ticked.

#include "infra/theme_helper/palette_color.h"

#include <QFrame>

class QCheckBox;
class QLabel;

class DeletionOptionRowWidget : public QFrame {
    Q_OBJECT
public:
    struct Look {
        QString icon; // a Material icon name; empty: none
        PaletteColor iconColor;
        PaletteColor accent;
    };

    DeletionOptionRowWidget(const QString& title, const QString& note, Look look, bool checked, QWidget* parent = nullptr);

    bool isChecked() const;
    void setChecked(bool checked);
    QCheckBox* checkBox() const { return m_box; }
    QString title() const;
    QString note() const;

Q_SIGNALS:
    void toggled(bool checked);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void restyle();

    Look m_look;
    QLabel* m_title = nullptr;
    QLabel* m_note = nullptr;
    QCheckBox* m_box = nullptr;
};
