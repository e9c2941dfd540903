#pragma once
// The language services of the open project. Stand-in until the language
// services land: attaching remembers the analysis root and the project type;
// the status is noRoot without a root and ready with one (no server runs).

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

enum class EditorLanguageStatus { idle, starting, ready, noRoot, serverFailed };

class ControllerEditorLanguage : public QObject {
    Q_OBJECT
public:
    ControllerEditorLanguage() = default;

    void attachProject(const QString& analysisRoot, const QString& typeId)
    {
        m_analysisRoot = analysisRoot;
        m_typeId = typeId;
        m_status = analysisRoot.isEmpty() ? EditorLanguageStatus::noRoot : EditorLanguageStatus::ready;
        Q_EMIT changed();
    }

    // Stops the project's language services; with none running, forgets the root.
    QCoro::Task<void> detach()
    {
        m_analysisRoot.clear();
        m_typeId.clear();
        m_status = EditorLanguageStatus::idle;
        Q_EMIT changed();
        co_return;
    }

    const QString& analysisRoot() const { return m_analysisRoot; }
    const QString& typeId() const { return m_typeId; }
    EditorLanguageStatus status() const { return m_status; }

Q_SIGNALS:
    void changed();

private:
    QString m_analysisRoot;
    QString m_typeId;
    EditorLanguageStatus m_status = EditorLanguageStatus::idle;
};
