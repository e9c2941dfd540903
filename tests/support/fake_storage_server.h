#pragma once
// A stand-in of the Firebase Storage REST API (v0) on 127.0.0.1, kept in
// memory: multipart and resumable uploads, downloads (with the ID token or an
// object's download token), metadata, prefix listings with pages, deletes.
// Requests must carry "Authorization: Firebase <acceptedToken>"; objects below
// "private/" are refused to everyone (403), so a test sees the rules refuse.
// Every request is counted by its kind ("upload-chunk", "download" ...).

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>

#include <memory>

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponder;

class FakeStorageServer : public QObject {
    Q_OBJECT
public:
    struct Object {
        QByteArray bytes;
        QString contentType;
        QMap<QString, QString> metadata;
        QString downloadToken;
    };

    explicit FakeStorageServer(QString acceptedToken);
    ~FakeStorageServer() override;

    // "127.0.0.1:PORT", as an emulator host setting names it.
    QString host() const;
    QMap<QString, Object> objects; // by full path
    // Where resumable uploads are told to send their chunks ("host:port");
    // empty: this server.
    QString uploadHost;
    // The resumable chunk of this number (from 0) fails once with 503 after
    // the server kept `keptOfFailedChunk` of its bytes; -1: none fails.
    int failChunkOnce = -1;
    qint64 keptOfFailedChunk = 0;
    int count(const QString& kind) const { return m_counts.value(kind); }

private:
    void serve(const QHttpServerRequest& request, QHttpServerResponder& responder);

    std::unique_ptr<QHttpServer> m_server;
    quint16 m_port = 0;
    QString m_token;
    QHash<QString, int> m_counts;
    struct Upload {
        QString name;
        QString contentType;
        QMap<QString, QString> metadata;
        QByteArray bytes;
    };
    QHash<QString, Upload> m_uploads;
    int m_nextUpload = 1;
    int m_chunksSeen = 0;
};
