#pragma once
// The country control of the profile wizard: a read-only field showing the
// chosen country (by name or by dial code) with its flag, which opens a list of
// all countries under itself. The list works with the pointer or from the
// keyboard alone: arrows move the highlight (wrapping), Enter takes the
// highlighted row, Escape closes, and letters, digits, "+" and spaces narrow the
// list by name, ISO code or dial code; when one row is left it is chosen at
// once and the list stays open.
//
// The picker does not keep the choice: the owner stores the code it receives
// through onChanged and passes it back with setIsoCode().

#include "model/account/country_dial_code.h"
#include "infra/theme_helper/style_specs.h"

#include <QLabel>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class OrvaneTextField;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

enum class CountryPickerDisplayMode { dialCode, countryName };

// A country's flag emoji at a pixel size, with the colour emoji fonts as fallbacks.
class CountryFlag : public QLabel {
    Q_OBJECT
public:
    CountryFlag(const QString& isoCode, double size, QWidget* parent = nullptr);
    void setIsoCode(const QString& isoCode);
    const QString& isoCode() const { return m_isoCode; }

private:
    QString m_isoCode;
};

// The popup's content: one row per country, or "No matches".
class CountryDialCodePopup : public QWidget {
    Q_OBJECT
public:
    static constexpr int popupWidth = 300;
    static constexpr int maxPopupHeight = 280;
    static constexpr int dialCodeColumnWidth = 52;

    CountryDialCodePopup(std::function<void(const QString& isoCode)> onSelected, QWidget* parent = nullptr);

    void setCountries(const QList<CountryDialCode>& countries, int highlightedIndex);
    void setHighlightedIndex(int index);

    const QList<CountryDialCode>& countries() const { return m_countries; }
    int highlightedIndex() const { return m_highlighted; }
    // The row buttons, in list order (none while "No matches" shows).
    QList<QWidget*> rows() const { return m_rows; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuildRows();
    void updateHeight();
    void scrollToHighlighted();

    std::function<void(const QString&)> m_onSelected;
    QList<CountryDialCode> m_countries;
    int m_highlighted = 0;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QLabel* m_noMatches = nullptr;
    QList<QWidget*> m_rows;
};

class CountryDialCodePicker : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString isoCode;
        std::function<void(const QString& isoCode)> onChanged;
        CountryPickerDisplayMode displayMode = CountryPickerDisplayMode::dialCode;
        bool enabled = true;
        std::optional<int> width;
        std::optional<FieldDecoration> decoration;
    };

    static constexpr int fieldFlagSize = 18;
    static constexpr int rowFlagSize = 16;

    explicit CountryDialCodePicker(Options options, QWidget* parent = nullptr);
    ~CountryDialCodePicker() override;

    // The owner's rebuild: a new code or display mode changes the shown text.
    void setIsoCode(const QString& isoCode);
    void setDisplayMode(CountryPickerDisplayMode mode);
    void setPickerEnabled(bool enabled);

    // The row of `isoCode`, else United States, else the table's first row.
    CountryDialCode selectedCountry() const;
    QString displayText() const;
    bool isOpen() const { return m_open; }
    const QString& typeAhead() const { return m_typeAhead; }
    const QList<CountryDialCode>& filteredCountries() const { return m_filtered; }
    int highlightedIndex() const { return m_highlighted; }
    // The read-only field's editor.
    QLineEdit* field() const { return m_field; }
    CountryDialCodePopup* popup() const { return m_popup; }

    // A tap on the field: opens the list (only when enabled and closed).
    void open();
    void close();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void syncDisplayText();
    void resetSearch();
    int indexOfIso(const QString& isoCode) const;
    void applySearch();
    void selectIso(const QString& isoCode, bool closeAfter = true);
    void setHighlighted(int index);
    // True when the key press was handled (the application then drops it).
    bool handleKeyPress(const QKeyEvent& event);
    void placeOverlays();
    void placePopup();
    bool isInside(const QWidget* widget, const QPoint& globalPos) const;

    Options m_options;
    OrvaneTextField* m_textField = nullptr;
    QLineEdit* m_field = nullptr; // the text field's editor: focus, taps and keys
    CountryFlag* m_flag = nullptr;
    QLabel* m_arrow = nullptr;
    QPointer<CountryDialCodePopup> m_popup;
    QString m_typeAhead;
    QList<CountryDialCode> m_filtered;
    int m_highlighted = 0;
    bool m_open = false;
};
