/*
 * Turns a receiver kind into the module that its shared library provides. A request is answered
 * from a process-wide map when it can be. Otherwise the library is found and opened, its entry
 * function called and the module kept. A failure at either step gives null and a sentence in
 * `problem`.
 */
#include "shell/receiver_modules.h"

#include <dlfcn.h>

#include <filesystem>
#include <map>
#include <system_error>

namespace {

std::filesystem::path libraryName(const char* kind) {
    // "v4l2" gives "kxtune-v4l2.so".
    return std::string("kxtune-") + kind + ".so";
}

// Beside the program in a build tree, else where it is installed, seen from the program.
std::filesystem::path libraryPath(const char* kind) {
    std::error_code error;
    std::filesystem::path folder =
        std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    std::filesystem::path beside = folder / libraryName(kind);
    if (std::filesystem::exists(beside, error)) {
        return beside;
    }
    return (folder / KXTUNE_MODULES_FROM_PROGRAM / libraryName(kind)).lexically_normal();
}

// RTLD_LOCAL: each module keeps its own copy of what it shares with the program.
void* openLibrary(const char* kind, std::string& problem) {
    std::filesystem::path path = libraryPath(kind);
    // RTLD_NOW makes an unresolved symbol fail here, where a reason can be given, and not at some
    // later call.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        // dlerror forgets its message once read, so it is called once and the result kept.
        const char* reason = dlerror();
        problem = "kxtune cannot load its part for " + std::string(kind) + " receivers (" +
                  (reason ? reason : path.string()) + "). Reinstalling kxtune should mend it.";
    }
    return library;
}

}  // namespace

const ReceiverModule* loadReceiverModule(const char* kind, std::string& problem) {
    static std::map<std::string, const ReceiverModule*> loaded;
    auto found = loaded.find(kind);
    if (found != loaded.end()) {
        return found->second;
    }
    const ReceiverModule* module = nullptr;
    if (void* library = openLibrary(kind, problem)) {
        auto entry = reinterpret_cast<ReceiverModuleEntry>(dlsym(library, RECEIVER_MODULE_ENTRY));
        module = entry ? entry() : nullptr;
        if (!module) {
            problem = "kxtune's part for " + std::string(kind) + " receivers is damaged.";
        }
    }
    // Only a success is kept, so a kind that failed is tried afresh at the next request.
    if (module) {
        loaded.emplace(kind, module);
    }
    return module;
}
