/*
 * Produces pictures of the editor's popups by driving the real control against a language server
 * with scripted answers. popupView() builds the control on the fixture, swaps in PictureLspConfig
 * and, after a short delay, runs the action of the view. That action places the caret or selection
 * and then triggers the popup through a key event, a fetch or a notifier. Requests made by the
 * control end in PictureLspConfig::request(), which chooses its answer by method name. Most
 * positions are found by searching the text, while pointer positions are fixed.
 */
#include "main/editor_popup_screenshots.h"

#include "main/editor_screenshots.h"

#include "infra/crash/guarded_scope.h"
#include "services/ide/flutter_live_template_helper.h"
#include "services/lsp/lsp_completion.h"
#include "services/lsp/lsp_config.h"
#include "services/scrivel/controller.h"
#include "services/scrivel/scalar_offsets.h"
#include "widgets/scrivel/scrivel_control.h"

#include <QTimer>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// The text ends with `st` and one line break, which the completion view relies on to place its
// caret. The searches below take the first occurrence, so an earlier copy of a searched phrase
// would move a popup.
const char* const source = R"(import 'package:flutter/material.dart';

class CounterPage extends StatefulWidget {
  const CounterPage({super.key, required this.title});

  final String title;

  @override
  State<CounterPage> createState() => _CounterPageState();
}

class _CounterPageState extends State<CounterPage> {
  int _counter = 0;

  void _increment() => setState(() => _counter++);

  @override
  Widget build(BuildContext context) {
    final label = 'Pressed $_counter times';
    return Scaffold(
      appBar: AppBar(title: Text(widget.title)),
      body: Center(child: Text(label, style: TextStyle(fontSize: 24))),
      floatingActionButton: FloatingActionButton(onPressed: _increment),
    );
  }
}

st
)";

QVariantMap position(int line, int character)
{
    return {{u"line"_s, line}, {u"character"_s, character}};
}

// Both ends lie on the same line, in the shape the language server protocol uses, with the end
// exclusive.
QVariantMap range(int line, int start, int end)
{
    return {{u"start"_s, position(line, start)}, {u"end"_s, position(line, end)}};
}

// A language server of scripted answers, for the pictures only.
class PictureLspConfig final : public LspConfig {
public:
    // Marks the session as initialised from the start, since no server process exists that could
    // go through the handshake.
    PictureLspConfig() : LspConfig(u"dart"_s) { m_initialized = true; }

protected:
    // Nothing is awaited inside, so the coroutine runs to its end during the call and the
    // reference parameters are read while they are still valid. The parameters matter only for
    // code actions; the other answers are the same whatever the position.
    QCoro::Task<QVariant> request(const QString& method, const QVariantMap& params) override
    {
        // The answer describes StatelessWidget whichever item is asked about, so the picture is
        // right only while that item is the selected one.
        if (method == u"completionItem/resolve"_s)
            co_return QVariantMap{{u"label"_s, u"StatelessWidget"_s},
                                  {u"detail"_s, u"abstract class StatelessWidget extends Widget"_s},
                                  {u"documentation"_s,
                                   QVariantMap{{u"kind"_s, u"markdown"_s},
                                               {u"value"_s, u"A widget that does not require mutable state.\n\n"
                                                            u"```dart\nclass Greeting extends StatelessWidget {}\n```"_s}}}};
        if (method == u"textDocument/hover"_s)
            co_return QVariantMap{{u"contents"_s,
                                   QVariantMap{{u"kind"_s, u"markdown"_s},
                                               {u"value"_s, u"```dart\n(new) Text Text(String data, {Key? key, "
                                                            u"TextStyle? style, StrutStyle? strutStyle, TextAlign? "
                                                            u"textAlign, TextDirection? textDirection, Locale? locale, "
                                                            u"bool? softWrap, TextOverflow? overflow, int? maxLines})\n"
                                                            u"```\n*package:flutter/src/widgets/text.dart*\n\n"
                                                            u"A run of text with a single style.\n\n"
                                                            u"The `style` argument is optional."_s}}}};
        // The protocol allows a parameter label as a pair of offsets into the signature or as
        // text, and both forms are used here. Offsets 5 to 16 cut `String data` out of the label.
        // Active parameter 1, counted from zero, is `TextStyle? style`.
        if (method == u"textDocument/signatureHelp"_s)
            co_return QVariantMap{
                {u"activeSignature"_s, 0},
                {u"activeParameter"_s, 1},
                {u"signatures"_s,
                 QVariantList{QVariantMap{
                     {u"label"_s, u"Text(String data, {TextStyle? style, TextAlign? textAlign})"_s},
                     {u"documentation"_s, u"Creates a text widget.\n\nIf the **style** argument is null, the text "
                                          u"uses the style from the closest enclosing `DefaultTextStyle`."_s},
                     {u"parameters"_s, QVariantList{QVariantMap{{u"label"_s, QVariantList{5, 16}}},
                                                    QVariantMap{{u"label"_s, u"TextStyle? style"_s}},
                                                    QVariantMap{{u"label"_s, u"TextAlign? textAlign"_s}}}}}}}};
        if (method == u"textDocument/codeAction"_s) {
            // Every action concerns the requested line.
            const int line = params.value(u"range"_s).toMap().value(u"start"_s).toMap().value(u"line"_s).toInt();
            // The diagnostic is placed on the line that was asked about. The view's caret stands
            // before `Center(` at character 12, which lies between 10 and 16.
            const QVariantList diagnostics{QVariantMap{{u"range"_s, range(line, 10, 16)}}};
            QVariantList actions;
            // The preferred action comes second and the import fifth, so the order described at
            // the view below has to come from the control and not from this list.
            for (auto [title, preferred] : {std::pair{u"Wrap with Padding"_s, false}, std::pair{u"Add const modifier"_s, true},
                                            std::pair{u"Wrap with Center"_s, false}, std::pair{u"Extract Widget"_s, false},
                                            std::pair{u"Import library 'package:flutter/widgets.dart'"_s, false},
                                            std::pair{u"Organize Imports"_s, false}})
                actions.append(QVariantMap{{u"title"_s, title}, {u"isPreferred"_s, preferred},
                                           {u"diagnostics"_s, diagnostics}});
            co_return actions;
        }
        // Any other method gets an invalid QVariant, which stands for an empty result.
        co_return QVariant();
    }
};

