#pragma once
// A field that edits a name in place (a file in the tree, a chat's title). It
// ends in exactly one of commit or cancel:
//  - commit: Enter, a press outside the field, or losing focus once armed;
//    the submit action gets the text as typed (not trimmed, not validated:
//    the caller validates);
//  - cancel: Escape (consumed), even after edits.
// On the turn after it is first shown it takes focus and selects the whole
// text, and only then is armed, so the focus it gains at the start can never
// commit the unchanged name. Focus taken by a popup (a context menu) or by
// another window is not a loss.

#include "infra/theme_helper/style_specs.h"

#include <QWidget>

#include <functional>

class OrvaneTextField;

class OrvaneInlineRenameField : public QWidget {
    Q_OBJECT
public:
    OrvaneInlineRenameField(const QString& initialText, const TextStyleSpec& style,
                            std::function<void(const QString&)> onSubmit, std::function<void()> onCancel,
                            bool compact = false, QWidget* parent = nullptr);

    bool isDone() const { return m_done; }
    bool isArmed() const { return m_armed; }
    OrvaneTextField* field() const { return m_field; }
    QString text() const;

    void commit();
    void cancel();

    // The outline at rest, focused and otherwise; the padding by `compact`.
    static FieldDecoration decoration(bool compact);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void releaseFocus();

    OrvaneTextField* m_field;
    std::function<void(const QString&)> m_onSubmit;
    std::function<void()> m_onCancel;
    bool m_done = false;
    bool m_armed = false;
    bool m_shown = false;
};
