// The editor control's other popups: the code-action list, the hover card,
// the signature card and the context menu, with the requests behind them,
// and the stacking and placement of every popup layer.
//
// Stacking, lowest first: the editing surface, the host's overlay, the
// context menu, the signature card, the completion list and its detail
// panel, the hover card, the code-action list.

#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "infra/error/error_text.h"
#include "infra/logging/log_categories.h"
#include "infra/theme_helper/orvane_palette.h"
#include "infra/theme_helper/theme_roles.h"
#include "services/lsp/lsp_code_actions.h"
#include "services/lsp/lsp_config.h"
#include "services/lsp/lsp_file_path.h"
#include "services/scrivel/controller.h"
#include "services/scrivel/custom_icons.h"
#include "services/scrivel/popup_content.h"
#include "services/scrivel/popup_placement.h"
#include "services/scrivel/popup_styles.h"
#include "services/scrivel/syntax_highlighter.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/scrivel/scrivel_context_menu.h"
#include "widgets/scrivel/scrivel_control.h"
#include "widgets/scrivel/scrivel_popup_cards.h"
#include "widgets/scrivel/scrivel_popup_list.h"

#include <QDebug>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>

#include <QCoro/QCoroTask>

#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;
namespace Content = ScrivelPopupContent;
namespace Place = ScrivelPopupPlacement;

namespace {

// Takes the colour by value, so the caller's own colour keeps its alpha.
QColor popupWithAlpha(QColor color, int alpha)
{
    color.setAlpha(alpha);
    return color;
}

// An opaque colour becomes #RRGGBB; a translucent one becomes Qt's #AARRGGBB, with alpha first.
// Pure red gives "#ff0000" at alpha 255 and "#80ff0000" at alpha 128. Whatever reads these strings
// must expect that order.
QString cssHex(QColor color)
{
    return color.name(color.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb);
}

// Gives the completion list and the code-action list the same look, so a change here shows in
// both. The scrollbar thumb has no colour in the style; it is the root text colour at alpha 80 of
// 255, about 31 percent.
ScrivelPopupList::Look listLook(const SuggestionStyle& style, QColor rootText)
{
    ScrivelPopupList::Look look;
    look.background = QColor::fromRgba(style.backgroundColor);
    look.border = QColor::fromRgba(style.shapeBorderColor);
    look.radius = style.shapeBorderRadius;
    look.selectedBackground = QColor::fromRgba(style.selectedBackgroundColor);
    look.hover = QColor::fromRgba(style.hoverColor);
    look.thumb = popupWithAlpha(rootText, 80);
    return look;
}

bool definitionModifierHeld()
{
    // queryKeyboardModifiers asks the system for the keys held right now, while keyboardModifiers
    // would report the state as of the last event received. The callers run from timers and
    // listeners, where that last event may be old.
    return EditorModifiers::of(QGuiApplication::queryKeyboardModifiers()).primaryAlone();
}

} // namespace

// --- Set-up ---

namespace {

// The control's popups as the language session asks for them.
class ScrivelPopupDisplay final : public ScrivelLanguageDisplay {
public:
    // The control is borrowed, not owned. It owns this object through m_languageDisplay, and
    // disposePopups takes the display off the session again.
    explicit ScrivelPopupDisplay(Scrivel* control) : m_control(control) {}
    void suggest() override { m_control->triggerCompletions(); }
    // A plain void override cannot co_await, so the coroutine is handed to GuardedScope and the
    // session does not wait for the list.
    void showCodeActions() override { GuardedScope::start(m_control->fetchCodeActionsForCurrentPosition()); }

private:
    Scrivel* m_control;
};

} // namespace

