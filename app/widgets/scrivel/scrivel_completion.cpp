// The editor control's completion popup: the server's list with the custom
// snippets merged in front, its placement, selection and acceptance, and the
// detail panel that resolves the selected server item once per item.

#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "infra/error/error_text.h"
#include "infra/logging/log_categories.h"
#include "infra/theme_helper/theme_roles.h"
#include "services/lsp/lsp_config.h"
#include "services/scrivel/controller.h"
#include "services/scrivel/popup_content.h"
#include "services/scrivel/popup_placement.h"
#include "services/scrivel/scalar_offsets.h"
#include "widgets/common/svg_picture.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "services/scrivel/custom_icons.h"
#include "widgets/scrivel/scrivel_control.h"
#include "widgets/scrivel/scrivel_popup_cards.h"
#include "widgets/scrivel/scrivel_popup_list.h"

#include <QBuffer>
#include <QDebug>
#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>

#include <QCoro/QCoroTask>

#include <cmath>

using namespace Qt::StringLiterals;
namespace Content = ScrivelPopupContent;
namespace Place = ScrivelPopupPlacement;

namespace {

constexpr double serverIconSize = 18;
constexpr double snippetIconSize = 16;

// Falls back to JetBrains Mono and 13 px. QFont takes whole pixels, so a fractional size is
// rounded: 13.5 becomes 14.
QFont editorFont(const EditorTextStyle& style)
{
    QFont font(style.fontFamily.isEmpty() ? u"JetBrains Mono"_s : style.fontFamily);
    font.setPixelSize(int(std::lround(style.fontSize.value_or(13))));
    return font;
}

// A material name wins; without one the icon's font family is the key to an SVG. An icon with
// neither leaves the box empty, and the row still keeps its space.
void paintCompletionIcon(QPainter& painter, const QRectF& box, const CompletionItemIcon& icon)
{
    if (!icon.materialName.isEmpty()) {
        MaterialIcons::paint(&painter, box, icon.materialName, icon.size, icon.color.toQColor());
        return;
    }
    if (const std::optional<QByteArray> svg = CustomIcons::icon(icon.fontFamily)) {
        QBuffer source;
        source.setData(*svg);
        source.open(QIODevice::ReadOnly);
        const double side = std::min(icon.size, std::min(box.width(), box.height()));
        const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        // Rasterised in device pixels to stay sharp on scaled screens: a side of 18 at a ratio of
        // 1.5 gives a 27-pixel image, which is then drawn into the 18-unit target.
        QImage image = SvgPicture::drawnInSquare(&source, int(std::ceil(side * ratio)));
        if (image.isNull())
            return;
        image.setDevicePixelRatio(ratio);
        const QRectF target(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, image);
        painter.restore();
    }
}

} // namespace

// --- Requests and the snippet merge ---

void Scrivel::triggerCompletions()
{
    m_controller->language().requestCompletionsAtCursor();
    // Asks for the forced merge and for includeAll, while the two listeners below leave includeAll
    // at its default.
    refreshSnippetSuggestions(true, true);
}

// The flag makes snippetSuggestionsListener() and snippetNotifierListener() ignore the
// notification this write can cause; without it a merge could set off the next merge. As the
// listeners then skip their work, the popups are laid out here.
void Scrivel::writeSuggestions(std::optional<QStringList> labels, QList<CustomCodeSnippet> snippets)
{
    m_updatingSuggestions = true;
    m_controller->language().setSuggestions(std::move(labels), std::move(snippets));
    m_updatingSuggestions = false;
    layoutPopups();
}

void Scrivel::snippetSuggestionsListener()
{
    if (m_updatingSuggestions)
        return;
    const qint64 length = m_controller->document().length();
    // Only growth by exactly one counts as typing and forces the merge: 10 to 11 does, while a
    // paste of five characters or a deletion does not.
    const bool oneTyped = length == m_lastTextLength + 1;
    m_lastTextLength = length;
    refreshSnippetSuggestions(oneTyped);
}

