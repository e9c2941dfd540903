#pragma once
// A document controller on a manual clock, with a history attached and the
// notifications counted.

#include "app/kernels/text_store/core_test_support.h"
#include "services/scrivel/controller.h"
#include "support/fake_clock.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

class ControllerFixture : public ::testing::Test {
protected:
    ControllerFixture() : scope(clock)
    {
        ensureEditorCoreStarted();
        controller = std::make_unique<ScrivelController>();
        controller->setUndoController(&history);
        QObject::connect(controller.get(), &ScrivelController::changed, [this] { ++notifications; });
    }

    ~ControllerFixture() override { controller.reset(); }

    void advance(int ms) { clock.advance(std::chrono::milliseconds(ms)); }

    // The controller's test seam.
    ScrivelController::Testing internals() { return ScrivelController::Testing(*controller); }

    void placeCaret(qint64 offset) { controller->setSelectionSilently(TextSelection::collapsed(offset)); }

    // One edit as the controller's edit paths make it: the rope changes, the
    // version rises, the caret lands after the new text and the change is
    // recorded.
    void insertAt(qint64 offset, const QString& text)
    {
        const TextSelection before = controller->selection();
        controller->rope.insert(offset, text);
        ++controller->documentVersion;
        const TextSelection after = TextSelection::collapsed(offset + text.size());
        internals().storeSelection(after);
        internals().recordInsertion(offset, text, before, after);
        controller->notifyListeners();
    }

    // One keystroke as the text-input bridge reports it: an insertion at the
    // caret with the caret after it, then the bridge's notification.
    void type(const QString& text)
    {
        const qint64 caret = controller->selection().extentOffset;
        controller->handleInsertion(caret, text, TextSelection::collapsed(caret + text.size()));
        controller->notifyListeners();
    }

    FakeClock clock;
    FakeClockScope scope;
    UndoRedoController history;
    std::unique_ptr<ScrivelController> controller;
    int notifications = 0;
};