// Builds the popups and wires them to the notifiers. The order matters: widgets and timers must
// exist before the styles and listeners that use them without a null check.
void Scrivel::initPopups()
{
    ScrivelEditorNotifiers& n = *m_notifiers;
    // Qt puts a new child widget above its siblings, so creating the popups from lowest to highest
    // gives the stacking described at the top. layoutPopups raises them in that same order later.
    m_contextMenu = new ScrivelContextMenu(this);
    m_signatureCard = new ScrivelSignatureCard(this);
    m_completionList = new ScrivelPopupList(this);
    m_detailPanel = new ScrivelDetailPanel(this);
    m_hoverCard = new ScrivelHoverCard(this);
    m_codeActionList = new ScrivelPopupList(this);
    for (QWidget* popup : std::initializer_list<QWidget*>{m_contextMenu, m_signatureCard, m_completionList,
                                                          m_detailPanel, m_hoverCard, m_codeActionList})
        popup->hide();
    // The completion list's kind icons, registered after the current work
    // and again by every new control.
    GuardedScope::post(this, [] { GuardedScope::start(CustomIcons::loadAllCustomFonts()); });
    // Three separate timers, because they can be pending together: one gathers hover requests, one
    // delays hiding the card, one limits the wait for the server.
    m_hoverRequestTimer = AppClock::instance().createTimer();
    m_hoverHideTimer = AppClock::instance().createTimer();
    m_hoverTimeoutTimer = AppClock::instance().createTimer();
    // Needs both lists and the hover card to exist already, as it sets a look on each of them.
    applyPopupStyles();
    initCompletionRows();
    initCodeActionRows();

    ScrivelController& c = *m_controller;
    m_lastTextLength = c.document().length();
    // The list is drawn here, so the controller may request and open it.
    m_languageDisplay = std::make_unique<ScrivelPopupDisplay>(this);
    // The session gets a raw pointer, so it must be cleared before m_languageDisplay is destroyed;
    // disposePopups does that.
    c.language().setDisplay(m_languageDisplay.get());
    connect(m_renderer, &CodeFieldRenderer::codeActionPopupRequested, this,
        [this](LineIndex line, QPointF at) { openCodeActionPopupForLine(line.value(), at); });
    // These session connections are kept in a list so that disposePopups can cut them while the
    // control object still exists.
    m_popupConnections.append(connect(&c.language(), &ScrivelLanguageSession::suggestionsChanged, this, [this] { snippetNotifierListener(); }));
    m_popupConnections.append(connect(&c.language(), &ScrivelLanguageSession::signatureHelpChanged, this, [this] {
        // Copies the session's value into the notifier; signatureListener then reacts to the
        // notifier. The card therefore never reads the session's signature help directly.
        if (!m_disposed)
            m_notifiers->lspSignatureNotifier.setValue(m_controller->language().signatureHelp());
    }));
    m_popupConnections.append(connect(&c.language(), &ScrivelLanguageSession::codeActionsChanged, this, [this] {
        if (!m_disposed)
            m_notifiers->lspActionNotifier.setValue(m_controller->language().codeActions());
    }));
    // codeActionsChanged reports later changes only, so the actions the session already holds are
    // copied once here.
    n.lspActionNotifier.setValue(c.language().codeActions());
    // The signature card is anchored to the caret, so a caret move has to place it again.
    n.caretOffsetNotifier.addListener([this] { layoutPopups(); });
    n.codeActionPopupOffsetNotifier.addListener([this] { layoutPopups(); });
    n.hoverNotifier.addListener([this] { hoverListener(); });
    n.hoverContentNotifier.addListener([this] { layoutPopups(); });
    n.isHoveringPopup.addListener([this] { hoveringPopupListener(); });
    n.lspSignatureNotifier.addListener([this] { signatureListener(); });
    n.contextMenuOffsetNotifier.addListener([this] { contextMenuListener(); });
    m_codeActionsNotifier.addListener([this] { layoutPopups(); });
    // Closes the loop with hoveringPopupListener: entering the card cancels a pending hide,
    // leaving it starts one.
    m_hoverCard->onPointerInside = [this](bool inside) {
        if (!m_disposed)
            m_notifiers->isHoveringPopup.setValue(inside);
    };
    m_contextMenu->onChosen = [this](Content::ContextMenuAction action) { runContextMenuAction(int(action)); };
}

// Shuts the popups down ahead of destruction. Callbacks that still arrive afterwards find
// m_disposed set and return early.
void Scrivel::disposePopups()
{
    // Set before the rest, so that a listener triggered by the steps below already sees the
    // control as disposed.
    m_disposed = true;
    for (const QMetaObject::Connection& connection : m_popupConnections)
        disconnect(connection);
    m_hoverRequestTimer->stop();
    m_hoverHideTimer->stop();
    m_hoverTimeoutTimer->stop();
    // The controller may already be gone at this point, in which case there is no session left to
    // detach from.
    if (m_controller) {
        m_controller->language().setDisplay(nullptr);
    }
}

// Derives the popup styles again from the current theme and text style. The signature card and the
// context menu are not set here: they receive their look when they are filled, in
// layoutSignatureCard and contextMenuListener.
void Scrivel::applyPopupStyles()
{
    m_suggestionStyle = ScrivelPopupStyles::suggestion(m_editorTheme, m_parameters.textStyle);
    m_hoverDetailsStyle = ScrivelPopupStyles::hoverDetails(m_editorTheme, m_parameters.textStyle);
    const QColor root = rootTextColor();
    m_completionList->setLook(listLook(m_suggestionStyle, root));
    m_codeActionList->setLook(listLook(m_suggestionStyle, root));
    const PopupCardLook look = cardLook();
    m_hoverCard->setLook(look);
}

