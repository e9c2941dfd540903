/*
 * Builds the editor's screenshot views, from the bare render box up to the complete editor host,
 * all on one small Dart sample. Each list entry pairs a name with a factory, so no widget exists
 * until its factory runs. The render box views share a dark setup that takes a configure callback
 * and lays out afterwards, while the control and host views use the product theme. Selections,
 * folds and symbol locations are written as zero-based line numbers into the sample. Work that
 * needs a laid-out or sized widget is posted instead of run during construction.
 */
#include "main/editor_screenshots.h"

#include "infra/crash/guarded_scope.h"
#include "view/project_editor_view/editor_controllers_app.h"
#include "widgets/scrivel/code_area.h"
#include "services/scrivel/controller.h"
#include "services/scrivel/fold_range.h"
#include "services/scrivel/styling.h"
#include "services/ide/code_editor_theme_palette.h"
#include "services/ide/ide_keymap.h"
#include "services/ide/scriv_editor_theme_mapper.h"
#include "services/ide/ide_symbol_navigation_helper.h"
#include "widgets/project_editor_view/ide_symbol_navigation_popup.h"
#include "widgets/project_editor_view/orvane_scriv_editor_widget.h"
#include "widgets/scrivel/scrivel_control.h"
#include "widgets/scrivel/scroll_view.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>

#include <functional>

namespace {

const char* const editorFixtureSource = R"(import 'package:flutter/material.dart';

void main() {
  runApp(const CounterApp());
}

/// A counter with one button; long lines scroll sideways instead of wrapping.
class CounterApp extends StatelessWidget {
  const CounterApp({super.key});

  @override
  Widget build(BuildContext context) {
    return MaterialApp(
      title: 'Counter',
      theme: ThemeData(colorSchemeSeed: Colors.indigo, useMaterial3: true),
      home: const CounterPage(title: 'Counter home page'),
    );
  }
}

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
    return Scaffold(
      appBar: AppBar(title: Text(widget.title)),
      body: Center(child: Text('Pressed $_counter times')),
      floatingActionButton: FloatingActionButton(onPressed: _increment, child: const Icon(Icons.add)),
    );
  }
}
)";

void ensureEditorCore()
{
    // The class qualifier matters: an unqualified call would find this function itself and recurse
    // without end.
    OrvaneScrivEditorWidget::ensureEditorCore();
}

// The render box on the fixture in a dark theme, in its viewport; configure
// runs before the first layout.
QWidget* darkEditorView(
    const std::function<void(CodeFieldRenderer*, ScrivelController*, CustomViewport*)>& configure)
{
    ensureEditorCore();
    // Controller and scroll controllers start without a parent because the viewport that will own
    // them needs the renderer first, and the renderer needs them.
    auto* controller = new ScrivelController;
    controller->setText(QString::fromUtf8(editorFixtureSource));
    auto* vertical = new ScrivelScrollController;
    auto* horizontal = new ScrivelScrollController;
    auto* renderer = new CodeFieldRenderer(controller, vertical, horizontal);
    ScrivelEditorTheme theme;
    theme[QStringLiteral("root")] = ScrivelTextStyle{QColor(0xFFD4D4D4u), QColor(0xFF1E1E1Eu), {}, {}};
    renderer->setEditorTheme(theme);
    auto* view = new CustomViewport(renderer, vertical, horizontal);
    // From here the view owns all four objects, so deleting the returned widget frees them too.
    controller->setParent(view);
    vertical->setParent(view);
    horizontal->setParent(view);
    renderer->setParent(view);
    // configure must hold a callable, since an empty std::function would throw here;
    // productEditorControl, by contrast, accepts an empty adjust.
    configure(renderer, controller, view);
    // Comes after configure so that folds, styles and selections set there are part of this
    // layout.
    view->layoutChildSequence();
    return view;
}