// The control as the editor host builds it, on the fixture, attached to the
// scripted server; `act` runs once it is shown and laid out.
QWidget* popupView(const std::function<void(Scrivel*, ScrivelController*)>& act)
{
    // The setup function receives the controller and the parameters, so that the path, the
    // scripted server and the snippets can be put in place for this control.
    Scrivel* control = productEditorControl(QString::fromUtf8(source), [](ScrivelController& controller,
                                                                           ScrivelParameters& p) {
        // The path must be set first, because it is read back through the optional a few lines
        // down and also decides which snippets apply. The file itself is not created here.
        controller.document().setOpenedFilePath(u"/tmp/orvane-popups/lib/counter_page.dart"_s);
        ScrivelLanguageSession::Testing(controller.language()).setLspConfig(std::make_shared<PictureLspConfig>());
        p.hasLanguageServer = true;
        p.filePath = *controller.document().openedFilePath();
        p.customCodeSnippets = FlutterLiveTemplateHelper::snippetsForPath(p.filePath);
    });
    ScrivelController* controller = control->controller();
    // Focus is set on the renderer by hand, so the picture does not depend on the window being
    // active.
    control->renderer()->setHasFocus(true);
    // The timer is bound to the control and is dropped with it, so the captured pointers are not
    // used after its destruction. The action is copied, as the reference parameter ends with this
    // function.
    QTimer::singleShot(250, control, [control, controller, act] { act(control, controller); });
    return control;
}

// The scalar offset of the text's first occurrence (QString counts UTF-16).
ScalarOffset offsetOf(ScrivelController* controller, const QString& text, int extra = 0)
{
    const QString document = controller->document().text();
    // The text must occur in the document, because indexOf gives -1 otherwise. The conversion
    // matters once a character outside the basic plane comes first: an emoji counts as two UTF-16
    // units but as one scalar. The extra is added after the conversion and so counts scalars.
    return ScalarOffsets::toScalar(document, Utf16Offset(document.indexOf(text))) + extra;
}

} // namespace