QColor Scrivel::rootTextColor() const
{
    const EditorTextStyle* root = m_editorTheme.find(u"root"_s);
    // Both the theme entry and its colour are optional; if either is absent the palette's text
    // colour is used, so callers always get a usable colour.
    return root && root->color ? QColor::fromRgba(*root->color) : OrvanePalette::text.toQColor();
}

PopupMarkdownColors Scrivel::markdownColors() const
{
    const EditorTextStyle* root = m_editorTheme.find(u"root"_s);
    PopupMarkdownColors colors;
    // The hover style's own text colour wins; the root text colour stands in when the style leaves
    // it unset.
    colors.text = cssHex(QColor::fromRgba(m_hoverDetailsStyle.textStyle.color.value_or(rootTextColor().rgba())));
    colors.codeBackground = cssHex(root && root->backgroundColor ? QColor::fromRgba(*root->backgroundColor)
                                                                 : OrvanePalette::editorPopupFallback.toQColor());
    // The border of a code block takes the root text colour, not a background colour. Its fallback
    // is neutral grey, unlike rootTextColor, which falls back to the palette's text colour.
    colors.codeBorder = cssHex(root && root->color ? QColor::fromRgba(*root->color) : OrvanePalette::neutralGrey.toQColor());
    return colors;
}

// Builds the look shared by the hover card and the signature card. It is not const because it may
// replace the cached highlighter.
PopupCardLook Scrivel::cardLook()
{
    PopupCardLook look;
    look.background = QColor::fromRgba(m_hoverDetailsStyle.backgroundColor);
    look.border = QColor::fromRgba(m_hoverDetailsStyle.shapeBorderColor);
    look.radius = m_hoverDetailsStyle.shapeBorderRadius;
    look.borderWidth = m_hoverDetailsStyle.shapeBorderWidth;
    look.textStyle = m_hoverDetailsStyle.textStyle;
    look.thumb = popupWithAlpha(rootTextColor(), 100);
    look.markdown = markdownColors();
    // Code blocks take the attached server's language, Dart without one.
    const QString language = m_controller->language().lspConfig() ? m_controller->language().lspConfig()->languageId().toLower() : u"dart"_s;
    // The highlighter is reused while the language stays the same, since this method runs again
    // each time the signature card is refilled. A server for another language makes the next call
    // build a new one.
    if (!m_popupCodeHighlighter || language != m_popupCodeLanguage) {
        m_popupCodeLanguage = language;
        m_popupCodeHighlighter = std::make_shared<SyntaxHighlighter>(
            m_parameters.textStyle, m_editorTheme, QList<HighlightGrammar>{}, popupCodeGrammar(language), language);
    }
    // The lambda holds its own shared pointer, so a card that still uses an older look keeps its
    // highlighter alive after m_popupCodeHighlighter has been replaced.
    look.highlightLine = [highlighter = m_popupCodeHighlighter](const QString& line) {
        return highlighter->highlightLine(line);
    };
    return look;
}

double Scrivel::textFontSize() const
{
    // The size is optional in the text style. The signature card and the code-action list are
    // placed with this value, so it must always yield a number.
    return m_parameters.textStyle.fontSize.value_or(14);
}

// Measures the top-level window rather than the editor, which may be narrower. Callers pass the
// resulting rectangle through keptInside with popupArea, which brings it back into the visible
// part of the control.
double Scrivel::windowWidth() const
{
    return window() ? window()->width() : width();
}

// The part of the control that lies within its window, in the control's own coordinates. A control
// of 800 by 600 placed at (100, 50) in a window of 700 by 500 sees the window as starting at
// (-100, -50), so the area is 600 by 450 from its top left corner.
QRectF Scrivel::popupArea() const
{
    QRectF area(rect());
    if (const QWidget* top = window(); top && top != this)
        area = area.intersected(QRectF(QRect(mapFrom(top, QPoint(0, 0)), top->size())));
    // With no overlap at all the intersection is empty and could hold no popup, so the whole
    // control is used instead.
    return area.isEmpty() ? QRectF(rect()) : area;
}

// --- What every controller change does to the popups ---

