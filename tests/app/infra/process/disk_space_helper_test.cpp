/*
 * Checks how a full disk is recognised from an error and how often the user is told about it.
 * Recognition takes an exception_ptr and looks at the OS code or the text, then picks one of two
 * messages. The notice helper keeps its sink and the time of its last notice in static state, so
 * its test resets it first, drives it with a fake clock and takes the sink out again.
 */
#include "infra/disk_space/disk_space_exception_helper.h"
#include "infra/disk_space/disk_space_notice_helper.h"

#include "support/fake_clock.h"
#include "support/message_capture.h"
#include "infra/file_system/file_system_exception.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

using namespace std::chrono_literals;

namespace {
// Deduces the concrete type, so the exception is stored whole and not sliced to a base class.
template <class Error>
std::exception_ptr caught(Error error)
{
    return std::make_exception_ptr(std::move(error));
}
} // namespace

TEST(DiskSpaceExceptionHelper, RecognisesOsCodesOfFileSystemErrorsAndTheTexts)
{
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        std::exception_ptr error;
        bool diskFull;
    };
    // Codes 28 and 122 are enough whatever the text says, while 112 is not. Otherwise the text
    // decides, in any letter case, even when a file system error carries another code. The
    // system_error case passes because its what() appends the system's text for code 28 to "x". An
    // int and a null pointer have no text to match, so both get the ordinary message.
    const Case cases[] = {
        {"code 28, unrelated text", caught(FileSystemException("Write failed", "/a", 28)), true},
        {"code 122 (quota exceeded), unrelated text", caught(FileSystemException("Write failed", "/a", 122)), true},
        {"code 112 is a host that is down here", caught(FileSystemException("Write failed", "/a", 112)), false},
        {"filesystem_error ENOSPC", caught(fs::filesystem_error("copy", std::error_code(28, std::generic_category()))), true},
        {"filesystem_error EDQUOT", caught(fs::filesystem_error("copy", std::error_code(122, std::generic_category()))), true},
        {"filesystem_error EHOSTDOWN", caught(fs::filesystem_error("copy", std::error_code(112, std::generic_category()))), false},
        {"other code, telling text", caught(FileSystemException("No Space Left On Device", "/a", 5)), true},
        {"plain error, telling text", caught(std::runtime_error("Sync failed: OUT OF DISK SPACE")), true},
        {"windows text", caught(std::runtime_error("There is not enough space on the disk.")), true},
        {"other code", caught(FileSystemException("Permission denied", "/a", 13)), false},
        {"other error with the OS text", caught(std::system_error(std::error_code(28, std::generic_category()), "x")), true},
        {"not an std::exception", std::make_exception_ptr(42), false},
        {"no error", std::exception_ptr(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DiskSpaceExceptionHelper::isDiskFull(c.error), c.diskFull);
        EXPECT_EQ(DiskSpaceExceptionHelper::messageFor(c.error),
                  c.diskFull ? "This computer is out of disk space. Free some space and try again."
                             : "Could not write files on this computer.");
    }
    EXPECT_FALSE(DiskSpaceExceptionHelper::isDiskFullText(QString()));
    EXPECT_TRUE(DiskSpaceExceptionHelper::isDiskFullText("write: no space left on device"));
}

TEST(DiskSpaceNoticeHelper, ShowsAtMostOneNoticePer20SecondsAndPrintsWithoutASink)
{
    FakeClock clock;
    FakeClockScope scope(clock);
    // Forgets any notice shown earlier in the process, which could otherwise hold back the first
    // one here.
    DiskSpaceNoticeHelper::reset();
    QStringList shown;
    DiskSpaceNoticeHelper::setNoticeSink([&](const QString& message) { shown << message; });

    DiskSpaceNoticeHelper::maybeNotifyUser();
    clock.advance(2s);
    DiskSpaceNoticeHelper::maybeNotifyUser();
    clock.advance(3s);
    DiskSpaceNoticeHelper::maybeNotifyUser();
    // The calls came at 0, 2 and 5 seconds; only the first was shown.
    EXPECT_EQ(shown.size(), 1);
    // 5 s + 14.999 s = 19.999 s, one millisecond short. The window runs from the notice that was
    // shown; the calls held back at 2 s and 5 s do not restart it.
    clock.advance(14999ms);
    DiskSpaceNoticeHelper::maybeNotifyUser();
    EXPECT_EQ(shown.size(), 1);
    clock.advance(1ms);  // 20 s after the first
    DiskSpaceNoticeHelper::maybeNotifyUser();
    // The limit is inclusive: at exactly 20 s the second notice goes out.
    EXPECT_EQ(shown, QStringList(2, "This computer is out of disk space. Free some space and try again."));

    // Also needed for clean-up: the sink holds a reference to the local `shown`, which would
    // dangle after this test.
    DiskSpaceNoticeHelper::setNoticeSink({});
    MessageCapture capture;
    // Passes the window opened by the second notice, so that the missing sink is the only thing
    // that differs.
    clock.advance(25s);
    DiskSpaceNoticeHelper::maybeNotifyUser();
    EXPECT_EQ(capture.messages(), QStringList{"This computer is out of disk space. Free some space and try again."});
}
