#pragma once
// The type registry: every component (and settings asset) class registers, once, its type name,
// the fields a scene may set and the operations controls, animation events and delayed calls may
// call. Scene files and on-screen controls reach a class only through this registry.
//
//   static void registerType(TypeRegistration<FacingSign>& type) {
//       type.field("reach", &FacingSign::reach).op("Wave", &FacingSign::Wave);
//   }

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <variant>
#include <vector>

#include "platform/core/curve.h"
#include "platform/core/math.h"
#include "platform/core/ref.h"

namespace cm {

class SceneObject;
class Component;
// Records which callbacks T overrides (component.h); components the registry makes carry it.
template <class T>
void stampComponentCalls(T& component);

// Base of everything the registry can create and fill.
class Reflected {
public:
    virtual ~Reflected() = default;
};

// A settings asset (curves, profiles) loaded from a file and shared by every scene that names it.
class Asset : public Reflected {
public:
    std::string assetPath;  // the file it came from
};

enum class ValueKind {
    None, Bool, Int, Float, String, Vec3, Color, Curve, Object, Component, Asset, List, Call, Struct
};
const char* kindName(ValueKind k);

struct Value;
using ValueList = std::vector<Value>;

// A field or argument value in transit between a scene file (or a script) and a component.
struct Value {
    std::variant<std::monostate, bool, int, float, std::string, Vec3, Color, ResponseCurve,
                 SceneObject*, Component*, std::shared_ptr<Asset>, ValueList, std::shared_ptr<Reflected>>
        v;

    Value() = default;
    template <class X>
    Value(X x) : v(std::move(x)) {}

    template <class X> bool is() const { return std::holds_alternative<X>(v); }
    template <class X> const X& as() const { return std::get<X>(v); }
    // Readable form for dumps and failed expectations.
    std::string toString() const;
};

struct TypeInfo;

struct FieldInfo {
    std::string name;
    ValueKind kind = ValueKind::None;
    ValueKind elementKind = ValueKind::None;  // for lists
    std::type_index target = typeid(void);     // for Component and Asset kinds: the type wanted
    std::shared_ptr<TypeInfo> structType;      // for Struct kinds (and lists of them): its fields
    std::function<bool(Component*)> accepts;   // for Component kinds (and lists): fits the field
    // Stores the value; returns an error text, empty when it fit.
    std::function<std::string(Reflected&, const Value&)> assign;
    std::function<Value(const Reflected&)> read;
};

// A value of a component that scenes do not set but scripts and tools may read and, with a
// setter, write: a body's velocity, an animation player's current state, a sound's play count.
// Spawned copies and scene files never touch it.
struct PropertyInfo {
    std::string name;
    ValueKind kind = ValueKind::None;
    std::function<Value(const Reflected&)> read;
    std::function<std::string(Reflected&, const Value&)> write;   // empty: read only
};

struct OperationInfo {
    std::string name;
    ValueKind arg = ValueKind::None;
    std::type_index argTarget = typeid(void);
    std::function<void(Reflected&, const Value&)> call;
};

// Makes a child object of `parent` while a file is being built; when `parent` already has a child
// of that name, that child is returned instead.
using ChildMaker = std::function<SceneObject&(SceneObject& parent, const std::string& name)>;

struct TypeInfo {
    std::string name;
    std::type_index type = typeid(void);
    bool isComponent = false;
    std::function<std::unique_ptr<Reflected>()> create;
    std::function<std::unique_ptr<Reflected>(const Reflected&)> clone;
    std::vector<FieldInfo> fields;
    std::vector<PropertyInfo> properties;
    std::vector<OperationInfo> operations;
    // Checks a loaded scene runs once every field is set: each returns what is impossible about
    // the values ("field 'radius': must be greater than 0"), or empty when they are sound.
    std::vector<std::function<std::string(const Reflected&)>> checks;
    // Run by the scene-file loader once the component's values are set and its object's children
    // exist, before references resolve: it may add child objects (a model's nodes), which scene
    // references can then name. Returns an error text, empty on success.
    std::function<std::string(Reflected&, const ChildMaker&)> build;

