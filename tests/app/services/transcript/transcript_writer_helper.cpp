// Writes one chat's transcript again and again, a message longer each time,
// printing "written N" after each complete write, until it is killed.
// Arguments: chat id, project id (HOME decides the folder).

#include "model/message/message_model.h"
#include "services/message/ai_chat_local_transcript_store.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString chatId = QString::fromLocal8Bit(argv[1]);
    const QString projectId = QString::fromLocal8Bit(argv[2]);
    QList<MessageModel> messages;
    AiChatLocalTranscriptStore store;
    QTextStream out(stdout);
    for (int n = 1;; ++n) {
        MessageModel message;
        message.uid = QStringLiteral("m%1").arg(n);
        message.chatId = chatId;
        message.projectId = projectId;
        message.content = QString(2000 + n * 50, QChar('a' + n % 26));
        message.createdAt = QDateTime::fromMSecsSinceEpoch(1700000000000LL + n, Qt::UTC);
        messages.append(message);
        bool done = false;
        auto write = [&]() -> QCoro::Task<void> {
            auto saveNowTask = store.saveNow(chatId, messages, projectId, {});
            co_await saveNowTask;
            done = true;
        }();
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        out << "written " << n << Qt::endl;
    }
}