void Scrivel::popupControllerListener()
{
    if (m_disposed)
        return;
    ScrivelController& c = *m_controller;
    // Recorded before snippetSuggestionsListener runs, so that the flag is already up to date for
    // it.
    m_controllerSelectsSuggestion = c.language().selectedSuggestion().has_value();
    snippetSuggestionsListener();
    // Only a typed bracket switches signature help; other changes leave it as it is. While typing
    // f(a, b) the "(" turns it on, the characters in between keep it on and the ")" turns it off.
    // It is a flag and not a count of open brackets.
    if (const std::optional<QString> typed = c.takeLastInsertedCharacter()) {
        if (*typed == u"("_s)
            m_signatureHelpActive = true;
        else if (*typed == u")"_s)
            m_signatureHelpActive = false;
    }
    if (!m_signatureHelpActive) {
        if (m_notifiers->lspSignatureNotifier.value())
            m_notifiers->lspSignatureNotifier.setValue(std::nullopt);
    } else if (c.language().lspConfig()) {
        // Asked again on each controller change while signature help is active, so that the
        // highlighted parameter can follow the typing.
        requestSignatureHelp();
    }
    layoutPopups();
}

// --- Signature help ---

void Scrivel::requestSignatureHelp()
{
    if (m_controller->language().lspConfig())
        GuardedScope::start(runSignatureHelp());
}

// The awaited call gives nothing back here. The answer reaches the card through
// signatureHelpChanged, the notifier and signatureListener. A failure is only logged, and the card
// keeps its state.
QCoro::Task<void> Scrivel::runSignatureHelp()
{
    try {
        auto asking = m_controller->language().callSignatureHelp();
        co_await asking;
    } catch (const std::exception& error) {
        qCDebug(lcEditor).noquote() << u"Signature help failed: "_s + ErrorText::of(error);
    }
}

void Scrivel::signatureListener()
{
    if (m_disposed)
        return;
    const auto& help = m_notifiers->lspSignatureNotifier.value();
    // Help without parameters has nothing to show, so the mode ends as well; otherwise the next
    // controller change would ask again. Clearing the notifier triggers this listener once more,
    // and that pass does the layout, hence the early return.
    if (help && help->parameters.isEmpty()) {
        m_notifiers->lspSignatureNotifier.setValue(std::nullopt);
        m_signatureHelpActive = false;
        return;
    }
    layoutPopups();
}

void Scrivel::layoutSignatureCard()
{
    const auto& help = m_notifiers->lspSignatureNotifier.value();
    // A negative active parameter counts as no help, just like an empty parameter list.
    if (!help || help->activeParameter < 0 || help->parameters.isEmpty()) {
        m_signatureCard->hide();
        return;
    }
    // Filling the card builds a whole look, so it is done only when the card is hidden or the help
    // differs. Plain caret moves merely place it again.
    if (!m_signatureCard->isVisible() || m_signatureCard->help() != *help)
        m_signatureCard->setHelp(*help, cardLook(), rootTextColor(), m_parameters.textStyle.fontSize);
    const QPointF caret = m_notifiers->caretOffsetNotifier.value();
    const QRectF area = popupArea();
    const Place::Placement p = Place::signatureCard(windowWidth(), area.bottom(), caret, textFontSize());
    const QSizeF size = m_signatureCard->sizeFor(p.width, p.maxHeight);
    // A placement above the caret gives the bottom edge, so the top depends on the measured
    // height: bottomY 200 and a height of 60 give a top of 140. The size must therefore be known
    // first.
    const double top = p.above() ? *p.bottomY - size.height() : *p.top;
    m_signatureCard->setGeometry(Place::keptInside(QRectF(QPointF(p.left, top), size), area).toRect());
    m_signatureCard->show();
    m_signatureCard->raise();
}

// --- Code actions ---

QCoro::Task<void> Scrivel::fetchCodeActionsForCurrentPosition()
{
    if (!m_controller->language().lspConfig())
        co_return;
    // The offset is clamped to the document, so that the line lookup and the position conversion
    // below get a valid one.
    const ScalarOffset extent
        = std::clamp(m_controller->selection().extentOffset, ScalarOffset(0), m_controller->document().end());
    auto fetching = fetchCodeActionsForLine(m_controller->document().getLineAtOffset(extent), m_notifiers->caretOffsetNotifier.value(),
                                            m_controller->language().lspPositionForOffset(extent).value(u"character"_s).toInt());
    co_await fetching;
}