    const FieldInfo* field(const std::string& n) const;
    const PropertyInfo* property(const std::string& n) const;
    const OperationInfo* operation(const std::string& n) const;
};

// ---- how a C++ member type maps to a value kind ----------------------------------------------

template <class M, class = void>
struct FieldTraits {
    static constexpr bool supported = false;
};

template <class M>
struct ScalarTraits {
    static constexpr bool supported = true;
};

template <> struct FieldTraits<bool> : ScalarTraits<bool> {
    static constexpr ValueKind kind = ValueKind::Bool;
    static std::string set(bool& m, const Value& v) { if (!v.is<bool>()) return "expected a bool"; m = v.as<bool>(); return {}; }
    static Value get(const bool& m) { return m; }
};
template <> struct FieldTraits<int> : ScalarTraits<int> {
    static constexpr ValueKind kind = ValueKind::Int;
    static std::string set(int& m, const Value& v) { if (!v.is<int>()) return "expected an integer"; m = v.as<int>(); return {}; }
    static Value get(const int& m) { return m; }
};
template <> struct FieldTraits<float> : ScalarTraits<float> {
    static constexpr ValueKind kind = ValueKind::Float;
    static std::string set(float& m, const Value& v) {
        if (v.is<float>()) m = v.as<float>();
        else if (v.is<int>()) m = static_cast<float>(v.as<int>());
        else return "expected a number";
        return {};
    }
    static Value get(const float& m) { return m; }
};
template <> struct FieldTraits<std::string> : ScalarTraits<std::string> {
    static constexpr ValueKind kind = ValueKind::String;
    static std::string set(std::string& m, const Value& v) { if (!v.is<std::string>()) return "expected a string"; m = v.as<std::string>(); return {}; }
    static Value get(const std::string& m) { return m; }
};
template <> struct FieldTraits<Vec3> : ScalarTraits<Vec3> {
    static constexpr ValueKind kind = ValueKind::Vec3;
    static std::string set(Vec3& m, const Value& v) { if (!v.is<Vec3>()) return "expected [x, y, z]"; m = v.as<Vec3>(); return {}; }
    static Value get(const Vec3& m) { return m; }
};
template <> struct FieldTraits<Color> : ScalarTraits<Color> {
    static constexpr ValueKind kind = ValueKind::Color;
    static std::string set(Color& m, const Value& v) { if (!v.is<Color>()) return "expected [r, g, b] or [r, g, b, a]"; m = v.as<Color>(); return {}; }
    static Value get(const Color& m) { return m; }
};
template <> struct FieldTraits<ResponseCurve> : ScalarTraits<ResponseCurve> {
    static constexpr ValueKind kind = ValueKind::Curve;
    static std::string set(ResponseCurve& m, const Value& v) { if (!v.is<ResponseCurve>()) return "expected a curve"; m = v.as<ResponseCurve>(); return {}; }
    static Value get(const ResponseCurve& m) { return m; }
};
template <> struct FieldTraits<Ref<SceneObject>> : ScalarTraits<Ref<SceneObject>> {
    static constexpr ValueKind kind = ValueKind::Object;
    static std::string set(Ref<SceneObject>& m, const Value& v);
    static Value get(const Ref<SceneObject>& m) { return m.get(); }
};

template <class T>
struct FieldTraits<Ref<T>, std::enable_if_t<!std::is_same_v<T, SceneObject> && std::is_base_of_v<Component, T>>>
    : ScalarTraits<Ref<T>> {
    static constexpr ValueKind kind = ValueKind::Component;
    static std::type_index target() { return typeid(T); }
    static bool accepts(Component* c) { return dynamic_cast<T*>(c) != nullptr; }
    static std::string set(Ref<T>& m, const Value& v) {
        if (v.is<std::monostate>()) { m.reset(); return {}; }
        if (!v.is<Component*>()) return "expected a component reference";
        Component* c = v.as<Component*>();
        T* t = dynamic_cast<T*>(c);
        if (c && !t) return "the referenced component has the wrong type";
        m.reset(t);
        return {};
    }
    static Value get(const Ref<T>& m) { return static_cast<Component*>(m.get()); }
};

template <class A>
struct FieldTraits<std::shared_ptr<A>, std::enable_if_t<std::is_base_of_v<Asset, A>>>
    : ScalarTraits<std::shared_ptr<A>> {
    static constexpr ValueKind kind = ValueKind::Asset;
    static std::type_index target() { return typeid(A); }
    static std::string set(std::shared_ptr<A>& m, const Value& v) {
        if (v.is<std::monostate>()) { m.reset(); return {}; }
        if (!v.is<std::shared_ptr<Asset>>()) return "expected an asset reference";
        auto a = std::dynamic_pointer_cast<A>(v.as<std::shared_ptr<Asset>>());
        if (!a) return "the asset file holds the wrong kind of asset";
        m = a;
        return {};
    }
    static Value get(const std::shared_ptr<A>& m) { return std::static_pointer_cast<Asset>(m); }
};

// A plain value type with fields of its own (a settings block inside a profile). It derives from
// Struct and has a static registerType like a component.
class Struct : public Reflected {};

template <class S>
struct FieldTraits<S, std::enable_if_t<std::is_base_of_v<Struct, S>>> : ScalarTraits<S> {
    static constexpr ValueKind kind = ValueKind::Struct;
    static std::string set(S& m, const Value& v) {
        if (!v.is<std::shared_ptr<Reflected>>()) return "expected an object of fields";
        auto* s = dynamic_cast<S*>(v.as<std::shared_ptr<Reflected>>().get());
        if (!s) return "expected an object of fields";
        m = *s;
        return {};
    }
    static Value get(const S& m) { return std::shared_ptr<Reflected>(std::make_shared<S>(m)); }
};

template <class S> std::shared_ptr<TypeInfo> makeStructInfo();

template <class E>
struct FieldTraits<std::vector<E>, std::enable_if_t<FieldTraits<E>::supported>> : ScalarTraits<std::vector<E>> {
    static constexpr ValueKind kind = ValueKind::List;
    static constexpr ValueKind elementKind = FieldTraits<E>::kind;
    static std::string set(std::vector<E>& m, const Value& v) {
        if (!v.is<ValueList>()) return "expected a list";
        std::vector<E> out;
        for (size_t i = 0; i < v.as<ValueList>().size(); ++i) {
            E e{};
            std::string err = FieldTraits<E>::set(e, v.as<ValueList>()[i]);
            if (!err.empty()) return "element " + std::to_string(i) + ": " + err;
            out.push_back(std::move(e));
        }
        m = std::move(out);
        return {};
    }
    static Value get(const std::vector<E>& m) {
        ValueList out;
        for (const auto& e : m) out.push_back(FieldTraits<E>::get(e));
        return out;
    }
};

template <class M>
std::type_index fieldTarget() {
    if constexpr (requires { FieldTraits<M>::target(); }) return FieldTraits<M>::target();
    else if constexpr (requires { typename M::value_type; } && !std::is_same_v<M, std::string>) {
        using E = typename M::value_type;
        if constexpr (requires { FieldTraits<E>::target(); }) return FieldTraits<E>::target();
        else return typeid(void);
    } else return typeid(void);
}

// Operation arguments: none, bool, int, float, string, object.
template <class A> struct ArgTraits;
template <> struct ArgTraits<bool> { static constexpr ValueKind kind = ValueKind::Bool; static bool from(const Value& v) { return v.is<bool>() && v.as<bool>(); } };
template <> struct ArgTraits<int> { static constexpr ValueKind kind = ValueKind::Int; static int from(const Value& v) { return v.is<int>() ? v.as<int>() : v.is<float>() ? static_cast<int>(v.as<float>()) : 0; } };
template <> struct ArgTraits<float> { static constexpr ValueKind kind = ValueKind::Float; static float from(const Value& v) { return v.is<float>() ? v.as<float>() : v.is<int>() ? static_cast<float>(v.as<int>()) : 0.0f; } };
template <> struct ArgTraits<std::string> { static constexpr ValueKind kind = ValueKind::String; static std::string from(const Value& v) { return v.is<std::string>() ? v.as<std::string>() : std::string(); } };
template <> struct ArgTraits<SceneObject*> { static constexpr ValueKind kind = ValueKind::Object; static SceneObject* from(const Value& v) { return v.is<SceneObject*>() ? v.as<SceneObject*>() : nullptr; } };

// ---- the registration builder ---------------------------------------------------------------

template <class T>
class TypeRegistration {
public:
    explicit TypeRegistration(TypeInfo& info) : info_(info) {}