// The gutter and selection colours of the dark views.
void darkGutterAndSelection(CodeFieldRenderer* renderer)
{
    GutterStyle gutter;
    // The same value as the second colour of the root style in darkEditorView; change both
    // together to keep them matching.
    gutter.backgroundColor = 0xFF1E1E1Eu;
    gutter.lineNumberStyle.color = 0xFF858585u;
    gutter.activeLineNumberColor = 0xFFC6C6C6u;
    renderer->setGutterStyle(gutter);
    // Caret colour first, then selection colour, the order in which productEditorControl fills the
    // same struct from the palette.
    renderer->setSelectionStyle(CodeSelectionStyle{0xFFAEAFADu, 0xFF264F78u, 0});
}

// The editor host on the fixture in a temporary project, with one of the
// symbol choosers open over it once it is shown.
QWidget* navigationChooserView(bool usages)
{
    // A fixed folder, shared by both chooser views and reused on the next run; the files are
    // truncated and rewritten each time, so earlier content does not linger.
    const QString root = QDir::temp().filePath(QStringLiteral("orvane-editor-navigation-view"));
    // Takes a path relative to root and creates its parent folders first, because QFile does not
    // create them. If the file cannot be opened, it is skipped silently.
    const auto write = [&root](const QString& path, const QByteArray& text) {
        QDir().mkpath(QFileInfo(root + "/" + path).absolutePath());
        QFile file(root + "/" + path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(text);
    };
    write(QStringLiteral("lib/main.dart"), editorFixtureSource);
    write(QStringLiteral("lib/widgets/counter_button.dart"),
          "import 'package:flutter/material.dart';\n\nclass CounterButton extends StatelessWidget {\n"
          "  const CounterButton({super.key, required this.onPressed});\n  final VoidCallback onPressed;\n}\n");
    write(QStringLiteral("test/counter_test.dart"),
          "void main() {\n  testWidgets('counts', (tester) async {\n    await tester.pumpWidget(const CounterApp());\n"
          "    expect(find.text('0'), findsOneWidget);\n  });\n}\n");
    auto* host = new OrvaneScrivEditorWidget(editorAppControllers());
    // Captures root by value, since the resolver stays with the host after this function has
    // returned.
    host->setAbsolutePathResolver([root](const QString& path) -> std::optional<QString> { return root + "/" + path; });
    host->update(QStringLiteral("lib/main.dart"), QString::fromUtf8(editorFixtureSource), CodeEditorThemeId::orvane, nullptr,
                 false);
    const auto location = [root](const QString& path, int line, int character) {
        const QVariantMap start{{QStringLiteral("line"), line}, {QStringLiteral("character"), character}};
        return QVariantMap{{QStringLiteral("uri"), QUrl::fromLocalFile(root + "/" + path).toString()},
                           {QStringLiteral("range"), QVariantMap{{QStringLiteral("start"), start},
                                                                 {QStringLiteral("end"), start}}}};
    };
    // Posted because the anchor is computed from the host's size and screen position, which are
    // not final while the factory is still building it. The captures other than the host pointer
    // are copies, as the locals are gone by then.
    GuardedScope::post(host, [host, usages, root, location] {
        // A point 35% across and 20% down the host, in screen coordinates: a host of 1000 by 600
        // gives (350, 120) before mapping.
        const QPoint anchor = host->mapToGlobal(QPoint(int(host->width() * 0.35), int(host->height() * 0.2)));
        if (usages) {
            // Five references in three files, three of them in lib/main.dart, so the list has both
            // a file with several entries and files with one.
            const QList<IdeSymbolUsageEntry> entries = IdeSymbolNavigationHelper::usageEntriesFromReferences(
                root, {location("lib/main.dart", 3, 15), location("lib/main.dart", 6, 6),
                       location("lib/main.dart", 17, 17), location("test/counter_test.dart", 2, 35),
                       location("lib/widgets/counter_button.dart", 0, 7)});
            IdeSymbolNavigationPopup::openUsages(host, anchor, nullptr, entries);
            return;
        }
        // One location per file, so the chooser has three entries to offer. The root comes last in
        // this helper call but first in the usages one.
        const QList<IdeSymbolDefinitionEntry> entries = IdeSymbolNavigationHelper::definitionEntriesFromLocations(
            {location("lib/main.dart", 6, 6), location("lib/widgets/counter_button.dart", 2, 6),
             location("test/counter_test.dart", 40, 0)},
            root);
        IdeSymbolNavigationPopup::openDefinitions(host, entries, anchor);
    });
    return host;
}

} // namespace

