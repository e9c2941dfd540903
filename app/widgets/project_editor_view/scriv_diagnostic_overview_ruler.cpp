/*
 * Draws diagnostics as marks on a narrow strip and turns a press near one into a scroll, a caret
 * move and a popup offering a fix. refresh() rebuilds m_marks, and both painting and hit-testing
 * map that list onto the strip's height by the current line count. The popup sits in a layer owned
 * by the window, not by the ruler, so m_popupEntry tracks it and dismissPopup() has to remove it.
 * From the popup, askAiToFix() starts a coroutine that holds its own reference to the assistant. A
 * popup pending in the IDE session is taken only once the strip has a size.
 */
#include "widgets/project_editor_view/scriv_diagnostic_overview_ruler.h"

#include "controller/ide_session_controller/controller_ide_session.h"
#include "services/project/ai_security_rules.h"
#include "services/scrivel/controller.h"
#include "services/scrivel/scalar_offsets.h"
#include "services/scrivel/scroll.h"
#include "infra/custom_text_size/custom_text_size.h"
#include "infra/async/event_loop_yield.h"
#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/orvane_palette.h"
#include "infra/theme_helper/theme_roles.h"
#include "widgets/common/themed_label.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/common/interactive/orvane_ink_well.h"
#include "widgets/popup/orvane_popup_panel.h"
#include "widgets/project_editor_view/editor_controllers/editor_controllers.h"
#include "widgets/project_editor_view/scriv_ask_ai_assistant.h"

#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

constexpr int popupWidth = 280;
constexpr int popupMaxFrames = 12;
const QString chatsLoadingNotice = QStringLiteral("The assistant's chats are still loading. Try again in a moment.");
const QColor titleColor = OrvanePalette::text;
const QColor popupMutedColor = OrvanePalette::textMuted;

constexpr LabelLook diagnosticLabelLook{.font = LabelLook::Font::label, .format = Qt::AutoText};

// A 14 px icon in a small ink well; the copy button swaps it while copied.
OrvaneInkWell* diagnosticIconButton(QLabel* icon)
{
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(icon);
    auto* well = new OrvaneInkWell(holder);
    well->setBorderRadius(4);
    return well;
}

// Copies "path:line\nmessage"; the icon shows a check for 1.4 s after.
OrvaneInkWell* copyButton(const QString& text)
{
    QLabel* icon = MaterialIcons::label(QStringLiteral("content_copy"), 14, popupMutedColor);
    OrvaneInkWell* well = diagnosticIconButton(icon);
    well->setObjectName(QStringLiteral("diagnosticCopyButton"));
    well->setToolTip(QStringLiteral("Copy error"));
    // The callbacks watch the button through this pointer and capture the icon raw, so they touch
    // the icon only after the button is known to exist.
    QPointer<OrvaneInkWell> guard = well;
    well->setOnTap([guard, icon, text] {
        // Leaving early here also leaves the icon alone, so the check mark appears only after text
        // has really been put on the clipboard.
        if (text.isEmpty())
            return;
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!clipboard)
            return;
        clipboard->setText(text);
        if (!guard)
            return;
        icon->setPixmap(MaterialIcons::icon(QStringLiteral("check"), 14, ThemeRole::copiedMark.toQColor()).pixmap(14, 14));
        guard->setToolTip(QStringLiteral("Copied"));
        // The button is the timer's context object, so the callback is dropped if the popup is
        // deleted before the 1.4 s have passed.
        QTimer::singleShot(1400, guard, [guard, icon] {
            icon->setPixmap(MaterialIcons::icon(QStringLiteral("content_copy"), 14, popupMutedColor).pixmap(14, 14));
            guard->setToolTip(QStringLiteral("Copy error"));
        });
    });
    return well;
}

