#pragma once
// The language services of the open project. Stand-in until the language
// services land: attaching remembers the analysis root and the project type.

#include <QObject>
#include <QString>

class ControllerEditorLanguage : public QObject {
    Q_OBJECT
public:
    ControllerEditorLanguage() = default;

    void attachProject(const QString& analysisRoot, const QString& typeId)
    {
        m_analysisRoot = analysisRoot;
        m_typeId = typeId;
        Q_EMIT changed();
    }

    const QString& analysisRoot() const { return m_analysisRoot; }
    const QString& typeId() const { return m_typeId; }

Q_SIGNALS:
    void changed();

private:
    QString m_analysisRoot;
    QString m_typeId;
};
