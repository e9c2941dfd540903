// The outbox writes one RFC 5322 file per mail and lets no caller text become a header.

#include "firebase/common/mail_outbox.h"
#include "support/fake_clock.h"
#include "infra/clock/app_store_clock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using orvane::platform::firebase::MailOutbox;
using orvane::platform::firebase::OutgoingMail;

// Sends mails through a MailOutbox and checks the files it leaves in its folder. The first test
// reads a message back byte for byte where the format matters: header order, encoded subject, date
// and line ends. The second hands over recipients and subjects that would break a header and
// expects a failed result and no file.
TEST(MailOutbox, WritesOneMessageFilePerMail)
{
    QTemporaryDir folder;
    const QDateTime now(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
    FakeClock fakeClock(now);
    FakeClockScope scope(fakeClock);
    MailOutbox outbox(QDir(folder.path()).filePath("outbox"), "Orvane Rezidez <no-reply@localhost>", appStoreClock());

    const auto first = outbox.send({"ada@example.com", "Héllo", "line one\nline two"});
    ASSERT_TRUE(first.ok()) << first.error().toStdString();
    const auto second = outbox.send({"bob@example.com", "Plain", "x"});
    ASSERT_TRUE(second.ok());
    EXPECT_NE(first.value(), second.value());
    // Both mails are sent at the same fake time, so the file names must differ by more than the
    // time.
    EXPECT_EQ(QDir(outbox.folder()).entryList({"*.eml"}, QDir::Files).size(), 2);

    QFile file(first.value());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.startsWith("From: Orvane Rezidez <no-reply@localhost>\r\n"));
    EXPECT_TRUE(text.contains("\r\nTo: ada@example.com\r\n"));
    EXPECT_TRUE(text.contains("\r\nSubject: =?UTF-8?B?" + QString("Héllo").toUtf8().toBase64() + "?=\r\n"));
    EXPECT_TRUE(text.contains("\r\nDate: Wed, 04 Mar 2026 05:06:07 +0000\r\n"));
    EXPECT_TRUE(text.contains("Content-Type: text/plain; charset=UTF-8\r\n"));
    // A blank line ends the headers, and the body's bare "\n" has become "\r\n", with one more at
    // the end.
    EXPECT_TRUE(text.endsWith("\r\n\r\nline one\r\nline two\r\n"));
}

TEST(MailOutbox, RefusesHeaderInjection)
{
    QTemporaryDir folder;
    MailOutbox outbox(folder.path(), "no-reply@localhost");
    // Each entry is wrong in one field only: a line break, a second address, a display name or no
    // address at all in the recipient, then a CRLF, a lone LF or 201 characters in the subject.
    const std::vector<OutgoingMail> refused = {
        {"ada@example.com\r\nBcc: all@example.com", "Hi", "x"},
        {"ada@example.com, eve@example.com", "Hi", "x"},
        {"Ada <ada@example.com>", "Hi", "x"},
        {"not-an-address", "Hi", "x"},
        {"ada@example.com", "Hi\r\nBcc: eve@example.com", "x"},
        {"ada@example.com", "Hi\nthere", "x"},
        {"ada@example.com", QString(201, QLatin1Char('s')), "x"},
    };
    for (const OutgoingMail& mail : refused)
        EXPECT_FALSE(outbox.send(mail).ok()) << mail.to.toStdString() << " / " << mail.subject.toStdString();
    EXPECT_TRUE(QDir(folder.path()).entryList({"*.eml"}, QDir::Files).isEmpty());
}

} // namespace
