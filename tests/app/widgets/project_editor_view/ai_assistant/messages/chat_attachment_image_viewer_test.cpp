// The attachment image viewer: a local file before a remote address (which is
// then never fetched), the spinner until a remote picture has loaded, the two
// failure views, the zoom limits, and the viewer opened from a sent message's
// chip.

#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/loading/orvane_spinner.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_context_chips_row.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_user_message_content.h"
#include "widgets/project_editor_view/ai_assistant/parts/chat_attachment_image_viewer_widget.h"

#include "support/coro_test.h"
#include "support/loopback_fixture_server.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Viewer = ChatAttachmentImageViewerWidget;
using State = Viewer::BodyState;

// Encodes a solid red picture to PNG in memory. The default 40 by 20 is what the local file holds,
// while the server gets 60 by 30 for its own route, so the size of a loaded picture tells where it
// came from.
QByteArray pngBytes(const QSize& size = {40, 20})
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

ChatAttachmentPreviewSource source(const QString& name, std::optional<QString> local, std::optional<QString> remote)
{
    return {name, QStringLiteral("image/png"), std::move(local), std::move(remote)};
}

// Gives an empty string when there is no title label, which is what the table below expects of the
// cases that end in a picture.
QString failureTitle(const Viewer& viewer)
{
    const auto* title = viewer.findChild<QLabel*>("imageViewerFailureTitle");
    return title ? title->text() : QString();
}

// Asks isVisibleTo rather than isVisible, so a label counts if it would be seen once the widget is
// shown. The first test needs this because it never shows its viewers.
bool showsText(const QWidget& widget, const QString& text)
{
    for (const QLabel* label : widget.findChildren<QLabel*>())
        if (label->text() == text && label->isVisibleTo(&widget))
            return true;
    return false;
}

class ImageViewer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works with a
        // missing folder, file or server.
        ASSERT_TRUE(dir.isValid());
        local = dir.filePath("shot.png");
        QFile file(local);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pngBytes());
        // Closing flushes the bytes before a viewer opens the file by its path. The broken file is
        // closed by its destructor when SetUp returns.
        file.close();
        QFile broken(dir.filePath("broken.png"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("not a picture");
        server.setRoute("/shot.png", {200, pngBytes({60, 30})});
        server.setRoute("/missing.png", {404, "no"});
        server.setRoute("/slow.png", {200, pngBytes(), true, {}, 10});
        ASSERT_TRUE(server.listening());
    }

    // Declared before the server, so it is destroyed after it; the folder and both files go away
    // with this member.
    QTemporaryDir dir;
    QString local;
    LoopbackFixtureServer server;
};

TEST_F(ImageViewer, ShowsTheLocalFileFirstAndTheFailureViewsOtherwise)
{
    struct Case {
        const char* name;
        ChatAttachmentPreviewSource source;
        State state;
        QString title;
    };
    // A local path of blanks counts as none, but a path that names a missing or unreadable file is
    // final: gone.png ends in LoadFailed although its remote address would have loaded.
    // Unavailable is left for the case where both sources are blank.
    const QList<Case> cases = {
        {"local before remote", source("shot.png", local, server.url("/shot.png")), State::Image, {}},
        {"a blank local path falls to the remote", source("shot.png", QString("  "), server.url("/shot.png")),
         State::Image, {}},
        {"a local file that is no picture", source("broken.png", dir.filePath("broken.png"), {}), State::LoadFailed,
         "Could not load image"},
        {"a local file that is gone", source("gone.png", dir.filePath("gone.png"), server.url("/shot.png")),
         State::LoadFailed, "Could not load image"},
        {"a remote that fails", source("missing.png", {}, server.url("/missing.png")), State::LoadFailed,
         "Could not load image"},
        {"a remote that is no web address", source("x.png", {}, QString("ftp://files/x.png")), State::LoadFailed,
         "Could not load image"},
        {"neither", source("nothing.png", QString(" "), QString(" ")), State::Unavailable, "Image unavailable"},
    };
    for (const Case& c : cases) {
        Viewer viewer(c.source);
        // The result of the wait is not checked here. If it runs out, the state is still Loading
        // and the next line fails with the name of the case.
        processEventsWhile([&] { return viewer.bodyState() == State::Loading; }, 10000);
        EXPECT_EQ(viewer.bodyState(), c.state) << c.name;
        EXPECT_EQ(failureTitle(viewer), c.title) << c.name;
        if (!c.title.isEmpty()) {
            EXPECT_TRUE(showsText(viewer, c.source.fileName)) << c.name << ": the file name under the title";
        }
    }
    // Three cases carry this address: the first, the blank local path and gone.png. Only the blank
    // one may fetch it, so a count of 2 would mean that a local path was passed over or that a
    // failed local file fell back to the remote.
    EXPECT_EQ(server.requestCount("/shot.png"), 1) << "only the case without a local path fetches";
}

