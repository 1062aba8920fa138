#pragma once
// Scenes built in code for tests: a scene file name maps to a function that creates its objects.

#include <functional>
#include <map>
#include <string>

#include "platform/core/engine.h"

namespace game::testing {

class CodeScenes : public cm::SceneLoaderHook {
public:
    std::map<std::string, std::function<void(cm::Engine&)>> builders;
    std::function<void(cm::Engine&)> prepare(const std::string& file, std::string& error) override {
        auto it = builders.find(file);
        if (it == builders.end()) {
            error = "no scene " + file;
            return {};
        }
        return it->second;
    }
};

}  // namespace game::testing