// Asks the server for the actions of one line and opens the list at the anchor. caretCharacter is
// set when the request comes from the caret and absent when it comes from the line's marker;
// without it the caret's diagnostics are skipped and the line's are used.
QCoro::Task<void> Scrivel::fetchCodeActionsForLine(qint64 line, QPointF anchor, std::optional<int> caretCharacter)
{
    ScrivelController& c = *m_controller;
    if (!c.language().lspConfig())
        co_return;
    // The coroutine holds its own shared pointer, so the client outlives the wait even if the
    // session drops it meanwhile.
    const std::shared_ptr<LspConfig> client = c.language().lspConfig();
    const QString path = m_filePath.isEmpty() ? c.document().openedFilePath().value_or(QString()) : m_filePath;
    const int lineLength = int(c.document().getLineText(line).size());
    const QString uri = lspFileUri(path);
    // Taken before the wait: a later call takes a newer number, which makes this answer stale when
    // it arrives.
    const quint64 requestId = m_codeActionRequests.next();
    const QVariantList atCaret =
        caretCharacter ? Content::diagnosticsAtCaret(c.language().diagnostics(), int(line), *caretCharacter) : QVariantList{};
    // The narrowest match wins: diagnostics at the caret, and failing those, the ones that cover
    // the line.
    QVariantList covering = atCaret.isEmpty() ? Content::coveringDiagnostics(c.language().diagnostics(), int(line)) : atCaret;
    const Content::RequestRange range = atCaret.isEmpty()
                                            ? Content::codeActionRequestRange(int(line), lineLength, covering)
                                            : Content::diagnosticRequestRange(atCaret.first());
    // Runs after the range has been chosen. Sending all diagnostics as a last resort therefore
    // widens what the server is told, but not the range it is asked about.
    if (covering.isEmpty()) {
        for (const LspErrors& diagnostic : c.language().diagnostics())
            covering.append(diagnostic.toJson());
    }
    QPointer<Scrivel> self(this);
    QVariantList actions;
    try {
        auto request = client->getCodeActions(covering, range.endCharacter, range.endLine, path, range.startCharacter,
                                              range.startLine);
        actions = co_await request;
    } catch (const std::exception& error) {
        // A failed request is routine: logged, and the popup stays as it was.
        qCDebug(lcEditor).noquote() << u"Code action request failed: "_s + ErrorText::of(error);
        co_return;
    }
    // The control may have been destroyed or disposed during the wait. self has to be tested
    // first, because the other two checks read members.
    if (!self || m_disposed || !m_codeActionRequests.isCurrent(requestId))
        co_return;
    // The completion list closes only once a current answer is in; a failed or outdated request
    // leaves it open.
    c.language().closeSuggestions();
    QVariantList entries = codeActionsForDisplay(actions, uri, int(line), true);
    // When the answer yields nothing to display, the actions the session already holds for this
    // line are shown instead. If those are empty too, openCodeActionPopup changes nothing.
    if (entries.isEmpty())
        entries = codeActionsForDisplay(c.language().codeActions().value_or(QVariantList{}), uri, int(line));
    openCodeActionPopup(entries, anchor);
}

// Shows cached actions at once, then asks the server in either case. A usable answer replaces the
// list at the same anchor, so the popup can appear before the server replies.
void Scrivel::openCodeActionPopupForLine(qint64 line, QPointF anchor)
{
    const QString path = m_filePath.isEmpty() ? m_controller->document().openedFilePath().value_or(QString()) : m_filePath;
    const QVariantList cached = codeActionsForDisplay(m_controller->language().codeActions().value_or(QVariantList{}),
                                                      lspFileUri(path), int(line));
    if (!cached.isEmpty())
        openCodeActionPopup(cached, anchor);
    GuardedScope::start(fetchCodeActionsForLine(line, anchor));
}

void Scrivel::openCodeActionPopup(const QVariantList& actions, QPointF anchor)
{
    const QVariantList sorted = sortCodeActionsForDisplay(actions);
    if (sorted.isEmpty())
        return;
    // Reset before the notifiers are set, because their listeners lay out the list immediately and
    // read this index.
    m_selectedCodeActionIndex = 0;
    m_codeActionsNotifier.setValue(sorted);
    m_notifiers->codeActionPopupOffsetNotifier.setValue(anchor);
    layoutPopups();
}

// The action is taken by value so that it lives in the coroutine frame while the edit is pending.
// Exceptions end here, so a caller awaiting this carries on normally, and the row click can still
// close the list.
QCoro::Task<void> Scrivel::applyCodeAction(QVariant action)
{
    try {
        auto applying = m_controller->applyWorkspaceEdit(action);
        co_await applying;
    } catch (const std::exception& error) {
        // C++ exceptions carry no stack trace; the line names the error.
        qCDebug(lcEditor).noquote() << u"Code action failed: "_s + ErrorText::of(error) + u'\n';
    }
}

void Scrivel::applySelectedCodeAction()
{
    const auto& actions = m_codeActionsNotifier.value();
    if (!actions || actions->isEmpty())
        return;
    // The list may have shrunk since the index was set: index 5 with three entries gives entry 2,
    // and -1 gives entry 0.
    const QVariant entry = actions->at(std::clamp<int>(m_selectedCodeActionIndex, 0, int(actions->size()) - 1));
    GuardedScope::start(applyCodeAction(entry));
}

void Scrivel::scrollToSelectedAction()
{
    m_codeActionList->scrollToRow(m_selectedCodeActionIndex);
}