    template <class M>
    TypeRegistration& field(const std::string& name, M T::*member) {
        static_assert(FieldTraits<M>::supported, "this member type cannot be set from a scene");
        FieldInfo f;
        f.name = name;
        f.kind = FieldTraits<M>::kind;
        if constexpr (FieldTraits<M>::kind == ValueKind::List) f.elementKind = FieldTraits<M>::elementKind;
        f.target = fieldTarget<M>();
        if constexpr (FieldTraits<M>::kind == ValueKind::Struct) f.structType = makeStructInfo<M>();
        if constexpr (FieldTraits<M>::kind == ValueKind::Component) f.accepts = &FieldTraits<M>::accepts;
        if constexpr (FieldTraits<M>::kind == ValueKind::List) {
            if constexpr (FieldTraits<M>::elementKind == ValueKind::Struct)
                f.structType = makeStructInfo<typename M::value_type>();
            if constexpr (FieldTraits<M>::elementKind == ValueKind::Component)
                f.accepts = &FieldTraits<typename M::value_type>::accepts;
        }
        f.assign = [member](Reflected& self, const Value& v) {
            return FieldTraits<M>::set(static_cast<T&>(self).*member, v);
        };
        f.read = [member](const Reflected& self) {
            return FieldTraits<M>::get(static_cast<const T&>(self).*member);
        };
        info_.fields.push_back(std::move(f));
        return *this;
    }