// The "Ask AI to fix it" row: hover and press tint the box behind it.
class AskAiFixButton : public QWidget {
public:
    explicit AskAiFixButton(std::function<void()> onTap)
    {
        setObjectName(QStringLiteral("askAiFixButton"));
        auto* row = new QWidget;
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(8, 7, 8, 7);
        rowLayout->setSpacing(8);
        rowLayout->addWidget(MaterialIcons::label(QStringLiteral("lightbulb_outline"), 15,
                                                  ThemeRole::fixSuggestionMark.toQColor()));
        rowLayout->addWidget(kitLabel(QStringLiteral("Ask AI to fix it"), CustomTextSize::size12(), 600, titleColor,
                                      nullptr, diagnosticLabelLook));
        rowLayout->addStretch(1);
        m_well = new OrvaneInkWell(row);
        m_well->setBorderRadius(6);
        m_well->setHoverColor(OrvanePalette::hoverOverlay);
        m_well->setHighlightColor(OrvanePalette::pressedOverlay);
        m_well->setSplashColor(OrvanePalette::hoverOverlay);
        m_well->setOnTap(std::move(onTap));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(6, 1, 6, 1);
        layout->addWidget(m_well);
    }
    OrvaneInkWell* well() const { return m_well; }

private:
    OrvaneInkWell* m_well;
};

// The popup's face: file and line, copy and close, the message, and the
// Ask-AI button, on the shared popup panel.
QWidget* diagnosticPopup(const QString& relativePath, int line, const QString& message, bool isError,
                         std::function<void()> onAskAi, std::function<void()> onClose)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(4, 10, 4, 6);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(8, 0, 8, 0);
    header->setSpacing(0);
    header->addWidget(isError ? MaterialIcons::label(QStringLiteral("error_outline"), 14,
                                                     QColor::fromRgba(ScrivDiagnosticOverviewRuler::errorColor))
                              : MaterialIcons::label(QStringLiteral("warning_amber"), 14,
                                                     QColor::fromRgba(ScrivDiagnosticOverviewRuler::warningColor)));
    header->addSpacing(6);
    const QString fileName = relativePath.section(QLatin1Char('/'), -1);
    QLabel* title =
        kitLabel(QStringLiteral("%1:%2").arg(fileName).arg(line), CustomTextSize::size11(), 600, titleColor, nullptr,
                 diagnosticLabelLook);
    title->setObjectName(QStringLiteral("diagnosticPopupTitle"));
    // With its size hint ignored and a minimum of 1 px, a long file name cannot widen the popup or
    // push the two buttons out. The title just takes the width they leave.
    title->setMinimumWidth(1);
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(title, 1);
    header->addWidget(copyButton(ScrivDiagnosticOverviewRuler::copyText(relativePath, line, message)));
    header->addSpacing(2);
    OrvaneInkWell* close = diagnosticIconButton(MaterialIcons::label(QStringLiteral("close"), 14, popupMutedColor));
    close->setObjectName(QStringLiteral("diagnosticCloseButton"));
    close->setOnTap(std::move(onClose));
    header->addWidget(close);
    column->addLayout(header);

    column->addSpacing(6);
    QLabel* text = kitLabel(message, CustomTextSize::size11(), 400, OrvanePalette::textSecondary, nullptr,
                            diagnosticLabelLook);
    text->setObjectName(QStringLiteral("diagnosticPopupMessage"));
    text->setWordWrap(true);
    text->setContentsMargins(8, 0, 8, 0);
    // At most four lines of 1.35.
    text->setMaximumHeight(int(std::ceil(QFontMetricsF(text->font()).height() * 1.35 * 4)));
    column->addWidget(text);

    column->addSpacing(6);
    column->addWidget(new AskAiFixButton(std::move(onAskAi)));
    return new OrvanePopupPanel(content, popupWidth, 8.0, 8.0, OrvanePalette::panel);
}

