/*
 * Drives the country picker with real clicks and key events and checks what it shows, highlights
 * and reports. PickerHost plays the owner: a choice reported through onChanged is recorded and
 * handed straight back by setIsoCode(), so the tests cover the whole round trip. Opening the
 * field, typing to narrow the list, and closing by Enter, Escape, a row or an outside click are
 * each followed through that host. Keys go to whichever widget has the focus, which lets one test
 * take the focus away.
 */
#include "widgets/complete_profile/country_dial_code_picker.h"

#include "support/qt_printers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A window with one picker in it; the owner stores what the picker reports
// and passes it back, as the wizard does.
class PickerHost {
public:
    // The callback captures `this` and uses `picker`, which is assigned after the constructor call
    // returns; the host must therefore stay where it was built.
    explicit PickerHost(const QString& isoCode, CountryPickerDisplayMode mode = CountryPickerDisplayMode::countryName,
                        bool enabled = true)
    {
        window.resize(480, 640);
        CountryDialCodePicker::Options options;
        options.isoCode = isoCode;
        options.displayMode = mode;
        options.enabled = enabled;
        options.onChanged = [this](const QString& code) {
            chosen.append(code);
            picker->setIsoCode(code);
        };
        picker = new CountryDialCodePicker(options, &window);
        picker->setGeometry(20, 20, 300, 48);
        window.show();
        // Focus is tracked for the active window, so the window is activated before the field asks
        // for it.
        QApplication::setActiveWindow(&window);
        picker->field()->setFocus();
    }

    void click() { QTest::mouseClick(picker->field(), Qt::LeftButton); }
    // Sends a press with no release. The event is built by hand so that it can be marked as an
    // auto-repeat. With no focused widget the field receives it.
    void key(int key, const QString& text = {}, bool autoRepeat = false)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text, autoRepeat);
        QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : picker->field(), &press);
    }
    void type(const QString& text)
    {
        // Handles digits, '+' and the letters A to Z alone: 's' becomes Key_A + 18, which is
        // Key_S. The original character travels along as the event's text.
        for (const QChar c : text)
            key(c.isDigit() ? Qt::Key_0 + c.digitValue() : c == '+' ? Qt::Key_Plus : Qt::Key_A + (c.toUpper().unicode() - 'A'),
                QString(c));
    }
    // Empty when the index is outside the filtered rows, as when nothing matches, so callers can
    // compare without a range check.
    QString highlightedIso() const
    {
        const auto& rows = picker->filteredCountries();
        const int index = picker->highlightedIndex();
        return index >= 0 && index < rows.size() ? rows.at(index).isoCode : QString();
    }

    QWidget window;
    // Owned by `window` as its child.
    CountryDialCodePicker* picker = nullptr;
    // Reports in order with repeats kept, so a double report fails the comparisons.
    QStringList chosen;
};

} // namespace

TEST(CountryDialCodePicker, ShowsTheChosenCountryOrUnitedStates)
{
    // Lower case on purpose: the code is matched regardless of case.
    PickerHost byName("se");
    EXPECT_EQ(byName.picker->displayText(), "Sweden");
    PickerHost byDialCode("GB", CountryPickerDisplayMode::dialCode);
    EXPECT_EQ(byDialCode.picker->displayText(), "+44");
    // "EU" is not in the list, so the picker falls back to the United States for both text and
    // selection.
    PickerHost unknown("EU");
    EXPECT_EQ(unknown.picker->displayText(), "United States");
    EXPECT_EQ(unknown.picker->selectedCountry().isoCode, "US");
    unknown.picker->setDisplayMode(CountryPickerDisplayMode::dialCode);
    EXPECT_EQ(unknown.picker->displayText(), "+1");
}

TEST(CountryDialCodePicker, OpensOnTapWithTheChosenRowHighlightedAndEnterChoosesIt)
{
    PickerHost disabled("SE", CountryPickerDisplayMode::countryName, false);
    disabled.click();
    EXPECT_FALSE(disabled.picker->isOpen());

    PickerHost host("SE");
    host.click();
    ASSERT_TRUE(host.picker->isOpen());
    host.click();
    EXPECT_TRUE(host.picker->isOpen()) << "a tap on the open field leaves it open";
    EXPECT_EQ(host.picker->filteredCountries().size(), 232);
    EXPECT_EQ(host.highlightedIso(), "SE");
    ASSERT_NE(host.picker->popup(), nullptr);
    EXPECT_EQ(host.picker->popup()->rows().size(), 232);
    // The accessible name joins country and dial code, so a screen reader gets both.
    EXPECT_EQ(host.picker->popup()->rows().at(0)->accessibleName(), "Afghanistan +93");

    // Enter on the row that is already chosen still reports it and closes the list.
    host.key(Qt::Key_Return);
    EXPECT_EQ(host.chosen, QStringList{"SE"});
    EXPECT_FALSE(host.picker->isOpen());
}