TEST_F(ImageViewer, ARemotePictureShowsTheSpinnerUntilItHasLoaded)
{
    Viewer stalled(source("slow.png", {}, server.url("/slow.png")));
    stalled.resize(400, 300);
    stalled.show();
    // Waits until the request has reached the server, and then a little longer, so Loading is
    // checked with a fetch under way and not merely before it began. The viewer is shown first
    // because isVisible is false for a child of a hidden window.
    processEventsWhile([&] { return server.requestCount("/slow.png") == 0; }, 5000);
    QTest::qWait(100);
    EXPECT_EQ(stalled.bodyState(), State::Loading);
    const auto* spinner = stalled.findChild<OrvaneSpinner*>("imageViewerSpinner");
    ASSERT_NE(spinner, nullptr);
    EXPECT_TRUE(spinner->isVisible());

    Viewer loaded(source("shot.png", {}, server.url("/shot.png")));
    ASSERT_TRUE(processEventsWhile([&] { return loaded.bodyState() == State::Loading; }, 10000));
    ASSERT_EQ(loaded.bodyState(), State::Image);
    // 60 by 30 is the served picture; the local file would give 40 by 20.
    EXPECT_EQ(loaded.zoomSurface()->image().size(), QSize(60, 30));
}

TEST_F(ImageViewer, ZoomStopsAtAQuarterAndAtEightTimesTheFittedSize)
{
    Viewer viewer(source("shot.png", local, {}));
    viewer.resize(400, 200);
    viewer.show();
    ChatAttachmentImageZoomSurface* surface = viewer.zoomSurface();
    ASSERT_NE(surface, nullptr);
    // The rectangle before any zooming is the measure for both limits, so it has to be read before
    // the first wheel event.
    const QRectF fitted = surface->pictureRect();
    ASSERT_GT(fitted.width(), 0);

    // Sixty notches of 120, one standard wheel step each, must be enough to run into the upper
    // limit. If a notch multiplies the zoom, a factor below about 1.035 would stop short of 8 and
    // fail here.
    for (int i = 0; i < 60; ++i) {
        QWheelEvent in(QPointF(10, 10), surface->mapToGlobal(QPointF(10, 10)), {}, {0, 120}, Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(surface, &in);
    }
    EXPECT_DOUBLE_EQ(surface->zoom(), 8.0);
    EXPECT_NEAR(surface->pictureRect().width(), fitted.width() * 8, 0.01);

    // Goes round the wheel to show that the setter itself holds the lower limit: 0.01 becomes
    // 0.25. The widths get a tolerance because they come out of rectangle arithmetic.
    surface->setZoom(0.01);
    EXPECT_DOUBLE_EQ(surface->zoom(), 0.25);
    EXPECT_NEAR(surface->pictureRect().width(), fitted.width() / 4, 0.01);
}

TEST_F(ImageViewer, ASentImageChipOpensTheViewerWhichClosesOnEscape)
{
    QWidget window;
    window.resize(900, 700);
    MessageAttachmentModel image;
    image.fileName = "shot.png";
    image.mimeType = "image/png";
    image.storageUrl = server.url("/shot.png");
    // Copied from the image with its address, so only the name and the type can be why this chip
    // has no tap.
    MessageAttachmentModel pdf = image;
    pdf.fileName = "notes.pdf";
    pdf.mimeType = "application/pdf";
    AiUserMessageContentInputs inputs;
    inputs.attachments = {image, pdf};
    auto* content = new AiUserMessageContent(inputs, &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const QList<AiComposerChipPillWidget*> chips = content->chips();
    ASSERT_EQ(chips.size(), 2);
    EXPECT_FALSE(chips[1]->hasTap()) << "only images open the viewer";
    ASSERT_TRUE(chips[0]->hasTap());
    QTest::mouseClick(chips[0], Qt::LeftButton, {}, chips[0]->rect().center());

    OrvaneModalRoute* route = OrvaneModalRoute::topOf(&window);
    ASSERT_NE(route, nullptr);
    auto* viewer = route->findChild<Viewer*>();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(showsText(*viewer, "shot.png")) << "the file name pill";
    processEventsWhile([&] { return viewer->bodyState() == State::Loading; }, 10000);
    EXPECT_EQ(viewer->bodyState(), State::Image);
    // The viewer may take at most nine tenths of the window: 810 of 900 wide and 630 of 700 high.
    EXPECT_LE(viewer->width(), int(900 * 0.9));
    EXPECT_LE(viewer->height(), int(700 * 0.9));

    // Closing may delete the route, and a plain pointer would then dangle. The guarded one turns
    // null, so both the wait and the last check accept a route that is closed or already gone.
    QPointer<OrvaneModalRoute> open(route);
    QTest::keyClick(viewer, Qt::Key_Escape);
    processEventsWhile([&] { return open && open->isOpen(); }, 2000);
    EXPECT_TRUE(!open || !open->isOpen());
}

} // namespace