// A transparent layer over the whole window: a tap anywhere closes the popup.
class PopupLayer : public QWidget {
public:
    PopupLayer(QWidget* window, std::function<void()> onDismiss)
        : QWidget(window)
        , m_onDismiss(std::move(onDismiss))
    {
        setObjectName(QStringLiteral("diagnosticPopupLayer"));
        setGeometry(window->rect());
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // Accepting the press keeps it from travelling on to the window beneath, so the tap that
        // closes the popup does nothing else there.
        event->accept();
        if (m_onDismiss)
            m_onDismiss();
    }

private:
    std::function<void()> m_onDismiss;
};

} // namespace

// Either controller may be null, in which case its signals are not connected and the strip stays
// without marks or without a band. The connections use this ruler as context, so they end with it.
ScrivDiagnosticOverviewRuler::ScrivDiagnosticOverviewRuler(ScrivelController* controller,
                                                           ScrivelScrollController* scrollController,
                                                           std::shared_ptr<EditorControllers> controllers,
                                                           QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_scroll(scrollController)
    , m_controllers(std::move(controllers))
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_NoSystemBackground);
    if (controller) {
        connect(&controller->language(), &ScrivelLanguageSession::diagnosticsChanged, this, [this] { refresh(); });
        connect(controller, &ScrivelController::changed, this, [this] {
            // Line counts move the marks; only repaint when there are any.
            if (!m_marks.isEmpty())
                refresh();
        });
    }
    // Scrolling moves the band but not the marks, and the band is computed during painting, so a
    // repaint is enough.
    if (scrollController)
        connect(scrollController, &ScrivelScrollController::scrolled, this, [this] { update(); });
    if (ControllerIdeSession* session = ideSessionIfCreated())
        connect(session, &ControllerIdeSession::changed, this, [this] {
            // The session is looked up again instead of being captured, and the handler goes on
            // only when a popup is pending, as the signal also reports other changes.
            if (ControllerIdeSession* current = ideSessionIfCreated(); current && current->pendingDiagnosticPopup())
                tryShowPendingDiagnosticPopup();
        });
    refresh();
    // The first attempt has to wait: inside the constructor m_relativePath is still empty, because
    // the owner can call setRelativePath() only afterwards, and the strip has no place in a layout
    // yet.
    runAfterCurrentWork(this, [this] { tryShowPendingDiagnosticPopup(); });
}

ScrivDiagnosticOverviewRuler::~ScrivDiagnosticOverviewRuler()
{
    // The layer is a child of the window and would otherwise stay there, covering it, after the
    // ruler is gone.
    dismissPopup();
}

void ScrivDiagnosticOverviewRuler::setAskAiAssistant(std::shared_ptr<ScrivAskAiAssistant> assistant)
{
    m_assistant = std::move(assistant);
}

qint64 ScrivDiagnosticOverviewRuler::lineCountSafe() const
{
    // Never below 1, so that callers can use count - 1 as the upper bound of a clamp, even after
    // the controller has been deleted.
    return m_controller ? std::max<qint64>(m_controller->document().lineCount(), 1) : 1;
}

void ScrivDiagnosticOverviewRuler::refresh()
{
    m_marks = m_controller ? marksFor(m_controller->language().diagnostics(), lineCountSafe()) : QList<ScrivOverviewMark>{};
    // Without marks the strip is no target: the editor gets every pointer event.
    setAttribute(Qt::WA_TransparentForMouseEvents, m_marks.isEmpty());
    update();
}

QList<ScrivOverviewMark> ScrivDiagnosticOverviewRuler::marksFor(const QList<LspErrors>& diagnostics,
                                                                qint64 lineCount)
{
    if (lineCount < 1)
        return {};
    std::map<qint64, ScrivOverviewMark> byLine;
    for (const LspErrors& diagnostic : diagnostics) {
        if (diagnostic.severity != 1 && diagnostic.severity != 2)
            continue;
        const qint64 line = std::clamp<qint64>(
            diagnostic.range.value("start").toMap().value("line").toLongLong(), 0, lineCount - 1);
        auto found = byLine.find(line);
        if (found == byLine.end() || diagnostic.severity < found->second.severity)
            byLine[line] = ScrivOverviewMark{line, diagnostic.severity, diagnostic};
    }
    QList<ScrivOverviewMark> marks;
    for (const auto& [line, mark] : byLine)
        marks.append(mark);
    return marks;
}