void Scrivel::snippetNotifierListener()
{
    if (m_disposed || m_updatingSuggestions)
        return;
    // A list from the controller: the detail of the previous one goes.
    m_suggestionDetail.reset();
    // Laid out again afterwards because the refresh lays out only when the merge has something to
    // write, and the dropped detail has to leave the screen in either case.
    refreshSnippetSuggestions(false);
    layoutPopups();
}

void Scrivel::refreshSnippetSuggestions(bool force, bool includeAll)
{
    const QList<CustomCodeSnippet>& snippets = m_parameters.customCodeSnippets;
    if (snippets.isEmpty())
        return;
    // Clamped so that a selection extent outside the document cannot reach the prefix lookup.
    const ScalarOffset caret
        = std::clamp(m_controller->selection().extentOffset, ScalarOffset(0), m_controller->document().end());
    const QList<CustomCodeSnippet> matches
        = matchingCustomCodeSnippets(snippets, includeAll, m_controller->language().getCurrentWordPrefixAt(caret));
    // An empty result means the list can stay as it is, so no write and no layout follow.
    if (const auto write = Content::mergeSnippets(m_controller->language().suggestions(),
                                                  m_controller->language().leadingSnippetCount(), matches, force))
        writeSuggestions(write->labels, write->snippets);
}

void Scrivel::clearSnippetSuggestions()
{
    if (const auto write = Content::withoutSnippets(m_controller->language().suggestions(), m_controller->language().leadingSnippetCount()))
        writeSuggestions(write->labels, write->snippets);
}

// --- Acceptance ---

void Scrivel::acceptSuggestion()
{
    const auto list = m_controller->language().suggestions();
    if (!list || list->isEmpty())
        return;
    // A read-only editor may still show a list; accepting then just closes it and inserts nothing.
    if (m_readOnly) {
        m_controller->language().closeSuggestions();
        m_selectedSuggestionIndex = 0;
        return;
    }
    const int index = m_selectedSuggestionIndex;
    // Snippets fill the first rows and server items follow. With two snippets, rows 0 and 1 are
    // inserted here and row 2 is the first one that goes to the server path.
    if (index < m_controller->language().leadingSnippetCount()) {
        // Held as a copy, because the insertion and the write below can replace the list it was
        // taken from.
        const CustomCodeSnippet snippet = m_controller->language().snippetSuggestions().at(index);
        insertSnippetWithCursors(snippet);
        writeSuggestions(std::nullopt, {});
        m_selectedSuggestionIndex = 0;
        return;
    }
    // The index handed on is still the row in the merged list, with the leading snippets not
    // subtracted.
    GuardedScope::start(acceptServerSuggestion(index));
}

QCoro::Task<void> Scrivel::acceptServerSuggestion(int index)
{
    // The control can be deleted while the acceptance is awaited, so members may be touched again
    // only after this pointer has been checked.
    QPointer<Scrivel> self(this);
    auto accepting = m_controller->acceptSuggestion(index);
    co_await accepting;
    if (!self || m_disposed)
        co_return;
    m_selectedSuggestionIndex = 0;
    // Set before the request: while this flag is false, controllerListener() clears the signature
    // on the next change of the controller.
    m_signatureHelpActive = true;
    requestSignatureHelp();
    layoutPopups();
}