// Only registers the names with their builders; no control exists until a builder is called. The
// main window handed to the builders is not used.
ScreenshotViews scrivelPopupScreenshotViews()
{
    ScreenshotViews views;
    // Typing "st" in a Dart file: the five class templates above the
    // server's items, the detail panel of the selected server item.
    views.emplaceBack(u"editor-completion-popup"_s, [](QMainWindow*) -> QWidget* {
        return popupView([](Scrivel* control, ScrivelController* controller) {
            // One before the end is the place between `st` and the final line break, as if the two
            // letters had just been typed.
            controller->setSelection(TextSelection::collapsed(controller->document().end() - 1));
            const QVariantList items{
                QVariantMap{{u"label"_s, u"StatelessWidget"_s}, {u"kind"_s, 7}},
                QVariantMap{{u"label"_s, u"StatefulWidget"_s}, {u"kind"_s, 7}},
                QVariantMap{{u"label"_s, u"StreamBuilder"_s}, {u"kind"_s, 7},
                            {u"data"_s, QVariantMap{{u"importUris"_s, QVariantList{u"package:flutter/widgets.dart"_s}}}}},
                QVariantMap{{u"label"_s, u"String"_s}, {u"kind"_s, 7}},
                QVariantMap{{u"label"_s, u"setState"_s}, {u"kind"_s, 2}},
                QVariantMap{{u"label"_s, u"static"_s}, {u"kind"_s, 14}}};
            // The items go through the same parser as a server's reply, so they are written in the
            // protocol's form.
            controller->language().setCompletionItems(lspCompletionsFromResult(items));
            QStringList labels;
            // The labels are read back from the session and not from the list above, so the
            // suggestions follow what the parser made of it.
            for (const LspCompletion& item : controller->language().completionItems())
                labels.append(item.label);
            controller->language().setSuggestions(labels);
            // Five presses move the selection from the first row past the five templates to the
            // first server item, whose details the scripted resolve answer supplies. The event is
            // handled directly and not posted, so it can live on the stack.
            for (int i = 0; i < 5; ++i) {
                QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
                control->handleKeyEvent(&down);
            }
        });
    });
    // Quick fixes at the caret: preferred first, the import next.
    views.emplaceBack(u"editor-code-actions"_s, [](QMainWindow*) -> QWidget* {
        return popupView([](Scrivel* control, ScrivelController* controller) {
            // The caret has to be set before the fetch, which works from the current position.
            controller->setSelection(TextSelection::collapsed(offsetOf(controller, u"Center("_s)));
            GuardedScope::start(control->fetchCodeActionsForCurrentPosition());
        });
    });
    // The pointer on "Text" with an error under it: the diagnostic card, then
    // the server's Markdown, whose signature line is wider than the card.
    views.emplaceBack(u"editor-hover"_s, [](QMainWindow*) -> QWidget* {
        return popupView([](Scrivel* control, ScrivelController* controller) {
            // The line comes from the text and is used for both the diagnostic and the anchor, so
            // the two stay on the same line if the fixture grows.
            const qint64 line = controller->document().getLineAtOffset(offsetOf(controller, u"Text(label"_s));
            LspErrors error;
            error.severity = 1;
            error.range = range(int(line), 28, 32);
            error.message = u"The argument type 'int' can't be assigned to the parameter type 'String'."_s;
            controller->language().setDiagnostics({error});
            // Setting the notifier takes the place of a real mouse move. The diagnostic is set
            // before it so that the card can include the error. The point is in fixed pixels and
            // does not follow changes to the fixture.
            control->notifiers().hoverNotifier.setValue(HoverAnchor{QPointF(330, 382), line, 30});
        });
    });
    // Typing the second argument of a call: the active parameter in bold blue.
    views.emplaceBack(u"editor-signature-help"_s, [](QMainWindow*) -> QWidget* {
        return popupView([](Scrivel* control, ScrivelController* controller) {
            // The extra 2 skips the comma and the space, which puts the caret right before
            // `style`, inside the second argument of `Text(label, style: ...)`.
            controller->setSelection(TextSelection::collapsed(offsetOf(controller, u", style"_s, 2)));
            // Ctrl+Shift+Space requests the signature through the control's own key handling.
            QKeyEvent signature(QEvent::KeyPress, Qt::Key_Space, Qt::ControlModifier | Qt::ShiftModifier);
            control->handleKeyEvent(&signature);
        });
    });
    // A right click inside a selection: every entry.
    views.emplaceBack(u"editor-context-menu"_s, [](QMainWindow*) -> QWidget* {
        return popupView([](Scrivel* control, ScrivelController* controller) {
            const ScalarOffset start = offsetOf(controller, u"_increment()"_s);
            // Ten scalars cover `_increment` and leave out the parentheses that were only part of
            // the search. The first match is the method's declaration, not its later use in the
            // button.
            controller->setSelection(TextSelection{start, start + 10});
            // The selection is already in place when the menu opens, so entries that need selected
            // text can apply.
            control->notifiers().contextMenuOffsetNotifier.setValue(QPointF(260, 300));
        });
    });
    return views;
}
