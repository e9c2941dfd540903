#pragma once
// The sync arrows of the Save dialog's Fetch button: while a fetch runs they
// turn once every 900 ms; when it ends they stop upright, and the next fetch
// turns them from the start again. The button shows icon() and takes it
// anew at every changed().

#include <QIcon>
#include <QObject>

class QVariantAnimation;

class SaveDialogSyncIcon : public QObject {
    Q_OBJECT
public:
    static constexpr int turnMs = 900;
    static constexpr int size = 16;

    explicit SaveDialogSyncIcon(QColor color, QObject* parent = nullptr);

    void setSpinning(bool spinning);
    bool spinning() const { return m_spinning; }
    // Degrees from upright, 0 to 360.
    double angle() const;
    QIcon icon() const;
    QVariantAnimation* animation() const { return m_turn; }

Q_SIGNALS:
    void changed();

private:
    QColor m_color;
    bool m_spinning = false;
    QVariantAnimation* m_turn = nullptr;
};