void Scrivel::insertSnippetWithCursors(const CustomCodeSnippet& snippet)
{
    ScrivelController& c = *m_controller;
    const ScalarOffset caret = std::clamp(c.selection().extentOffset, ScalarOffset(0), c.document().end());
    // Counted in scalars, like the document's offsets. With the caret at 12 after typing "for",
    // the start is 9, and the snippet's cursor positions are measured from there.
    const qint64 prefixLength = ScalarOffsets::scalarLength(c.language().getCurrentWordPrefixAt(caret));
    const ScalarOffset start = std::clamp(caret - prefixLength, ScalarOffset(0), c.document().end());
    static const QRegularExpression leading(u"^(\\s*)"_s);
    // Read before the insertion, while the caret's line still has its old text; its leading
    // whitespace is handed on to indent the snippet.
    const QString indent = leading.match(c.document().getLineText(c.document().getLineAtOffset(caret))).captured(1);
    const Content::SnippetText text = Content::indentedSnippet(snippet, indent);
    c.insertAtCurrentCursor(text.text, true);
    if (text.cursorOffsets.isEmpty())
        return;
    // Offsets count UTF-16 units of the text; the document counts scalars.
    const auto at = [&](int offset) {
        // An emoji ahead of the position takes two UTF-16 units but one scalar, so offset 5
        // becomes 4 and, with a start of 9, lands on 13.
        return std::clamp(start + ScalarOffsets::utf16ToScalarOffset(text.text, offset), ScalarOffset(0), c.document().end());
    };
    // The first position becomes the main caret. Earlier extra cursors are cleared before the
    // remaining positions are added, or they would mix with the snippet's own.
    c.setSelectionSilently(TextSelection::collapsed(at(text.cursorOffsets.first())));
    c.clearMultiCursors();
    for (qsizetype i = 1; i < text.cursorOffsets.size(); ++i) {
        const ScalarOffset offset = at(text.cursorOffsets.at(i));
        const qint64 line = c.document().getLineAtOffset(offset);
        // Extra cursors are stored as line and column: offset 25 on a line that starts at 20
        // becomes character 5.
        c.addMultiCursor(MultiCursor{.character = offset - c.document().getLineStartOffset(line), .line = line});
    }
}

// True once the list has been on screen for completionListSeenAfterMs. The time counts from the
// moment layoutCompletionPopup() turned it from hidden to shown, so a new layout of an open list
// does not restart it.
bool Scrivel::completionListSeen() const
{
    return m_completionList && m_completionList->isVisibleTo(this)
           && AppClock::instance().monotonicMs() - m_completionListShownAtMs >= completionListSeenAfterMs;
}

void Scrivel::scrollToSelectedSuggestion()
{
    if (m_completionList)
        m_completionList->scrollToRow(m_selectedSuggestionIndex);
}

// --- Detail panel ---

void Scrivel::updateSuggestionDetail()
{
    ScrivelController& c = *m_controller;
    const auto& list = c.language().suggestions();
    if (!list || list->isEmpty())
        return;
    const int snippets = c.language().leadingSnippetCount();
    // Negative when a snippet row is selected, which has nothing to resolve. The server items must
    // also match the rows left after the snippets: five rows with two snippets need three items,
    // and row 4 is then item 2. Otherwise labels and items are out of step and the index would
    // name the wrong one.
    const int serverIndex = m_selectedSuggestionIndex - snippets;
    if (serverIndex < 0 || c.language().completionItems().size() != list->size() - snippets || serverIndex >= c.language().completionItems().size())
        return;
    const LspCompletion& item = c.language().completionItems().at(serverIndex);
    const auto member = [&item](const char* name) { return item.item.value(QString::fromLatin1(name)).toString(); };
    // The label alone does not identify an item, since the same name can be offered from two
    // imports; the other fields keep their cached details apart.
    const QString key = u"lsp|"_s + item.label + u'|' + member("id") + u'|' + member("sortText") + u'|'
        + member("source") + u'|' + (item.importUris && !item.importUris->isEmpty() ? item.importUris->first() : QString());
    if (const auto cached = m_suggestionDetailCache.constFind(key); cached != m_suggestionDetailCache.cend()) {
        // layoutCompletionPopup() calls this method, so a layout is started only for a changed
        // text; the pass that follows finds both equal and ends.
        if (m_suggestionDetail != *cached) {
            m_suggestionDetail = *cached;
            layoutPopups();
        }
        return;
    }
    // One resolve per item at a time: the row is laid out again on every
    // change while the answer is on its way.
    if (c.language().lspConfig() && !m_resolvingDetails.contains(key)) {
        // Marked before the start, so a layout that happens while the request runs finds the key
        // and sends no second one.
        m_resolvingDetails.insert(key);
        GuardedScope::start(resolveSuggestionDetail(key, item.item));
    }
}

