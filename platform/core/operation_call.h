#pragma once
// A call that a control (or an animation event) makes when it fires: an operation of a component
// on a target object, with at most one argument. With no component named, the object's own
// operation "SetActive" (bool) is meant.

#include <string>

#include "platform/core/reflection.h"

namespace cm {

class Engine;

struct OperationCall {
    Ref<SceneObject> target;
    std::string component;   // registered type name, e.g. "C"
    std::string op;          // operation name, e.g. "claim"
    Value arg;
};

// Runs the call; a missing target or operation is logged and skipped.
bool runOperationCall(Engine& engine, const OperationCall& call, std::string* error = nullptr);

// In transit a call is the list [target object, component name, operation name, argument].
template <> struct FieldTraits<OperationCall> : ScalarTraits<OperationCall> {
    static constexpr ValueKind kind = ValueKind::Call;
    static std::string set(OperationCall& m, const Value& v) {
        if (!v.is<ValueList>() || v.as<ValueList>().size() != 4) return "expected an operation call";
        const ValueList& l = v.as<ValueList>();
        if (!l[0].is<SceneObject*>() || !l[1].is<std::string>() || !l[2].is<std::string>()) return "expected an operation call";
        m.target.reset(l[0].as<SceneObject*>());
        m.component = l[1].as<std::string>();
        m.op = l[2].as<std::string>();
        m.arg = l[3];
        return {};
    }
    static Value get(const OperationCall& m) { return ValueList{Value(m.target.get()), Value(m.component), Value(m.op), m.arg}; }
};

}  // namespace cm
