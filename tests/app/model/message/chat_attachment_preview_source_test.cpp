/*
 * Checks that a preview source built from a pending file or a sent message reports its image
 * status, local preview and stored address correctly.
 */
#include "model/message/chat_attachment_preview_source.h"

#include <gtest/gtest.h>

TEST(ChatAttachmentPreviewSource, PendingFilesPreviewFromDiskSentOnesFromTheirAddress)
{
    // The last value is the local path; a single blank must count as no path.
    const auto pending = ChatAttachmentPreviewSource::fromPending({"p", "a.png", "image/png", 3, " "});
    EXPECT_TRUE(pending.isImage());
    EXPECT_FALSE(pending.hasLocalPreview()) << "a blank path is no preview";

    MessageAttachmentModel sent;
    sent.fileName = "logo.svg";
    sent.mimeType = "image/svg+xml";
    EXPECT_EQ(ChatAttachmentPreviewSource::fromMessage(sent).storageUrl, std::nullopt);
    // An SVG is not treated as an image here, despite its image/ type.
    EXPECT_FALSE(ChatAttachmentPreviewSource::fromMessage(sent).isImage());
    sent.storageUrl = "https://files.example/logo.svg";
    EXPECT_EQ(ChatAttachmentPreviewSource::fromMessage(sent).storageUrl, sent.storageUrl);
}