void Scrivel::initCodeActionRows()
{
    m_codeActionList->setRowPainter([this](QPainter& painter, const QRectF& content, int index, bool selected) {
        const auto& actions = m_codeActionsNotifier.value();
        // The row count is set separately from the actions, so a paint can ask for a row that the
        // current list no longer has.
        if (!actions || index >= actions->size())
            return;
        // Centred on the row: with the centre at y 12, the 16 pixel icon starts at y 4.
        MaterialIcons::paint(&painter, QRectF(content.left(), content.center().y() - 8, 16, 16),
                             u"lightbulb_outline"_s, 16, OrvanePalette::lightBulb.toQColor());
        // The text starts 24 pixels in: 16 for the icon and 8 for the gap.
        const QRectF text = content.adjusted(16 + 8, 0, 0, 0);
        const EditorTextStyle& style = m_suggestionStyle.labelTextStyle;
        QFont font(style.fontFamily.isEmpty() ? u"JetBrains Mono"_s : style.fontFamily);
        font.setPixelSize(int(std::lround(style.fontSize.value_or(13))));
        painter.setFont(font);
        painter.setPen(selected ? ThemeRole::editorPopupSelectedText.toQColor()
                                : QColor::fromRgba(style.color.value_or(ThemeRole::editorPopupTextFallback.argb())));
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(font).elidedText(Content::codeActionTitle(actions->at(index)), Qt::ElideRight,
                                                        text.width()));
    });
    // Rows cut long titles short with an ellipsis, so the tooltip supplies the full text.
    m_codeActionList->setTooltipProvider([this](int index) {
        const auto& actions = m_codeActionsNotifier.value();
        return actions && index < actions->size() ? Content::codeActionTitle(actions->at(index)) : QString();
    });
    connect(m_codeActionList, &ScrivelPopupList::rowClicked, this, [this](int index) {
        const auto& actions = m_codeActionsNotifier.value();
        if (m_disposed || !actions || index >= actions->size())
            return;
        // Copied out before the coroutine starts, since the list may be replaced while the action
        // is being applied.
        const QVariant entry = actions->at(index);
        QPointer<Scrivel> self(this);
        // A tap closes the popup once the application has finished.
        GuardedScope::start([](QPointer<Scrivel> control, QVariant action) -> QCoro::Task<void> {
            auto applying = control->applyCodeAction(action);
            co_await applying;
            // Checked again after the wait, because applying the action may take long enough for
            // the control to go away.
            if (control && !control->m_disposed)
                control->closeCodeActionPopup();
        }(self, entry));
    });
}

void Scrivel::layoutCodeActionPopup()
{
    const auto& actions = m_codeActionsNotifier.value();
    const auto anchor = m_notifiers->codeActionPopupOffsetNotifier.value();
    // Needs an anchor, at least one action and an attached server. Dropping any of these hides the
    // list at the next layout.
    if (!anchor || !actions || actions->isEmpty() || !m_controller->language().lspConfig()) {
        m_codeActionList->hide();
        return;
    }
    const int n = int(actions->size());
    const Place::Placement p = Place::codeActionList(n, windowWidth(), *anchor, textFontSize());
    m_codeActionList->setGeometry(Place::keptInside(QRectF(p.left, *p.top, p.width, p.maxHeight), popupArea()).toRect());
    m_codeActionList->setRowCount(n);
    // n is at least 1 here, so the clamp's upper bound never falls below its lower one.
    m_codeActionList->setSelectedRows(std::clamp(m_selectedCodeActionIndex, 0, n - 1));
    m_codeActionList->show();
    m_codeActionList->raise();
}

// --- Hover ---

void Scrivel::hoverListener()
{
    if (m_disposed)
        return;
    const auto& anchor = m_notifiers->hoverNotifier.value();
    if (!anchor || !m_controller->language().lspConfig()) {
        // Forgetting the key lets the same position ask again the next time it is hovered.
        m_lastHoverKey.reset();
        m_notifiers->hoverContentNotifier.setValue(std::nullopt);
        // An answer still on its way would otherwise count as current and be accepted later.
        m_hoverRequests.invalidate();
        m_hoverTimeoutTimer->stop();
        layoutPopups();
        return;
    }
    const QString key = QString::number(anchor->line) + u':' + QString::number(anchor->character);
    if (key != m_lastHoverKey) {
        m_lastHoverKey = key;
        requestHoverContent(anchor->line, anchor->character);
    }
    layoutPopups();
}

