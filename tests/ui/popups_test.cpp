// One popup at a time: what opens while another shows waits its turn (or goes first with a higher
// priority), what a control of the popup in front opens comes in front of it, and what the game
// hides while it waits is gone. The game's own view (the objects' active flags) is never changed.
#include "platform/ui/popups.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "platform/core/engine.h"
#include "platform/ui/ui.h"

namespace cm {
namespace {

// A case is a list of steps over popups named by one letter: "A" opens A, "a" hides it, "B<A"
// opens B from a press on a control inside A, "B<-" from a press on a control in no popup, "B!"
// opens a B of priority 1, "~B" destroys B's object. `expected` is what shows, bottom to front,
// then '|' and what waits, in order.
struct Case {
    const char* name;
    const char* steps;
    const char* expected;
};

class Popups : public ::testing::TestWithParam<Case> {
protected:
    Popups() {
        engine.log.echo = false;
        registerUiTypes(engine.types);
        hud = &engine.createObject("HUD");
        hudButton = &engine.createObject("Button", hud);
        hudButton->addComponent<Control>();
    }
    SceneObject& popup(char name, int priority = 0) {
        auto it = objects.find(name);
        if (it != objects.end()) return *it->second;
        SceneObject& o = engine.createObject(std::string(1, name), hud, true);
        o.setActive(false);
        o.addComponent<Popup>().priority = priority;
        // A control inside it, to press.
        engine.createObject("Control", &o).addComponent<Control>();
        objects[name] = &o;
        return o;
    }
    // Presses `by` and, while the press is delivered, opens `target` (as a control's call would).
    void openFrom(SceneObject& target, SceneObject& by) {
        auto* control = by.getComponent<Control>();
        control->onPress.clear();
        opening = &target;
        engine.queuePointerPress(by);
        struct Opener : Component {
            Popups* test;
            void onPointerPress() override { test->opening->setActive(true); }
        };
        if (!by.getComponent<Opener>()) by.addComponent<Opener>().test = this;
        engine.runFrame(1.0f / 60);
    }
    std::string state() {
        std::ostringstream out;
        for (Popup* p : popupStack(engine).shown()) out << p->object().name;
        out << "|";
        for (Popup* p : popupStack(engine).waiting()) out << p->object().name;
        return out.str();
    }

    Engine engine;
    SceneObject* hud = nullptr;
    SceneObject* hudButton = nullptr;
    SceneObject* opening = nullptr;
    std::map<char, SceneObject*> objects;
};

TEST_P(Popups, ShowOneAtATime) {
    const Case& c = GetParam();
    std::istringstream steps(c.steps);
    for (std::string step; steps >> step;) {
        if (step[0] == '~') {
            engine.destroy(popup(step[1]));
            objects.erase(step[1]);   // freed at the end of the frame: not to be looked at again
            engine.runFrame(1.0f / 60);
        } else if (std::islower(static_cast<unsigned char>(step[0]))) {
            popup(static_cast<char>(std::toupper(static_cast<unsigned char>(step[0])))).setActive(false);
        } else if (step.size() == 3 && step[1] == '<') {
            SceneObject& by = step[2] == '-' ? *hudButton : *popup(step[2]).children()[0];
            openFrom(popup(step[0]), by);
        } else {
            popup(step[0], step.size() > 1 && step[1] == '!' ? 1 : 0).setActive(true);
        }
    }
    EXPECT_EQ(state(), c.expected) << c.steps;
    // The game's own view stays as it set it: every popup it opened and did not hide is active.
    for (auto& [name, o] : objects)
        if (!o->isDestroyed()) {
            EXPECT_EQ(o->activeSelf(), std::string(c.steps).find(std::string(1, std::tolower(name))) == std::string::npos)
                << name;
        }
}

INSTANTIATE_TEST_SUITE_P(Cases, Popups, ::testing::Values(
    Case{"the_first_shows_alone", "A", "A|"},
    Case{"a_second_waits_for_the_first", "A B", "A|B"},
    Case{"the_rating_prompt_follows_the_welcome", "A B a", "B|"},
    Case{"waiting_popups_come_in_their_order", "A B C a", "B|C"},
    Case{"one_hidden_while_it_waits_is_gone", "A B b a", "|"},
    Case{"a_higher_priority_goes_first", "A B!", "B|A"},
    Case{"the_one_put_back_shows_after_it", "A B! b", "A|"},
    Case{"among_the_waiting_priority_goes_first", "A B C! a", "C|B"},
    Case{"opened_from_the_front_comes_in_front", "P S<P", "PS|"},
    Case{"closing_the_front_one_shows_the_one_under", "P S<P s", "P|"},
    Case{"opened_from_outside_the_front_one_waits", "P S<-", "P|S"},
    Case{"opened_from_the_one_under_the_front_waits", "P S<P T<P", "PS|T"},
    Case{"a_destroyed_popup_goes_and_the_next_shows", "A B ~A", "B|"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cm
