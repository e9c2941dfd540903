/*
 * Checks a mail's recipient and subject, builds the whole message in memory and puts it into the
 * outbox folder through a QSaveFile, so a failed write leaves nothing under the final name. One
 * clock reading and one random part serve both the headers and the file name, which ties a file to
 * its Message-ID.
 */
#include "firebase/common/mail_outbox.h"
#include "firebase/common/private_files.h"

#include "orvane/platform/firebase/store_clock.h"

#include <QDir>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>

namespace orvane::platform::firebase {

namespace {

// CR, LF and tab all lie below 0x20; an empty text passes.
bool isHeaderSafe(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QChar(0x2028) || c == QChar(0x2029))
            return false;
    return true;
}

// RFC 2047 encoded word when the text is not plain ASCII.
QByteArray headerText(const QString& text)
{
    bool ascii = true;
    for (const QChar c : text)
        ascii = ascii && c.unicode() < 0x80;
    // One character decides for the whole text: "Hi" stays as it is, "é" (bytes C3 A9) becomes
    // =?UTF-8?B?w6k=?=.
    if (ascii)
        return text.toLatin1();
    return QByteArrayLiteral("=?UTF-8?B?") + text.toUtf8().toBase64() + QByteArrayLiteral("?=");
}

QString randomPart()
{
    return QString::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, QLatin1Char('0'));
}

QByteArray crlfLines(const QString& text)
{
    QString normalized = text;
    // CRLF pairs go first: were lone CRs replaced before them, each pair would turn into two line
    // breaks.
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return normalized.toUtf8().replace('\n', QByteArrayLiteral("\r\n"));
}

} // namespace

MailOutbox::MailOutbox(QString folder, QString fromAddress, std::shared_ptr<platform::firebase::StoreClock> clock)
    : m_folder(std::move(folder)), m_from(std::move(fromAddress)),
      m_clock(clock ? std::move(clock) : platform::firebase::systemStoreClock())
{
}

bool MailOutbox::isMailAddress(const QString& address)
{
    // The $ also matches before a final line feed, but isHeaderSafe has refused such an address by
    // then.
    static const QRegularExpression shape(QStringLiteral("^[^@\\s<>,;\"]+@[^@\\s<>,;\"]+\\.[^@\\s<>,;\"]+$"));
    return address.size() <= 254 && isHeaderSafe(address) && shape.match(address).hasMatch();
}

LocalResult<QString> MailOutbox::send(const OutgoingMail& mail)
{
    if (!isMailAddress(mail.to))
        return LocalResult<QString>::failure(QStringLiteral("invalid recipient address"));
    if (!isHeaderSafe(mail.subject) || mail.subject.size() > 200)
        return LocalResult<QString>::failure(QStringLiteral("invalid subject"));
    if (!ensurePrivateFolder(m_folder))
        return LocalResult<QString>::failure(QStringLiteral("cannot create the outbox folder"));

    const QDateTime now = m_clock->nowUtc().toUTC();
    const QString id = randomPart();
    QByteArray message;
    message += "From: " + headerText(m_from) + "\r\n";
    message += "To: " + mail.to.toUtf8() + "\r\n";
    message += "Subject: " + headerText(mail.subject) + "\r\n";
    // The C locale keeps day and month names English, and the fixed +0000 is right only because
    // now is in UTC.
    message += "Date: " + QLocale::c().toString(now, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss +0000")).toLatin1() + "\r\n";
    message += "Message-ID: <" + id.toLatin1() + "@localhost>\r\n";
    message += "MIME-Version: 1.0\r\n";
    message += "Content-Type: text/plain; charset=UTF-8\r\n";
    message += "Content-Transfer-Encoding: 8bit\r\n";
    message += "\r\n";
    message += crlfLines(mail.text);
    if (!message.endsWith("\r\n"))
        message += "\r\n";

    const QString name = now.toString(QStringLiteral("yyyyMMdd'T'HHmmsszzz")) + QLatin1Char('-') + id + QStringLiteral(".eml");
    const QString path = QDir(m_folder).filePath(name);
    QSaveFile file(path);
    // The mode is set while the file is still empty, before any of the mail is in it.
    if (file.open(QIODevice::WriteOnly))
        makeOwnerOnly(file);
    // isOpen covers a failed open above. Returning without a commit makes QSaveFile discard its
    // temporary file.
    if (!file.isOpen() || file.write(message) != message.size() || !file.commit())
        return LocalResult<QString>::failure(QStringLiteral("cannot write ") + path);
    return LocalResult<QString>::success(path);
}

} // namespace orvane::platform::firebase
