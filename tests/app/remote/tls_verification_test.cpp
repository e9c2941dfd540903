// Both callable transports verify TLS: a server with a self-signed certificate
// is refused by the functions client (which then tries the plain POST once) and
// by the plain POST itself; no request body ever leaves.

#include "remote/services/services.h"
#include "remote_fixture.h"

#include "remote/services/callable_failure.h"
#include "support/console_capture.h"
#include "remote/services/windows_firebase_callable_helper.h"

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpServer>

#include <nlohmann/json.hpp>

namespace {

using namespace std::chrono_literals;

// Accepts TLS connections with a throwaway self-signed certificate and counts
// the bytes that arrive decrypted (none, when clients verify).
class SelfSignedTlsServer final : public QTcpServer {
public:
    QSslCertificate certificate;
    QSslKey key;
    qint64 receivedBytes = 0;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setLocalCertificate(certificate);
        socket->setPrivateKey(key);
        connect(socket, &QSslSocket::readyRead, socket, [this, socket] { receivedBytes += socket->readAll().size(); });
        socket->startServerEncryption();
    }
};

class TlsVerificationTest : public LocalEndpointFixture {
protected:
    void SetUp() override
    {
        LocalEndpointFixture::SetUp();
        if (QStandardPaths::findExecutable("openssl").isEmpty() || !QSslSocket::supportsSsl())
            GTEST_SKIP() << "needs the openssl program and Qt's TLS backend";
        const QString keyPath = m_folder.filePath("key.pem");
        const QString certPath = m_folder.filePath("cert.pem");
        QProcess openssl;
        openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", keyPath, "-out", certPath,
                                  "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
        ASSERT_TRUE(openssl.waitForFinished(60000));
        ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
        QFile keyFile(keyPath), certFile(certPath);
        ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly) && certFile.open(QIODevice::ReadOnly));
        tls.key = QSslKey(keyFile.readAll(), QSsl::Rsa);
        tls.certificate = QSslCertificate(certFile.readAll());
        ASSERT_FALSE(tls.key.isNull());
        ASSERT_TRUE(tls.listen(QHostAddress::LocalHost));
        address = QStringLiteral("https://127.0.0.1:%1").arg(tls.serverPort());
    }

    SelfSignedTlsServer tls;
    QString address;
};

TEST_F(TlsVerificationTest, PlainPostRefusesAnUntrustedCertificate)
{
    tokens->signedIn = true;
    tokens->token = QStringLiteral("must-not-leak");
    try {
        runTask(WindowsFirebaseCallableHelper::invokeUrl(nlohmann::ordered_json::object(), 5s, address + "/x"));
        ADD_FAILURE() << "no failure";
    } catch (const HttpTransportException& error) {
        EXPECT_TRUE(error.tls()) << error.what();
        EXPECT_TRUE(CallableFailure::isNativeTlsFailure(error));
    }
    EXPECT_EQ(tls.receivedBytes, 0);
}

TEST_F(TlsVerificationTest, FunctionsClientRefusesItAndTheFallbackToo)
{
    setSetting(SettingKey::endpointTemplate, address + "/{name}");
    setOnline(services, true);
    ConsoleCapture console;
    EXPECT_THROW(runTask(services.createTokenCheckout(5)), HttpTransportException);
    EXPECT_TRUE(console.contains("createTokenCheckout: native TLS failed, retrying over HTTP"));
    EXPECT_EQ(tls.receivedBytes, 0);
}

} // namespace
