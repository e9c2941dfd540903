#pragma once
// An Off/On pair of chips in a stretched row (gap 10). Clicking either side
// reports that side's value, also when it is already the selected one.

#include <QWidget>

#include <functional>

class OrvaneOptionChip;

class OrvaneBooleanChipRow : public QWidget {
    Q_OBJECT
public:
    OrvaneBooleanChipRow(bool value, std::function<void(bool)> onChanged, bool enabled = true,
                         const QString& offLabel = QStringLiteral("Off"), const QString& onLabel = QStringLiteral("On"),
                         bool inTray = false, QWidget* parent = nullptr);

    void setValue(bool value);
    bool value() const { return m_value; }
    void setOnChanged(std::function<void(bool)> onChanged) { m_onChanged = std::move(onChanged); }

    OrvaneOptionChip* offChip() const { return m_off; }
    OrvaneOptionChip* onChip() const { return m_on; }

private:
    void report(bool value);

    bool m_value;
    std::function<void(bool)> m_onChanged;
    OrvaneOptionChip* m_off;
    OrvaneOptionChip* m_on;
};
