/*
 * Each test gets an engine of its own whose outside services record what is asked of them. SetUp
 * must finish before a test creates objects, and from then on nothing moves until the test calls
 * frame(), which advances the engine by a sixtieth of a second.
 */
#pragma once
// A bare engine with the service components registered, the recording stand-ins installed and
// the single-instance statics cleared.

#include <functional>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "tests/support/code_scenes.h"
#include "platform/services/install.h"
#include "platform/ui/ui.h"
#include "services/advertising.h"
#include "services/register_types.h"

namespace game::testing {


class ServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        Ad::ad.reset();
        dontDestroy::DD.reset();
        engine.log.echo = false;
        engine.preferences.openInMemory();
        cm::registerUiTypes(engine.types);
        registerServicesTypes(engine.types);
        services = cm::installRecordingServices(engine);
    }
    // The statics outlive the test while the engine is a member of it, so they are cleared here,
    // before the engine is destroyed.
    void TearDown() override {
        Ad::ad.reset();
        dontDestroy::DD.reset();
    }

    template <class T>
    T& addObjectWith(const std::string& name) {
        return engine.createObject(name).addComponent<T>();
    }
    void frame() { engine.runFrame(1.0f / 60); }

    cm::Engine engine;
    cm::RecordingServices services;
};

}  // namespace game::testing