Scrivel* productEditorControl(const QString& text,
                              const std::function<void(ScrivelController&, ScrivelParameters&)>& adjust)
{
    // Runs before any editor object is created, as in darkEditorView.
    ensureEditorCore();
    const CodeEditorThemePalette& palette = CodeEditorThemes::byId(CodeEditorThemeId::orvane);
    auto* controller = new ScrivelController;
    controller->setText(text);
    auto* vertical = new ScrivelScrollController;
    auto* horizontal = new ScrivelScrollController;
    ScrivelParameters p;
    p.controller = controller;
    p.editorTheme = ScrivEditorThemeMapper::editorTheme(palette);
    p.textStyle = ScrivEditorThemeMapper::textStyle(palette);
    p.scrollbarDecoration = ScrivEditorThemeMapper::scrollbarDecoration(palette);
    // Grammar and language id both say Dart whatever the text is; a caller with another language
    // has to replace the two together in adjust.
    p.language = HighlightGrammar::dart();
    p.languageId = QStringLiteral("dart");
    p.verticalScrollController = vertical;
    p.horizontalScrollController = horizontal;
    p.keyboardShortcuts = IdeKeymap::editorKeyboardShortcuts();
    p.selectionStyle = CodeSelectionStyle{palette.caretColor, palette.selectionColor, 0};
    p.gutterStyle.backgroundColor = palette.gutterBackground;
    p.gutterStyle.lineNumberStyle.color = palette.lineNumberColor;
    p.gutterStyle.activeLineNumberColor = palette.activeLineNumberColor;
    // Runs after the defaults are filled in and before the control is built from them, so adjust
    // can override any parameter. The controller already holds the text, which lets adjust compute
    // offsets from its document.
    if (adjust)
        adjust(*controller, p);
    auto* control = new Scrivel(p);
    // The control becomes the parent of the controllers made here, so the caller has only the
    // control to delete.
    controller->setParent(control);
    vertical->setParent(control);
    horizontal->setParent(control);
    return control;
}