void Scrivel::requestHoverContent(qint64 line, qint64 character)
{
    // layoutHoverCard does not show the card while the definition modifier is held, so no request
    // is sent then either.
    if (definitionModifierHeld() || !m_controller->language().isLspAnalysisReady())
        return;
    QPointer<Scrivel> self(this);
    // A zero delay: a burst of anchor changes sends one request.
    m_hoverRequestTimer->start(std::chrono::milliseconds(0), false, [self, line, character] {
        if (self && !self->m_disposed)
            self->fetchHoverContent(line, character);
    });
}

void Scrivel::fetchHoverContent(qint64 line, qint64 character)
{
    // A new number makes earlier fetches outdated, so their answers and failures are ignored from
    // here on.
    const quint64 generation = m_hoverRequests.next();
    try {
        const Content::HoverDiagnostic diagnostic = Content::diagnosticAt(m_controller->language().diagnostics(), int(line), int(character));
        // The local diagnostic is known without the server. It travels along as the base, so it
        // can still be shown if no hover text arrives.
        const HoverContent base{diagnostic.message, diagnostic.severity, QString()};
        if (!m_controller->language().lspConfig() || !m_controller->language().isLspAnalysisReady()) {
            finishHover(generation, line, character, base);
            return;
        }
        // The server has 4 s; after that the text counts as empty.
        QPointer<Scrivel> self(this);
        m_hoverTimeoutTimer->start(std::chrono::milliseconds(hoverAnswerLimitMs), false,
                                   [self, generation, line, character, base] {
                                       if (self && !self->m_disposed)
                                           self->finishHover(generation, line, character, base);
                                   });
        GuardedScope::start(fetchHoverText(generation, line, character, base));
    } catch (const std::exception& error) {
        qCDebug(lcEditor).noquote() << u"Error fetching hover content: "_s + ErrorText::of(error);
        clearHoverSafely();
    }
}

QCoro::Task<void> Scrivel::fetchHoverText(quint64 generation, qint64 line, qint64 character, HoverContent base)
{
    QPointer<Scrivel> self(this);
    const std::shared_ptr<LspConfig> client = m_controller->language().lspConfig();
    const QString path = m_filePath.isEmpty() ? m_controller->document().openedFilePath().value_or(QString()) : m_filePath;
    try {
        auto asking = client->getHover(path, int(line), int(character));
        const QString text = co_await asking;
        if (!self || m_disposed)
            co_return;
        // base is this coroutine's own copy, so adding the text leaves the time limit's copy with
        // an empty one.
        base.hover = text;
        finishHover(generation, line, character, base);
    } catch (const std::exception& error) {
        // A failure of an outdated fetch must not close the card that belongs to a newer one.
        if (!self || m_disposed || !m_hoverRequests.isCurrent(generation))
            co_return;
        qCDebug(lcEditor).noquote() << u"Error fetching hover content: "_s + ErrorText::of(error);
        clearHoverSafely();
    }
}

void Scrivel::finishHover(quint64 generation, qint64 line, qint64 character, const HoverContent& content)
{
    // One answer per fetch: the first of the server and the time limit; a
    // fetch that a newer one replaced is dropped.
    if (!m_hoverRequests.isCurrent(generation) || m_hoverFinishedToken == generation)
        return;
    m_hoverFinishedToken = generation;
    m_hoverTimeoutTimer->stop();
    if (content.diagnostic.isEmpty() && content.hover.isEmpty()) {
        clearHoverSafely();
        return;
    }
    const auto& anchor = m_notifiers->hoverNotifier.value();
    // The pointer may have moved to another position during the wait, and content for the old one
    // must not appear there.
    if (!anchor || anchor->line != line || anchor->character != character)
        return;
    m_notifiers->hoverContentNotifier.setValue(content);
}

void Scrivel::clearHoverSafely()
{
    if (m_disposed)
        return;
    // Clearing the anchor first runs hoverListener, which also drops the key and outdates fetches
    // still under way.
    m_notifiers->hoverNotifier.setValue(std::nullopt);
    m_notifiers->hoverContentNotifier.setValue(std::nullopt);
}

void Scrivel::hoveringPopupListener()
{
    if (m_disposed)
        return;
    if (m_notifiers->isHoveringPopup.value()) {
        m_hoverHideTimer->stop();
        return;
    }
    if (!m_notifiers->hoverNotifier.value())
        return;
    QPointer<Scrivel> self(this);
    m_hoverHideTimer->start(std::chrono::milliseconds(hoverHideDelayMs), false, [self] {
        // The pointer may have come back to the card during the delay, so the flag is read again
        // when the timer fires.
        if (self && !self->m_disposed && !self->m_notifiers->isHoveringPopup.value())
            self->m_notifiers->hoverNotifier.setValue(std::nullopt);
    });
}

