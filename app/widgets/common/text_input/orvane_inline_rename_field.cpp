/*
 * Wraps a text field for editing a name in place and ends the edit once, by commit or by cancel.
 * Submitting, a tap outside and a loss of focus lead to commit, Escape to cancel; both set m_done,
 * so the first to come wins and later ones return at once. The first show posts the focusing and
 * selecting of the text, and only after that does a loss of focus count.
 */
#include "widgets/common/text_input/orvane_inline_rename_field.h"

#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/text_input/orvane_text_field.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

OrvaneInlineRenameField::OrvaneInlineRenameField(const QString& initialText, const TextStyleSpec& style,
                                                 std::function<void(const QString&)> onSubmit,
                                                 std::function<void()> onCancel, bool compact, QWidget* parent)
    : QWidget(parent), m_onSubmit(std::move(onSubmit)), m_onCancel(std::move(onCancel))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    OrvaneTextField::Options options;
    options.style = style;
    options.textAlignVertical = Qt::AlignVCenter;
    options.decoration = decoration(compact);
    options.onSubmitted = [this](const QString&) { commit(); };
    options.onTapOutside = [this] { commit(); };
    m_field = new OrvaneTextField(options);
    m_field->setText(initialText);
    layout->addWidget(m_field);
    setFocusProxy(m_field);
    // Key and focus events go to the inner editor, not to this wrapper, so they have to be caught
    // there.
    m_field->editor()->installEventFilter(this);
}

FieldDecoration OrvaneInlineRenameField::decoration(bool compact)
{
    const auto outline = [](double alpha) { return BorderSide{ThemeHelper::primary.at(alpha), 2.0}; };
    FieldDecoration decoration;
    decoration.dense = true;
    decoration.filled = false;
    decoration.contentPadding = compact ? QMarginsF(6, 4, 6, 4) : QMarginsF(8, 8, 8, 8);
    decoration.borderRadius = 4.0;
    decoration.enabledBorder = outline(0.45);
    decoration.focusedBorder = BorderSide{ThemeHelper::primary, 2.0};
    decoration.border = outline(0.6);
    return decoration;
}

QString OrvaneInlineRenameField::text() const
{
    return m_field->text();
}

void OrvaneInlineRenameField::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first show takes the focus; hiding and showing the field again leaves the user's
    // selection alone.
    if (m_shown)
        return;
    m_shown = true;
    GuardedScope::post(this, [this] {
        if (m_done)
            return;
        m_field->editor()->setFocus(Qt::OtherFocusReason);
        m_field->selectAll();
        m_armed = true;
    });
}

bool OrvaneInlineRenameField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field->editor()) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape) {
                cancel();
                return true;
            }
        } else if (event->type() == QEvent::ShortcutOverride) {
            // Escape belongs to this field before any dialog or window shortcut.
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                // Accepting the override makes Qt deliver Escape as an ordinary key press, which
                // the branch above turns into a cancel.
                event->accept();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // A popup or a switch to another window takes the focus only for a while, so the edit
            // stays open.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (m_armed && !m_done && reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
                commit();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void OrvaneInlineRenameField::releaseFocus()
{
    if (QWidget* editor = m_field->editor(); editor->hasFocus())
        editor->clearFocus();
}

void OrvaneInlineRenameField::commit()
{
    if (m_done)
        return;
    // Set before the focus is released, because the resulting FocusOut would otherwise enter
    // commit a second time.
    m_done = true;
    const QString value = m_field->text();
    // Releasing the focus can run code that deletes this field, so the text is read beforehand and
    // the callback runs only if the field still exists.
    const QPointer<OrvaneInlineRenameField> self(this);
    releaseFocus();
    if (self && m_onSubmit)
        m_onSubmit(value);
}

void OrvaneInlineRenameField::cancel()
{
    if (m_done)
        return;
    // Set first here too, or the FocusOut from releasing the focus would submit the text the user
    // has just given up.
    m_done = true;
    const QPointer<OrvaneInlineRenameField> self(this);
    releaseFocus();
    if (self && m_onCancel)
        m_onCancel();
}
