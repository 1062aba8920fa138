#pragma once
// Registers the helicopter package's components and settings assets.

namespace cm {
class TypeRegistry;
}

void registerHelicopterTypes(cm::TypeRegistry& types);