std::optional<ScrivOverviewMark> ScrivDiagnosticOverviewRuler::markNear(const QList<ScrivOverviewMark>& marks,
                                                                        qint64 lineCount, double y, double height)
{
    if (marks.isEmpty() || height <= 0 || lineCount <= 0)
        return std::nullopt;
    const qint64 target = qint64(std::llround(std::clamp(y / height, 0.0, 1.0) * double(lineCount - 1)));
    const ScrivOverviewMark* nearest = nullptr;
    for (const ScrivOverviewMark& mark : marks) {
        if (!nearest || std::llabs(mark.line - target) < std::llabs(nearest->line - target))
            nearest = &mark;
    }
    // In short files 3 % would be less than a line or two: 10 lines give ceil(0.3) = 1, which is
    // raised to 2.
    const qint64 tolerance = std::max<qint64>(qint64(std::ceil(double(lineCount) * 0.03)), 2);
    if (std::llabs(nearest->line - target) > tolerance)
        return std::nullopt;
    return *nearest;
}

std::optional<ScrivOverviewBand> ScrivDiagnosticOverviewRuler::viewportFraction() const
{
    // The scroll metrics below describe a single view, so no band is given unless exactly one
    // scroll position is attached.
    if (!m_scroll || m_scroll->positions().size() != 1)
        return std::nullopt;
    const double max = ScrivelScrollControllerX::scrivMaxScrollExtent(*m_scroll);
    const double viewport = ScrivelScrollControllerX::scrivViewportDimension(*m_scroll);
    // Nothing to scroll means that the whole file is in view, so the band covers the full strip.
    if (max <= 0)
        return ScrivOverviewBand{1.0, 0.0};
    // The content height is the scroll range plus one viewport. A viewport of 400 with a range of
    // 1600 gives an extent of 0.2; scrolled to 800 the band starts at 0.4, and at the end it
    // starts at 0.8 and reaches exactly 1.0. The floor of 0.05 keeps the band visible in very long
    // files.
    const double extent = std::clamp(viewport / (max + viewport), 0.05, 1.0);
    const double start = std::clamp(ScrivelScrollControllerX::scrivPixels(*m_scroll) / (viewport + max), 0.0, 1.0);
    return ScrivOverviewBand{extent, start};
}

void ScrivDiagnosticOverviewRuler::openMark(ScrivOverviewMark mark)
{
    if (!m_controller)
        return;
    ScrivelController& controller = *m_controller;
    // A failed scroll is only logged, since placing the caret and showing the message are still
    // useful without it.
    try {
        controller.scrollToLine(mark.line, true);
    } catch (const std::exception& error) {
        qWarning().noquote() << "Overview ruler: scroll to line" << mark.line << "failed:" << error.what();
    }
    const qint64 character = mark.diagnostic.range.value("start").toMap().value("character").toLongLong();
    // Columns inside the editor count code points.
    const qint64 length = ScalarOffsets::scalarLength(controller.document().getLineText(mark.line));
    // The caret goes on the diagnostic without scrolling away from the line
    // just centred; the hold ends once that has been laid out.
    controller.view().holdViewport(true);
    // The column is limited to the line's present length, because the text may have changed since
    // the diagnostic was made: column 40 on a line of 12 puts the caret at 12, not in a later
    // line.
    controller.setSelectionSilently(
        TextSelection::collapsed(controller.document().getLineStartOffset(mark.line) + std::clamp<qint64>(character, 0, length)));
    // The release runs later, when the controller may already be gone, hence the guarded pointer
    // instead of the reference used above.
    QPointer<ScrivelController> guard = m_controller;
    runAfterCurrentWork(this, [guard] {
        if (guard)
            guard->view().holdViewport(false);
    });
    if (const std::optional<QPoint> anchor = popupAnchorForLine(mark.line))
        showFixPopup(*anchor, mark.severity == 1, int(mark.line + 1), mark.diagnostic.message);
}

