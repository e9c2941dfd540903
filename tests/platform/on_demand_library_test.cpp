/*
 * Looks up entry points in shared libraries that are loaded by name when first asked for, and
 * checks what the errors say when a library or an entry is missing. The phone number library must
 * have been built next to the platform for this to pass.
 */
#include "orvane/platform/on_demand_library.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using orvane::platform::OnDemandLibraryError;
namespace OnDemandLibrary = orvane::platform::OnDemandLibrary;

TEST(OnDemandLibrary, LoadsALibraryBesideThePlatformOnceAndNamesWhatIsMissing)
{
    const QString path = OnDemandLibrary::pathOf("orvane_phone_numbers");
    EXPECT_TRUE(path.endsWith(QStringLiteral("/liborvane_phone_numbers.so"))) << path.toStdString();
    ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();

    // The second lookup must give the same address, as it would from a library that stays loaded.
    void* entry = OnDemandLibrary::symbol("orvane_phone_numbers", "orvane_phone_numbers_calls");
    EXPECT_NE(entry, nullptr);
    EXPECT_EQ(OnDemandLibrary::symbol("orvane_phone_numbers", "orvane_phone_numbers_calls"), entry);

    // Turns a call into its error text, so that texts can be searched and compared. A call that
    // does not throw gives "no error", which fails the searches below.
    const auto message = [](auto&& call) {
        try {
            call();
        } catch (const OnDemandLibraryError& error) {
            return std::string(error.what());
        }
        return std::string("no error");
    };
    const std::string noLibrary = message([] { OnDemandLibrary::symbol("orvane_no_such_library", "entry"); });
    EXPECT_NE(noLibrary.find("liborvane_no_such_library.so"), std::string::npos) << noLibrary;
    const std::string noEntry = message([] { OnDemandLibrary::symbol("orvane_phone_numbers", "no_such_entry"); });
    EXPECT_NE(noEntry.find("no_such_entry"), std::string::npos) << noEntry;
    // A failed load is not remembered as loaded: asking again fails again.
    EXPECT_EQ(message([] { OnDemandLibrary::symbol("orvane_no_such_library", "entry"); }), noLibrary);
}
