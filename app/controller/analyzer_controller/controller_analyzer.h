#pragma once
// Whether the project's analyzer is running: set and cleared by whoever runs
// it; the code editor waits for it to stay idle before it primes navigation.

#include <QObject>

class ControllerAnalyzer : public QObject {
    Q_OBJECT
public:
    ControllerAnalyzer() = default;

    bool isAnalyzing() const { return m_analyzing; }
    void setAnalyzing(bool analyzing)
    {
        if (analyzing == m_analyzing)
            return;
        m_analyzing = analyzing;
        Q_EMIT changed();
    }

Q_SIGNALS:
    void changed();

private:
    bool m_analyzing = false;
};