// Both arguments are taken by value because the list they come from can be replaced while the
// answer is awaited.
QCoro::Task<void> Scrivel::resolveSuggestionDetail(QString key, QVariantMap item)
{
    QPointer<Scrivel> self(this);
    // The shared pointer keeps the client alive across the wait, even if the controller is given
    // another one meanwhile.
    const std::shared_ptr<LspConfig> client = m_controller->language().lspConfig();
    try {
        auto resolving = client->resolveCompletionItem(item);
        const QVariantMap resolved = co_await resolving;
        if (!self || m_disposed)
            co_return;
        m_resolvingDetails.remove(key);
        const QVariant documentation = resolved.value(u"documentation"_s);
        QString docs;
        if (documentation.metaType().id() == QMetaType::QVariantMap)
            docs = documentation.toMap().value(u"value"_s).toString();
        const QString text = resolved.value(u"detail"_s).toString() + u'\n' + docs;
        // Stored even when the server had neither detail nor documentation, so such an item is not
        // asked for again.
        m_suggestionDetailCache.insert(key, text);
        m_suggestionDetail = text;
        layoutPopups();
    } catch (const std::exception& error) {
        // A failure leaves nothing in the cache. With the key removed, a later layout of the same
        // row may try again.
        if (self)
            m_resolvingDetails.remove(key);
        qCDebug(lcEditor).noquote() << u"Completion Resolve failed: "_s + ErrorText::of(error);
    }
}

// --- Rows ---

void Scrivel::initCompletionRows()
{
    // The painter reads the controller's list at paint time instead of holding a copy, so a row
    // can be asked for after the list has shrunk or gone; such a row is left blank.
    m_completionList->setRowPainter([this](QPainter& painter, const QRectF& content, int index, bool selected) {
        ScrivelController& c = *m_controller;
        const auto& list = c.language().suggestions();
        if (!list || index >= list->size())
            return;
        const QString label = list->at(index);
        const int snippets = c.language().leadingSnippetCount();
        const int serverIndex = index - snippets;
        // A row counts as a server item only if the item counts agree and the label at its place
        // is the same. A row that is neither server item nor snippet is drawn as a bare label,
        // without an icon or the selected colour.
        const bool isServer = serverIndex >= 0 && c.language().completionItems().size() == list->size() - snippets
            && c.language().completionItems().at(serverIndex).label == label;
        const bool isSnippet = index < snippets;
        QColor labelColor = QColor::fromRgba(
            m_suggestionStyle.labelTextStyle.color.value_or(ThemeRole::editorPopupTextFallback.argb()));
        if (selected && (isServer || isSnippet))
            labelColor = ThemeRole::editorPopupSelectedText;
        QRectF text = content;
        if (isServer || isSnippet) {
            const CompletionItemIcon icon = isServer ? c.language().completionItems().at(serverIndex).icon
                                                     : completionItemIcon(CompletionItemType::snippet, snippetIconSize);
            const double side = isServer ? serverIconSize : snippetIconSize;
            paintCompletionIcon(painter, QRectF(content.left(), content.center().y() - side / 2, side, side), icon);
            // The text starts 8 px after the icon: 26 px in for a server item, 24 for a snippet.
            text.setLeft(content.left() + side + 8);
        }
        painter.setFont(editorFont(m_suggestionStyle.labelTextStyle));
        const QFontMetricsF metrics(painter.font());
        QRectF labelBox = text;
        QString importUri;
        if (isServer) {
            const auto& uris = c.language().completionItems().at(serverIndex).importUris;
            if (uris && !uris->isEmpty())
                importUri = uris->first();
        }
        if (!importUri.isEmpty()) {
            // Label at flex 3, the import at flex 2 after an 8-px gap.
            const double share = (text.width() - 8) / 5;
            // With 208 px of text width the share is 40, so the label gets 120 px and the import
            // 80.
            labelBox.setWidth(share * 3);
            QRectF uriBox(labelBox.right() + 8, text.top(), share * 2, text.height());
            QFont detailFont = editorFont(m_suggestionStyle.detailTextStyle);
            painter.setFont(detailFont);
            painter.setPen(QColor::fromRgba(
                m_suggestionStyle.detailTextStyle.color.value_or(ThemeRole::editorPopupTextFallback.argb())));
            painter.drawText(uriBox, Qt::AlignRight | Qt::AlignVCenter,
                             QFontMetricsF(detailFont).elidedText(importUri, Qt::ElideRight, uriBox.width()));
            // The import was drawn in its own font; the label has to go back to the one its
            // metrics were taken from, or the elision would not fit.
            painter.setFont(editorFont(m_suggestionStyle.labelTextStyle));
        }
        painter.setPen(labelColor);
        painter.drawText(labelBox, Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(label, Qt::ElideRight, labelBox.width()));
    });
    connect(m_completionList, &ScrivelPopupList::rowClicked, this, [this](int index) {
        if (m_disposed)
            return;
        // Set first, because acceptSuggestion() takes the row from this member and not from an
        // argument.
        m_selectedSuggestionIndex = index;
        if (m_controllerSelectsSuggestion)
            m_controller->language().setCurrentlySelectedSuggestion(index);
        acceptSuggestion();
    });
}