QString ScrivDiagnosticOverviewRuler::snippetAroundLine(const QString& text, qint64 line)
{
    if (text.isEmpty())
        return {};
    const QStringList lines = text.split(QLatin1Char('\n'));
    const qint64 last = lines.size() - 1;
    const qint64 from = std::clamp<qint64>(line - 2, 0, last);
    const qint64 to = std::clamp<qint64>(line + 2, 0, last);
    QString result;
    for (qint64 i = from; i <= to; ++i) {
        result += i == line ? QStringLiteral("\u2192 ") : QStringLiteral("  ");
        result += QString::number(i + 1) + QStringLiteral(": ") + lines[i] + QLatin1Char('\n');
    }
    // Only the end is trimmed. The first line usually starts with the two spaces that align it
    // with the arrow line, and trimmed() would remove those too.
    qsizetype end = result.size();
    while (end > 0 && result[end - 1].isSpace())
        --end;
    return AiSecurityRules::redactSecrets(result.left(end));
}

ScrivAskAiFixRequest ScrivDiagnosticOverviewRuler::askAiFixRequest(const QString& relativePath, bool isError, int line,
                                                                   const QString& message, const QString& documentText)
{
    // Converts to the zero-based line that snippetAroundLine() expects; an input of 0 or less
    // becomes the first line. The snippet function applies the document's own limits afterwards.
    const qint64 zeroBased = std::clamp<qint64>(qint64(line) - 1, 0, 1048576);
    // Separators are unified first, because the title takes its file name from the last "/":
    // "lib\a.dart" would otherwise appear there as a whole path.
    const QString path = QString(relativePath).replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString snippet = snippetAroundLine(documentText, zeroBased);
    const QString kind = isError ? QStringLiteral("error") : QStringLiteral("warning");
    ScrivAskAiFixRequest request;
    request.title = QStringLiteral("Fix %1 in %2").arg(kind, path.section(QLatin1Char('/'), -1));
    QString prompt = QStringLiteral("Please fix this analyzer %1 in `%2` at line %3:\n").arg(kind, path).arg(line);
    // The message is appended instead of being filled in with arg(), so a percent sign followed by
    // a digit in it stays plain text.
    prompt += QStringLiteral("\n") + message.trimmed() + QStringLiteral("\n\n");
    // An empty document gives no snippet, and the prompt then ends after the message instead of
    // carrying an empty code block.
    if (!snippet.isEmpty())
        prompt += QStringLiteral("Code around the issue:\n```\n") + snippet + QStringLiteral("\n```\n");
    request.prompt = prompt;
    return request;
}

QString ScrivDiagnosticOverviewRuler::copyText(const QString& relativePath, int line, const QString& message)
{
    return (relativePath + QLatin1Char(':') + QString::number(line) + QLatin1Char('\n') + message).trimmed();
}

// Places the popup so that its right edge meets the anchor, then keeps it off the window's edges.
// In a 1000 x 700 window an anchor at (980, 300) gives (700, 300). An anchor at y = 650 is moved
// up to 540, which leaves 160 px below the popup's top.
QPoint ScrivDiagnosticOverviewRuler::popupOrigin(QPoint anchor, QSize window)
{
    // std::clamp needs lo <= hi; a window narrower than the popup pins it at 8.
    const int left = std::max(8, std::min(anchor.x() - popupWidth, window.width() - popupWidth - 8));
    const int top = std::max(8, std::min(anchor.y(), window.height() - 160));
    return {left, top};
}

