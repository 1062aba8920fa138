#pragma once
// Scene, template and asset files: JSON with comments, checked in full before anything is built.
// The format is described in content/FORMAT.md.
//
// Loading is two stages: `prepare` reads the scene and everything it names (fragments,
// templates, assets), builds the objects detached from the engine and resolves every
// reference; any error names file, object path and field, and nothing of the scene is used.
// Only then does the engine's scene load replace the old objects with the new ones.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/core/engine.h"

namespace cm {

class SceneFileLoader : public SceneLoaderHook {
public:
    // `contentRoot`: the folder that scene, template and asset paths are relative to.
    SceneFileLoader(Engine& engine, std::string contentRoot);

    std::function<void(Engine&)> prepare(const std::string& file, std::string& error) override;

    // An asset file (curves, settings profiles), loaded once and shared.
    std::shared_ptr<Asset> loadAsset(const std::string& file, std::string& error);
    // A template file as a template object (not live), loaded once and kept.
    std::shared_ptr<SceneObject> loadTemplate(const std::string& file, std::string& error);
    // Reads the scene registry file: {"scenes": {"Map": "scenes/map.json", ...}}.
    std::string loadSceneList(const std::string& file);

    // The content check: reads a scene (with everything it names), a template or an asset file
    // as loading would, makes nothing of it, and returns every problem found, not only the first.
    std::vector<std::string> checkScene(const std::string& file);
    std::vector<std::string> checkTemplate(const std::string& file);
    std::vector<std::string> checkAsset(const std::string& file);
    // Every file read so far, by its name inside the content folder (scenes, fragments,
    // templates, assets, models).
    std::set<std::string> filesRead;

    // Live reload: the next reads take every template and asset afresh from its file. Then
    // either `restoreCache` (the fresh read failed: back to the old ones) or `keepFresh` (the
    // old ones are only kept alive, for objects that outlive a load and still point at them).
    void forgetCache();
    void restoreCache();
    void keepFresh();

    const std::string& contentRoot() const { return root_; }
    std::string firstScene;   // from the scene list's "first"

    // The full path of a content file named relative to the content folder, or empty (with
    // `error` saying why) for a path that is absolute or leaves the folder, by "../" or through
    // a symbolic link. Every file a scene names is found this way.
    std::string resolvePath(const std::string& file, std::string* error = nullptr) const;
    // Reads a content file for the load under way (counted against its bounds); `from` names
    // the file and entry that name it. Throws the load's error.
    std::string readContentFile(const std::string& file, const std::string& from, bool namedByCode = false);
    void countObject(const std::string& file);

private:
    struct LoadScope;
    std::function<void(Engine&)> prepareFile(const std::string& file, std::string& error, std::vector<std::string>* problems);
    std::shared_ptr<SceneObject> loadTemplateFile(const std::string& file, std::string& error, std::vector<std::string>* problems);
    std::shared_ptr<Asset> loadAssetFile(const std::string& file, std::string& error, std::vector<std::string>* problems);

    Engine& engine_;
    std::string root_;
    std::map<std::string, std::shared_ptr<Asset>> assets_;
    std::vector<std::string> loading_;   // templates and assets being read, innermost last
    // What the load under way has read and built (see the bounds in scene_file.cpp).
    struct {
        int files = 0;
        size_t bytes = 0;
        size_t objects = 0;
    } budget_;
    int loadDepth_ = 0;
    std::map<std::string, std::shared_ptr<Asset>> stashedAssets_;
    std::map<std::string, Engine::LoadedTemplate> stashedTemplates_;
    std::vector<std::map<std::string, Engine::LoadedTemplate>> retiredTemplates_;
};

// Installs a loader for `contentRoot` and reads its scene list ("scenes.json"); `firstScene`
// receives the list's first scene. Returns an error text, empty on success.
std::string installSceneFiles(Engine& engine, const std::string& contentRoot, std::string* firstScene = nullptr);

// Reads a whole regular file of at most 32 MiB (the size is checked before reading; a folder,
// a device or a pipe is refused); false, with `error` saying why, when it cannot be read.
bool readTextFile(const std::string& path, std::string& out, std::string* error = nullptr);

// What a content file holds, from its JSON's shape: a scene or fragment ("objects"), an asset
// ("type"), an object (a template's shape, "name"), or anything else; Broken when it cannot be
// read or is not JSON (`error` says why).
enum class ContentFileKind { Objects, Asset, Object, Other, Broken };
ContentFileKind contentFileKind(const std::string& path, const std::string& name, std::string& error);

}  // namespace cm
