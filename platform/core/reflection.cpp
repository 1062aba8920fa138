/*
 * Turns value kinds and values into readable text, stores object references into fields, and looks
 * up registered types, their members and shared statics. Lookups hand out plain pointers into
 * storage owned by the registry or a TypeInfo, with null meaning not found. Setters report failure
 * through their returned text, and an empty string means success.
 */
#include "platform/core/reflection.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>

#include "platform/core/scene_object.h"

namespace cm {

// With no default case, a compiler that checks switches can point out a kind that has no word
// here. A value outside the enum falls through to "?".
const char* kindName(ValueKind k) {
    switch (k) {
        case ValueKind::None: return "nothing";
        case ValueKind::Bool: return "bool";
        case ValueKind::Int: return "integer";
        case ValueKind::Float: return "number";
        case ValueKind::String: return "string";
        case ValueKind::Vec3: return "vector";
        case ValueKind::Color: return "colour";
        case ValueKind::Curve: return "curve";
        case ValueKind::Object: return "object reference";
        case ValueKind::Component: return "component reference";
        case ValueKind::Asset: return "asset reference";
        case ValueKind::List: return "list";
        case ValueKind::Call: return "operation call";
        case ValueKind::Struct: return "object of fields";
    }
    return "?";
}

namespace {
// %g keeps six significant digits, so 0.5 prints as 0.5 but 1234567 as 1.23457e+06. The text is
// for reading and may not convert back to the same float.
std::string formatFloat(float f) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(f));
    return buf;
}
}  // namespace

std::string Value::toString() const {
    struct Visitor {
        std::string operator()(std::monostate) const { return "none"; }
        std::string operator()(bool b) const { return b ? "true" : "false"; }
        std::string operator()(int i) const { return std::to_string(i); }
        std::string operator()(float f) const { return formatFloat(f); }
        // The quotes tell the string "5" from the integer 5; quotes inside the string are not
        // escaped.
        std::string operator()(const std::string& s) const { return "\"" + s + "\""; }
        std::string operator()(const Vec3& v) const {
            return "(" + formatFloat(v.x) + ", " + formatFloat(v.y) + ", " + formatFloat(v.z) + ")";
        }
        std::string operator()(const Color& c) const {
            return "(" + formatFloat(c.r) + ", " + formatFloat(c.g) + ", " + formatFloat(c.b) + ", " +
                   formatFloat(c.a) + ")";
        }
        std::string operator()(const ResponseCurve& c) const {
            return "curve of " + std::to_string(c.keys.size()) + " keys";
        }
        std::string operator()(SceneObject* o) const { return o ? o->path() : "none"; }
        std::string operator()(Component* c) const {
            // attached() is tested before object(), so a null or ownerless component prints as
            // none.
            return c && c->attached() ? c->object().path() : "none";
        }
        std::string operator()(const std::shared_ptr<Asset>& a) const { return a ? a->assetPath : "none"; }
        std::string operator()(const std::shared_ptr<Reflected>&) const { return "{...}"; }
        std::string operator()(const ValueList& l) const {
            std::string s = "[";
            // Elements print through toString again, so nested lists work: the integer 1 and the
            // float 2.5 give [1, 2.5].
            for (size_t i = 0; i < l.size(); ++i) s += (i ? ", " : "") + l[i].toString();
            return s + "]";
        }
    };
    return std::visit(Visitor{}, v);
}

// The first match wins, so of two fields with one name the earlier registered is found. The
// pointer goes stale if the fields vector grows.
const FieldInfo* TypeInfo::field(const std::string& n) const {
    for (const auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

const PropertyInfo* TypeInfo::property(const std::string& n) const {
    for (const auto& p : properties)
        if (p.name == n) return &p;
    return nullptr;
}

const OperationInfo* TypeInfo::operation(const std::string& n) const {
    for (const auto& o : operations)
        if (o.name == n) return &o;
    return nullptr;
}

// An empty value clears the reference. On a wrong kind the error returns before m is touched, so
// the old reference stays.
std::string FieldTraits<Ref<SceneObject>>::set(Ref<SceneObject>& m, const Value& v) {
    if (v.is<std::monostate>()) { m.reset(); return {}; }
    if (!v.is<SceneObject*>()) return "expected an object reference";
    m.reset(v.as<SceneObject*>());
    return {};
}

// add() uses this to detect a name already taken. The TypeInfo is held by unique_ptr, so its
// address survives later registrations.
TypeInfo* TypeRegistry::find(const std::string& name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second.get();
}

// byType_ borrows pointers that byName_ owns. If one class is registered under two names, the
// later registration is the one found here.
const TypeInfo* TypeRegistry::find(std::type_index t) const {
    auto it = byType_.find(t);
    return it == byType_.end() ? nullptr : it->second;
}

const StaticInfo* TypeRegistry::findStatic(const std::string& name) const {
    auto it = statics_.find(name);
    return it == statics_.end() ? nullptr : &it->second;
}

std::string TypeRegistry::nameOf(const Reflected& r) const {
    // typeid on a polymorphic reference gives the object's actual class, so an unregistered
    // subclass does not match its base's entry.
    if (const TypeInfo* t = find(std::type_index(typeid(r)))) return t->name;
    int status = 0;
    // The demangled text is malloc'd by the ABI call, so it is copied into out and then released
    // with free; on failure the raw name is used.
    char* d = abi::__cxa_demangle(typeid(r).name(), nullptr, nullptr, &status);
    std::string out = status == 0 && d ? d : typeid(r).name();
    std::free(d);
    return out;
}

}  // namespace cm