std::optional<QPoint> ScrivDiagnosticOverviewRuler::popupAnchorForLine(qint64 line) const
{
    if (!isVisible() || width() <= 0 || height() <= 0)
        return std::nullopt;
    const qint64 count = lineCountSafe();
    const qint64 clamped = std::clamp<qint64>(line, 0, count - 1);
    const double y = double(clamped) / double(std::max<qint64>(count - 1, 1)) * height();
    return mapToGlobal(QPoint(-8, int(std::lround(y))));
}

void ScrivDiagnosticOverviewRuler::showFixPopup(QPoint anchor, bool isError, int line, const QString& message)
{
    // Closing the previous popup first keeps at most one layer on the window, and m_popupEntry can
    // follow only one.
    dismissPopup();
    QWidget* host = window();
    if (!host)
        return;
    // The layer fills the window from its top-left corner, so a position in window coordinates is
    // also valid for a child of the layer.
    const QPoint local = host->mapFromGlobal(anchor);
    const QPoint origin = popupOrigin(local, host->size());
    QPointer<ScrivDiagnosticOverviewRuler> self = this;
    auto* layer = new PopupLayer(host, [self] {
        if (self)
            self->dismissPopup();
    });
    QWidget* popup = diagnosticPopup(
        m_relativePath, line, message, isError,
        [self, isError, line, message] {
            if (!self)
                return;
            // Closing first is possible because dismissPopup() defers the deletion: this callback
            // belongs to the popup and is still running when askAiToFix() is called.
            self->dismissPopup();
            self->askAiToFix(isError, line, message);
        },
        [self] {
            if (self)
                self->dismissPopup();
        });
    popup->setParent(layer);
    popup->setObjectName(QStringLiteral("diagnosticAskAiPopup"));
    // The layer has no layout, so the popup must be given its size and position by hand.
    popup->adjustSize();
    popup->move(origin);
    layer->show();
    layer->raise();
    popup->show();
    m_popupEntry = layer;
}

void ScrivDiagnosticOverviewRuler::dismissPopup()
{
    if (!m_popupEntry)
        return;
    QWidget* layer = m_popupEntry;
    // Cleared before the layer is touched, so a further call finds nothing to close and a new
    // popup can be registered at once.
    m_popupEntry = nullptr;
    // The tap that closes it may come from inside the layer.
    layer->hide();
    layer->deleteLater();
}

void ScrivDiagnosticOverviewRuler::askAiToFix(bool isError, int line, const QString& message)
{
    if (ControllerIdeSession* session = ideSessionIfCreated())
        session->ensureAiPanelExpanded();
    // The document text is read now, before anything is awaited, so edits made while the chat is
    // being created do not change the prompt.
    const ScrivAskAiFixRequest request = askAiFixRequest(m_relativePath, isError, line, message,
                                                         m_controller ? m_controller->document().text() : QString());
    // Created on first use and then kept, unless setAskAiAssistant() has already supplied one.
    if (!m_assistant)
        m_assistant = std::make_shared<ScrivAskAiAssistantApp>(m_controllers, this);
    // The lambda captures nothing and takes everything as parameters by value. The closure is a
    // temporary that is gone once the coroutine suspends, whereas parameters live in the
    // coroutine's frame. The shared pointer there also keeps the assistant alive if the ruler is
    // destroyed meanwhile.
    GuardedScope::start([](std::shared_ptr<ScrivAskAiAssistant> assistant, ScrivAskAiFixRequest request) -> QCoro::Task<void> {
        auto creating = assistant->createChat(request.title);
        const std::optional<QString> chat = co_await creating;
        // Without a new chat the prompt must not be sent, as sendPrompt() relies on the chat just
        // created.
        if (!chat) {
            assistant->showNotice(chatsLoadingNotice);
            co_return;
        }
        auto sending = assistant->sendPrompt(request.prompt);
        const std::optional<QString> error = co_await sending;
        if (error && !error->trimmed().isEmpty())
            assistant->showNotice(error->trimmed());
    }(m_assistant, request));
}