ScreenshotViews editorScreenshotViews()
{
    // The factories ignore the window they are given and return a widget without a parent.
    ScreenshotViews views;
    // The render box alone on a small file, in a dark theme, with the
    // vertical bar shown as it is right after a scroll.
    views.emplaceBack(QStringLiteral("editor-render-box"), [](QMainWindow*) -> QWidget* {
        return darkEditorView([](CodeFieldRenderer*, ScrivelController*, CustomViewport* view) {
            // Alpha 140 of 255 leaves the grey thumb a little over half opaque.
            view->verticalScrollbar()->setThumbColor(QColor(0x9E, 0x9E, 0x9E, 140));
            // An extra layout inside configure, so that the jump to 60 acts on a viewport already
            // laid out; darkEditorView lays out once more afterwards.
            view->layoutChildSequence();
            view->verticalPosition()->jumpTo(60);
        });
    });

    // The caret layer: a selection over three lines, a second caret, the
    // gutter with the caret lines' numbers lit and a fold chevron.
    views.emplaceBack(QStringLiteral("editor-caret-gutter"), [](QMainWindow*) -> QWidget* {
        return darkEditorView([](CodeFieldRenderer* renderer, ScrivelController* controller, CustomViewport*) {
            // Only the render box views that show a gutter or selection call this; the first view
            // keeps the renderer's defaults.
            darkGutterAndSelection(renderer);
            for (auto [start, end] : {std::pair{2, 4}, std::pair{7, 18}, std::pair{20, 27}})
                renderer->addFoldRange(std::make_shared<FoldRange>(start, end));
            renderer->toggleFold(LineIndex(20));
            renderer->setHasFocus(true);
            controller->setSelection(TextSelection{controller->document().getLineStartOffset(12) + 4, controller->document().getLineStartOffset(14) + 17});
            // Designated initializers must follow the declaration order, so character stands
            // before line.
            controller->addMultiCursor(MultiCursor{.character = 10, .line = 3});
        });
    });

    // Structure aids: two folded blocks with their chips and bands, indent
    // guides (the block around the caret strong), the ruler at column 80,
    // the bracket pair beside the caret and a definition link under the
    // pointer while the navigation modifier is held.
    views.emplaceBack(QStringLiteral("editor-folds-guides"), [](QMainWindow*) -> QWidget* {
        return darkEditorView([](CodeFieldRenderer* renderer, ScrivelController* controller, CustomViewport* view) {
            darkGutterAndSelection(renderer);
            renderer->setLanguageId(QStringLiteral("dart"));
            DefinitionLinkStyle link;
            link.color = 0xFF4FC1FFu;
            renderer->setDefinitionLinkStyle(link);
            renderer->setColumnRulerColumns({80});
            // Set ahead of the two folds below, so they are toggled with reduced motion already
            // on.
            renderer->setReducedMotion(true);
            renderer->toggleFold(LineIndex(2));
            renderer->toggleFold(LineIndex(20));
            controller->setSelection(TextSelection::collapsed(controller->document().getLineStartOffset(12) + 23));
            // The body is empty, so following the link in this view goes nowhere.
            controller->language().setGoToDefinitionHandler([](ScalarOffset, QPointF) {});
            renderer->setHasFocus(true);
            // Posted so that the pointer position is computed after darkEditorView has finished
            // its layout.
            GuardedScope::post(view, [renderer, controller] {
                // Over "CounterApp" of the const constructor on line 8.
                const double x = renderer->buildParagraph(controller->document().getLineText(8).left(10), ScrivelParagraph::unbounded)
                                     ->maxIntrinsicWidth();
                const QPointF at(CodeFieldRenderer::gutterColumnWidth + CodeFieldRenderer::paddingLeft + x + 3,
                    renderer->getLineYOffset(LineIndex(8), true) + renderer->lineHeight() / 2);
                renderer->handleEvent(QMouseEvent(QEvent::MouseMove, at, at, Qt::NoButton, Qt::NoButton, Qt::ControlModifier));
            });
        });
    });

    // The editor control as the host builds it: the product theme, the
    // grammar colours, focus (caret shown) and an extra caret.
    views.emplaceBack(QStringLiteral("editor-control"), [](QMainWindow*) -> QWidget* {
        Scrivel* control = productEditorControl(QString::fromUtf8(editorFixtureSource));
        ScrivelController* controller = control->controller();
        controller->setSelection(TextSelection{controller->document().getLineStartOffset(24), controller->document().getLineStartOffset(26) + 12});
        controller->addMultiCursor(MultiCursor{.character = 8, .line = 30});
        control->renderer()->setHasFocus(true);
        return control;
    });

    // The application's editor host on a fixture file in a temporary
    // project; its selection overlay draws a selection over four lines (one
    // of them empty).
    views.emplaceBack(QStringLiteral("editor-host"), [](QMainWindow*) -> QWidget* {
        // A different folder from the one the chooser views use, so neither overwrites the other's
        // files.
        const QString root = QDir::temp().filePath(QStringLiteral("orvane-editor-host-view"));
        QDir().mkpath(root + QStringLiteral("/lib"));
        QFile file(root + QStringLiteral("/lib/main.dart"));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(editorFixtureSource);
        // QFile buffers its writes; closing here puts the text on disk before the host is created,
        // rather than when the factory returns.
        file.close();
        auto* host = new OrvaneScrivEditorWidget(editorAppControllers());
        host->setAbsolutePathResolver([root](const QString& path) -> std::optional<QString> { return root + "/" + path; });
        host->update(QStringLiteral("lib/main.dart"), QString::fromUtf8(editorFixtureSource), CodeEditorThemeId::orvane, nullptr,
                     false);
        host->controller()->setSelection(
            TextSelection{host->controller()->document().getLineStartOffset(23) + 8, host->controller()->document().getLineStartOffset(26) + 12});
        return host;
    });

    // The symbol choosers over the editor host: several definitions, and the
    // usages of a symbol in three files.
    views.emplaceBack(QStringLiteral("editor-host-definitions"), [](QMainWindow*) -> QWidget* {
        return navigationChooserView(false);
    });
    views.emplaceBack(QStringLiteral("editor-host-usages"), [](QMainWindow*) -> QWidget* {
        return navigationChooserView(true);
    });
    return views;
}