TEST(CountryDialCodePicker, ArrowsWrapAroundTheList)
{
    PickerHost host("AF");
    host.click();
    EXPECT_EQ(host.highlightedIso(), "AF");
    host.key(Qt::Key_Up);
    EXPECT_EQ(host.highlightedIso(), "AX") << "from the first row up to the last";
    host.key(Qt::Key_Down);
    EXPECT_EQ(host.highlightedIso(), "AF");
    host.key(Qt::Key_Down);
    // The first press moves AF to AL; the repeat must not move further.
    host.key(Qt::Key_Down, {}, /*autoRepeat=*/true);
    EXPECT_EQ(host.highlightedIso(), "AL") << "a held key does not repeat";
    host.key(Qt::Key_Escape);
    EXPECT_FALSE(host.picker->isOpen());
    // Escape closes without a report, although the highlight had moved.
    EXPECT_TRUE(host.chosen.isEmpty());
}

TEST(CountryDialCodePicker, TypeAheadNarrowsAndChoosesASingleMatchWhileStayingOpen)
{
    PickerHost host("US");
    host.click();
    host.type("+44");
    // Five countries share +44, so typing it narrows the list but chooses nothing.
    EXPECT_EQ(host.picker->filteredCountries().size(), 5);
    EXPECT_TRUE(host.chosen.isEmpty());
    host.key(Qt::Key_Escape);

    host.click();
    EXPECT_EQ(host.picker->typeAhead(), "") << "every opening starts a new search";
    host.type("swe");
    // One report for three letters: "s" and "sw" leave several matches and so report nothing.
    EXPECT_EQ(host.chosen, QStringList{"SE"});
    EXPECT_TRUE(host.picker->isOpen());
    EXPECT_EQ(host.highlightedIso(), "SE");
    EXPECT_EQ(host.picker->displayText(), "Sweden") << "after the owner's rebuild";
}

TEST(CountryDialCodePicker, NoMatchesKeepsTheListOpenUntilBackspaceWidensIt)
{
    PickerHost host("US");
    host.click();
    // "q" alone still matches something, as the Backspace below shows; the "x" empties the list.
    host.type("qx");
    EXPECT_TRUE(host.picker->filteredCountries().isEmpty());
    const auto* noMatches = host.picker->popup()->findChild<QWidget*>("noMatches");
    ASSERT_NE(noMatches, nullptr);
    // isVisibleTo() asks whether the label itself is hidden within the popup, whatever the state
    // of the popup's window.
    EXPECT_TRUE(noMatches->isVisibleTo(host.picker->popup()));
    // With no rows, Enter has nothing to choose and Down nothing to move to; neither may close the
    // list or report.
    host.key(Qt::Key_Return);
    host.key(Qt::Key_Down);
    EXPECT_TRUE(host.picker->isOpen());
    EXPECT_TRUE(host.chosen.isEmpty());

    host.key(Qt::Key_Backspace);
    EXPECT_EQ(host.picker->typeAhead(), "q");
    EXPECT_FALSE(host.picker->filteredCountries().isEmpty());
    EXPECT_FALSE(noMatches->isVisibleTo(host.picker->popup()));
    host.key(Qt::Key_Backspace);
    EXPECT_EQ(host.picker->filteredCountries().size(), 232);
    // Once the search is empty again the highlight is on the first row, not on the chosen US.
    EXPECT_EQ(host.highlightedIso(), "AF");
    // Backspace on an empty search is harmless.
    host.key(Qt::Key_Backspace);
    EXPECT_TRUE(host.picker->isOpen());
}

TEST(CountryDialCodePicker, LeavesKeysAloneWhileClosedOrUnfocusedAndClosesOnATapOutside)
{
    PickerHost host("US");
    host.key(Qt::Key_Down);
    host.type("se");
    EXPECT_FALSE(host.picker->isOpen());
    EXPECT_TRUE(host.chosen.isEmpty());

    auto* other = new QLineEdit(&host.window);
    other->setGeometry(20, 560, 200, 30);
    other->show();
    host.click();
    other->setFocus();
    // The key goes to the other field, so the open list must not react to it.
    host.key(Qt::Key_Down);
    EXPECT_EQ(host.highlightedIso(), "US") << "the field lost the focus";

    // This point lies outside both the picker and the other field.
    QTest::mouseClick(&host.window, Qt::LeftButton, {}, QPoint(400, 600));
    EXPECT_FALSE(host.picker->isOpen());
}

TEST(CountryDialCodePicker, ATappedRowIsChosen)
{
    PickerHost host("US");
    host.click();
    // Without the plus sign the digits find the same five countries.
    host.type("44");
    // Read after typing, because the rows follow the filter.
    const QList<QWidget*> rows = host.picker->popup()->rows();
    ASSERT_EQ(rows.size(), 5);
    QTest::mouseClick(static_cast<QAbstractButton*>(rows.at(2)), Qt::LeftButton);
    EXPECT_EQ(host.chosen, QStringList{"IM"});
    EXPECT_FALSE(host.picker->isOpen());
}