void Scrivel::layoutHoverCard()
{
    const auto& anchor = m_notifiers->hoverNotifier.value();
    const auto& content = m_notifiers->hoverContentNotifier.value();
    // Content that has not arrived yet does not hide the card: it is shown in its waiting state.
    // Only content that is present but holds neither a diagnostic nor text hides it.
    if (!anchor || !m_controller->language().lspConfig() || definitionModifierHeld()
        || (content && content->diagnostic.isEmpty() && content->hover.isEmpty())) {
        if (m_hoverCard->isVisible()) {
            m_hoverCard->hide();
            // Reset together with the card, or a leftover true would stop the hide timer's
            // callback from clearing the next hover.
            m_notifiers->isHoveringPopup.setValue(false);
        }
        return;
    }
    if (content != m_hoverCard->content() || !m_hoverCard->isVisible())
        m_hoverCard->setContent(content);
    const QRectF area = popupArea();
    const Place::Placement p = Place::hoverCard(QSizeF(area.right(), area.bottom()), anchor->anchor);
    const QSizeF size = m_hoverCard->sizeFor(p.width, p.maxHeight);
    // As with the signature card, a placement above the anchor gives the bottom edge and the
    // height decides the top.
    const double top = p.above() ? *p.bottomY - size.height() : *p.top;
    m_hoverCard->setGeometry(Place::keptInside(QRectF(QPointF(p.left, top), size), area).toRect());
    m_hoverCard->show();
    m_hoverCard->raise();
}

// --- Context menu ---

void Scrivel::contextMenuListener()
{
    if (m_disposed)
        return;
    // The entries follow the selection as it is when the menu opens.
    const QPointF point = m_notifiers->contextMenuOffsetNotifier.value();
    // Coordinates from zero up mean an open menu; (-1, -1) is the closed state that
    // runContextMenuAction sets.
    if (point.x() >= 0 && point.y() >= 0) {
        const EditorTextStyle* root = m_editorTheme.find(u"root"_s);
        const QColor background = root && root->backgroundColor ? QColor::fromRgba(*root->backgroundColor)
                                                                : OrvanePalette::editorPopupFallback.toQColor();
        const bool hasSelection = !m_controller->selection().isCollapsed();
        m_contextMenu->setEntries(
            Content::contextMenuEntries(m_controller->language().lspConfig() != nullptr, hasSelection,
                                        m_readOnly || m_controller->document().readOnly(),
                                        formatShortcutActivator(m_parameters.keyboardShortcuts.quickFix)),
            background, m_suggestionStyle);
    }
    layoutPopups();
}

void Scrivel::layoutContextMenu()
{
    const QPointF point = m_notifiers->contextMenuOffsetNotifier.value();
    if (point.x() < 0 || point.y() < 0) {
        m_contextMenu->hide();
        return;
    }
    // The size hint depends on the entries, which is why contextMenuListener fills the menu before
    // it asks for a layout.
    const QSize size = m_contextMenu->sizeHint();
    // Kept inside the control: a menu at the right or bottom edge opens
    // inward instead of being cut off.
    const QPointF at = Place::contextMenu(point, size, popupArea());
    m_contextMenu->setGeometry(QRect(at.toPoint(), size));
    m_contextMenu->show();
    m_contextMenu->raise();
}

void Scrivel::runContextMenuAction(int action)
{
    ScrivelController& c = *m_controller;
    switch (Content::ContextMenuAction(action)) {
    case Content::ContextMenuAction::showContextActions:
        // The request runs on its own, so the menu closes below without waiting for the server.
        GuardedScope::start(fetchCodeActionsForCurrentPosition());
        break;
    case Content::ContextMenuAction::cut:
        c.cut();
        break;
    case Content::ContextMenuAction::copy:
        c.copy();
        break;
    case Content::ContextMenuAction::paste:
        c.paste();
        break;
    case Content::ContextMenuAction::selectAll:
        c.selectAll();
        break;
    }
    // Closing goes through the notifier, whose listener hides the menu. The flag is read after the
    // action, since the action may itself have led to disposal.
    if (!m_disposed)
        m_notifiers->contextMenuOffsetNotifier.setValue(QPointF(-1, -1));
}

// --- Placement of every layer ---

void Scrivel::layoutPopups()
{
    // m_completionList stands for the whole set: while it is null, the popups have not been
    // created and there is nothing to place.
    if (m_disposed || !m_completionList)
        return;
    // Each layout step hides its popup or shows and raises it from the current state, so this can
    // be called after any change. As each raise puts a widget on top, the calls must run from the
    // lowest layer to the highest; swapping two of them swaps their stacking.
    layoutContextMenu();
    layoutSignatureCard();
    layoutCompletionPopup();
    layoutHoverCard();
    layoutCodeActionPopup();
}