    // A read-only property from a const getter (`int plays() const`).
    template <class G>
    TypeRegistration& property(const std::string& name, G (T::*getter)() const) {
        using M = std::decay_t<G>;
        static_assert(FieldTraits<M>::supported, "this property type cannot be read by scripts");
        PropertyInfo p;
        p.name = name;
        p.kind = FieldTraits<M>::kind;
        p.read = [getter](const Reflected& self) { return FieldTraits<M>::get((static_cast<const T&>(self).*getter)()); };
        info_.properties.push_back(std::move(p));
        return *this;
    }

    // A read-only property worked out from the object (`[](const T& t) { return ...; }`).
    template <class F>
        requires std::is_invocable_v<F, const T&>
    TypeRegistration& property(const std::string& name, F compute) {
        using M = std::decay_t<std::invoke_result_t<F, const T&>>;
        static_assert(FieldTraits<M>::supported, "this property type cannot be read by scripts");
        PropertyInfo p;
        p.name = name;
        p.kind = FieldTraits<M>::kind;
        p.read = [compute](const Reflected& self) { return FieldTraits<M>::get(compute(static_cast<const T&>(self))); };
        info_.properties.push_back(std::move(p));
        return *this;
    }

    // A property with a setter (`void setVelocity(Vec3)`).
    template <class G, class S>
    TypeRegistration& property(const std::string& name, G (T::*getter)() const, void (T::*setter)(S)) {
        using M = std::decay_t<G>;
        static_assert(std::is_same_v<M, std::decay_t<S>>, "getter and setter must agree on the type");
        property(name, getter);
        info_.properties.back().write = [setter](Reflected& self, const Value& v) {
            M m{};
            std::string err = FieldTraits<M>::set(m, v);
            if (err.empty()) (static_cast<T&>(self).*setter)(m);
            return err;
        };
        return *this;
    }

    TypeRegistration& op(const std::string& name, void (T::*fn)()) {
        OperationInfo o;
        o.name = name;
        o.call = [fn](Reflected& self, const Value&) { (static_cast<T&>(self).*fn)(); };
        info_.operations.push_back(std::move(o));
        return *this;
    }

    template <class A>
    TypeRegistration& op(const std::string& name, void (T::*fn)(A)) {
        using Arg = std::decay_t<A>;
        OperationInfo o;
        o.name = name;
        o.arg = ArgTraits<Arg>::kind;
        o.call = [fn](Reflected& self, const Value& v) { (static_cast<T&>(self).*fn)(ArgTraits<Arg>::from(v)); };
        info_.operations.push_back(std::move(o));
        return *this;
    }

