#pragma once
// A document controller on a manual clock, with a history attached and the
// notifications counted.

#include "scrivel/native/editor_core_bridge.h"
#include "scrivel/scrivel/controller.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

class ControllerFixture : public ::testing::Test {
protected:
    ControllerFixture() : scope(clock)
    {
        static const bool started = [] {
            try {
                EditorCoreBridge::init().waitForFinished();
            } catch (const EditorCoreAlreadyInitializedError&) {
            }
            return true;
        }();
        (void)started;
        controller = std::make_unique<ScrivelController>();
        controller->setUndoController(&history);
        QObject::connect(controller.get(), &ScrivelController::changed, [this] { ++notifications; });
    }

    ~ControllerFixture() override { controller.reset(); }

    void advance(int ms) { clock.advance(std::chrono::milliseconds(ms)); }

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
        controller->_setSelection(after);
        controller->_recordInsertion(offset, text, before, after);
        controller->notifyListeners();
    }

    FakeClock clock;
    FakeClockScope scope;
    UndoRedoController history;
    std::unique_ptr<ScrivelController> controller;
    int notifications = 0;
};