void Scrivel::layoutCompletionPopup()
{
    ScrivelController& c = *m_controller;
    const QPointF caret = m_notifiers->caretOffsetNotifier.value();
    const auto& list = c.language().suggestions();
    // A negative caret coordinate hides the popup but keeps the selected row, so the list can come
    // back where it was. Only a missing or empty list resets the selection.
    if (caret.x() < 0 || caret.y() < 0 || !list || list->isEmpty()) {
        if (!list || list->isEmpty()) {
            m_selectedSuggestionIndex = 0;
            c.language().setCurrentlySelectedSuggestion(std::nullopt);
        }
        m_completionList->hide();
        m_detailPanel->hide();
        return;
    }
    const int n = int(list->size());
    // The list may have shrunk since the last layout: row 7 of a list now four long becomes row 3.
    m_selectedSuggestionIndex = std::clamp(m_selectedSuggestionIndex, 0, n - 1);
    const QRectF area = popupArea();
    const Place::Placement p = Place::suggestionList(n, windowWidth(), area.bottom(), caret, textFontSize());
    // A list above the caret is fixed by its bottom edge: a bottom at 300 and a height of 200 put
    // the top at 100.
    const double top = p.above() ? *p.bottomY - p.maxHeight : *p.top;
    m_completionList->setGeometry(Place::keptInside(QRectF(p.left, top, p.width, p.maxHeight), area).toRect());
    m_completionList->setRowCount(n);
    m_completionList->setSelectedRows(m_selectedSuggestionIndex, c.language().selectedSuggestion());
    if (m_completionList->isHidden())
        m_completionListShownAtMs = AppClock::instance().monotonicMs();
    m_completionList->show();
    m_completionList->raise();
    // May change m_suggestionDetail from the cache, so it runs before the decision whether the
    // detail panel shows.
    updateSuggestionDetail();
    // A visible signature card takes precedence over the detail panel.
    const bool signatureShown = m_signatureCard && m_signatureCard->isVisible();
    if (!m_suggestionDetail || signatureShown) {
        m_detailPanel->hide();
        return;
    }
    const PopupCardLook look = cardLook();
    // The text has to be in place before sizeFor() below measures it; an unchanged text is not set
    // again.
    if (m_detailPanel->text() != *m_suggestionDetail)
        m_detailPanel->setText(*m_suggestionDetail, look);
    const double w = windowWidth();
    const Place::Placement d = Place::suggestionDetail(n, w, window()->height(), caret, textFontSize(), p);
    const QSizeF size = m_detailPanel->sizeFor(Place::cardMinWidth, d.width, d.maxHeight, w < Place::wideWindow);
    m_detailPanel->setGeometry(Place::keptInside(QRectF(QPointF(d.left, *d.top), size), area).toRect());
    m_detailPanel->show();
    m_detailPanel->raise();
}
