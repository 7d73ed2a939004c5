#pragma once
// Shared pieces of the runtime tests: a handler that records what it is offered, and a fixture that
// gives each test an empty queue, no handlers of other tests and a fake clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pclock.h"
#include "vantrel/runtime/vapplication.h"
#include "vantrel/runtime/vevent.h"
#include "vantrel/runtime/vinput.h"

namespace RuntimeTest {

using namespace Vantrel;

// Records every event it is offered into a shared log as "name:type" and keeps copies.
class Recorder : public EventHandler {
public:
    Recorder(const char* name, uint32_t mask, bool consume, std::vector<std::string>* log = nullptr)
        : EventHandler(name, 1000, mask), consume_(consume), log_(log) {}

    bool handleEvent(Event* event) override {
        seen.push_back(*event);
        if (log_) log_->push_back(name_ + ":" + std::to_string(event->type));
        return consume_;
    }

    std::vector<Event> seen;
    bool consume_;

private:
    std::vector<std::string>* log_;
};

class RuntimeFixture : public ::testing::Test {
protected:
    void SetUp() override {
        clock.now = 5000;
        clock.install();
        app().drainEvents();
        KeyboardState::instance().clear();
        MouseState::instance().clear();
        MouseState::instance().setClickLimits(300, 2);
        savedHandlers_.clear();
        for (int i = 0; i < app().eventManager().count(); ++i)
            savedHandlers_.push_back(app().eventManager().at(i));
        app().eventManager().clear();
    }
    void TearDown() override {
        // The test's handlers are gone by now: unregister them before anything is dispatched.
        app().eventManager().clear();
        app().drainEvents();
        for (EventHandler* h : savedHandlers_) app().eventManager().add(h);
        Platform::setClockForTest(nullptr);
    }

    static Application& app() { return Application::instance(); }

    // Drains the queue into a recorder that takes every type and returns what it saw.
    std::vector<Event> drained() {
        Recorder all("all", 0xFFFFFFFFu, true);
        app().eventManager().add(&all);
        app().drainEvents();
        app().eventManager().remove(&all);
        return all.seen;
    }

    Platform::FakeClock clock;

private:
    std::vector<EventHandler*> savedHandlers_;
};

}  // namespace RuntimeTest