    // A check of the field values that loading runs (see TypeInfo::checks).
    template <class F>
    TypeRegistration& check(F fn) {
        info_.checks.push_back([fn](const Reflected& self) { return std::string(fn(static_cast<const T&>(self))); });
        return *this;
    }

    // The loader's build step (see TypeInfo::build).
    TypeRegistration& onBuild(std::string (T::*fn)(const ChildMaker&)) {
        info_.build = [fn](Reflected& self, const ChildMaker& make) { return (static_cast<T&>(self).*fn)(make); };
        return *this;
    }

    TypeInfo& info() { return info_; }

private:
    TypeInfo& info_;
};

template <class S>
std::shared_ptr<TypeInfo> makeStructInfo() {
    auto info = std::make_shared<TypeInfo>();
    info->type = typeid(S);
    info->create = [] { return std::unique_ptr<Reflected>(std::make_unique<S>()); };
    TypeRegistration<S> reg(*info);
    S::registerType(reg);
    return info;
}

// A process-wide shared static exposed to scripts and dumps ("Money.money").
struct StaticInfo {
    std::string name;
    ValueKind kind = ValueKind::None;
    std::function<Value()> read;
    std::function<std::string(const Value&)> write;
};

class TypeRegistry {
public:
    // Registers T under `name`, calling T::registerType when T has one. Registering the same
    // name twice keeps the first (registration functions may run once per engine).
    template <class T>
    TypeInfo& add(const std::string& name) {
        if (auto* existing = find(name)) return *existing;
        auto info = std::make_unique<TypeInfo>();
        info->name = name;
        info->type = typeid(T);
        info->isComponent = std::is_base_of_v<Component, T>;
        if constexpr (std::is_default_constructible_v<T>)
            info->create = [] {
                auto made = std::make_unique<T>();
                if constexpr (std::is_base_of_v<Component, T>) stampComponentCalls(*made);
                return std::unique_ptr<Reflected>(std::move(made));
            };
        if constexpr (std::is_copy_constructible_v<T>)
            info->clone = [](const Reflected& r) {
                return std::unique_ptr<Reflected>(std::make_unique<T>(static_cast<const T&>(r)));
            };
        TypeRegistration<T> reg(*info);
        if constexpr (requires { T::registerType(reg); }) T::registerType(reg);
        TypeInfo& ref = *info;
        byType_[typeid(T)] = &ref;
        byName_[name] = std::move(info);
        return ref;
    }

    // Fields and operations of a base class, added to a derived registration.
    template <class Base, class T>
    static void inherit(TypeRegistration<T>& reg) {
        TypeInfo tmp;
        TypeRegistration<Base> base(tmp);
        Base::registerType(base);
        for (auto& f : tmp.fields) reg.info().fields.push_back(f);
        for (auto& p : tmp.properties) reg.info().properties.push_back(p);
        for (auto& o : tmp.operations) reg.info().operations.push_back(o);
        for (auto& c : tmp.checks) reg.info().checks.push_back(c);
    }

    template <class M>
    void addStatic(const std::string& name, M* variable) {
        StaticInfo s;
        s.name = name;
        s.kind = FieldTraits<M>::kind;
        s.read = [variable] { return FieldTraits<M>::get(*variable); };
        s.write = [variable](const Value& v) { return FieldTraits<M>::set(*variable, v); };
        statics_[name] = std::move(s);
    }

    TypeInfo* find(const std::string& name) const;
    const TypeInfo* find(std::type_index t) const;
    const StaticInfo* findStatic(const std::string& name) const;
    const std::map<std::string, StaticInfo>& statics() const { return statics_; }
    const std::map<std::string, std::unique_ptr<TypeInfo>>& types() const { return byName_; }
    // Name of the registered type of `r`, or its demangled C++ name.
    std::string nameOf(const Reflected& r) const;

private:
    std::map<std::string, std::unique_ptr<TypeInfo>> byName_;
    std::map<std::type_index, TypeInfo*> byType_;
    std::map<std::string, StaticInfo> statics_;
};

}  // namespace cm
