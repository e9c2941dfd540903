#pragma once
// The application's editor host for the code pane. Stand-in until the editor
// host lands: a plain text view of the bound file that reports user edits
// through onChanged (never while read-only, never for a text it was given).

#include "model/ide/code_editor_theme_id.h"

#include <QWidget>

#include <functional>

class QPlainTextEdit;

class OrvaneScrivEditorWidget : public QWidget {
    Q_OBJECT
public:
    using OnChanged = std::function<void(const QString& text, const QString& path)>;

    explicit OrvaneScrivEditorWidget(QWidget* parent = nullptr);

    // The pane hands the host a new file or new text on every rebuild; the
    // same host stays across file switches.
    void update(const QString& relativePath, const QString& content, CodeEditorThemeId themeId, OnChanged onChanged,
                bool readOnly);

    const QString& relativePath() const { return m_path; }
    bool isReadOnly() const { return m_readOnly; }
    QString text() const;
    QPlainTextEdit* textView() const { return m_view; }

private:
    QPlainTextEdit* m_view;
    QString m_path;
    OnChanged m_onChanged;
    bool m_readOnly = true;
    bool m_applying = false;
};