void ScrivDiagnosticOverviewRuler::tryShowPendingDiagnosticPopup(int attempt)
{
    ControllerIdeSession* session = ideSessionIfCreated();
    if (!session || !session->pendingDiagnosticPopup() || m_relativePath.isEmpty())
        return;
    const PendingDiagnosticPopup pending = *session->pendingDiagnosticPopup();
    // Both paths go through the same resolution, so different spellings of one file can match. A
    // request for another file stays untouched for the ruler that shows it.
    if (session->resolveEditorRelativePath(pending.path) != session->resolveEditorRelativePath(m_relativePath))
        return;
    // The anchor is found before the request is consumed. In the other order, a strip that is not
    // laid out yet would use up the request without showing anything. The pending line counts from
    // 1, the anchor's from 0.
    if (const std::optional<QPoint> anchor = popupAnchorForLine(qint64(pending.line) - 1)) {
        if (const std::optional<PendingDiagnosticPopup> request = session->consumePendingDiagnosticPopup(m_relativePath))
            showFixPopup(*anchor, request->isError, request->line, request->message);
        return;
    }
    // Attempts run from 0 to 12, so the first try is followed by at most 12 more. A later change
    // in the session starts again from 0.
    if (attempt >= popupMaxFrames)
        return; // the request stays in the session
    QPointer<ScrivDiagnosticOverviewRuler> self = this;
    runAfterCurrentWork(this, [self, attempt] {
        if (self)
            self->tryShowPendingDiagnosticPopup(attempt + 1);
    });
}

QRectF ScrivDiagnosticOverviewRuler::bandRect(const ScrivOverviewBand& band, double width, double height)
{
    // A strip lower than 8 px gets a band of its own height.
    return QRectF(1, band.start * height, width - 2, std::clamp(band.extent * height, std::min(8.0, height), height));
}

void ScrivDiagnosticOverviewRuler::paintEvent(QPaintEvent*)
{
    const double w = width();
    const double h = height();
    // Without marks the strip stays empty, and the band is left out as well.
    if (h <= 0 || m_marks.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The band is painted first so that the marks lie on top of it.
    if (const std::optional<ScrivOverviewBand> band = viewportFraction()) {
        QPainterPath path;
        path.addRoundedRect(bandRect(*band, w, h), 3, 3);
        painter.fillPath(path, OrvanePalette::pressedOverlay.toQColor());
    }
    // At least 1, so a mark in a one-line file is drawn at y = 0 instead of dividing by zero.
    const double lastLine = double(std::max<qint64>(lineCountSafe() - 1, 1));
    for (const ScrivOverviewMark& mark : m_marks) {
        const bool error = mark.severity == 1;
        QPen pen(QColor::fromRgba(error ? errorColor : warningColor), error ? 2.2 : 1.6);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        const double y = double(mark.line) / lastLine * h;
        // Round caps add half the pen's width at both ends. The 2.2 px error line therefore spans
        // 0.9 to w - 0.9 and is not cut off at the sides.
        painter.drawLine(QPointF(2, y), QPointF(w - 2, y));
    }
}

void ScrivDiagnosticOverviewRuler::mousePressEvent(QMouseEvent* event)
{
    if (const std::optional<ScrivOverviewMark> mark = markNear(m_marks, lineCountSafe(), event->position().y(), height()))
        openMark(*mark);
    // Accepted even when no mark was near enough, so a press on the strip does not pass to the
    // parent widget.
    event->accept();
}

ControllerIdeSession* ScrivDiagnosticOverviewRuler::ideSessionIfCreated() const
{
    // Callers must expect null, both without controllers and while there is no session yet.
    return m_controllers ? m_controllers->existingIdeSession() : nullptr;
}
