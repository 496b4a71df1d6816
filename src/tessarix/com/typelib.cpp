#include "tessarix/com/typelib.h"

#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "tessarix/com/runtime.h"

namespace tessarix::com {

namespace {

constexpr HResult TYPE_E_LIBNOTREGISTERED_ = hresultFromBits(0x8002801Du);
constexpr HResult TYPE_E_CANTLOADLIBRARY_ = hresultFromBits(0x80029C4Au);

struct Registration {
    std::weak_ptr<Dispatch> object;
    TypeLibAttr library;
    std::string path;
};

std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}
std::vector<Registration>& registry() {
    static std::vector<Registration> entries;
    return entries;
}
std::atomic<int>& requests() {
    static std::atomic<int> count{0};
    return count;
}

bool sameHandle(const std::shared_ptr<Dispatch>& a, const DispatchPtr& b) {
    return a && b && (a == b || a->identity() == b->identity());
}

// The JSON library file of a simulated program.
void walkSimulated(const std::string& file, const std::function<void(const std::string&, std::int64_t)>& each) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw ComError(TYPE_E_CANTLOADLIBRARY_);
    std::stringstream text;
    text << in.rdbuf();
    nlohmann::ordered_json library;
    try {
        library = nlohmann::ordered_json::parse(text.str());
    } catch (const nlohmann::json::exception&) {
        throw ComError(TYPE_E_CANTLOADLIBRARY_);
    }
    if (!library.is_object()) throw ComError(TYPE_E_CANTLOADLIBRARY_);
    const auto found = library.find("enumerations");
    if (found == library.end()) return;
    if (!found->is_object()) throw ComError(TYPE_E_CANTLOADLIBRARY_);
    for (const auto& [enumName, members] : found->items()) {
        if (!members.is_object()) throw ComError(TYPE_E_ELEMENTNOTFOUND);
        for (const auto& [name, value] : members.items()) {
            if (!value.is_number_integer()) throw ComError(DISP_E_TYPEMISMATCH);
            each(name, value.get<std::int64_t>());
        }
    }
}

}  // namespace

#ifdef _WIN32
// The platform's type libraries (typelib_win.cpp).
TypeLibAttr platformContainingTypeLibrary(const DispatchPtr& object);
std::string platformRegisteredTypeLibraryPath(const TypeLibAttr& library);
void platformWalkTypeLibraryEnumerations(const std::string& file,
                                         const std::function<void(const std::string&, std::int64_t)>& each);
#endif

TypeLibAttr containingTypeLibrary(const DispatchPtr& object) {
    ++requests();
    if (!object) throw ComError(E_POINTER);
    {
        std::lock_guard lock(registryMutex());
        for (const auto& entry : registry()) {
            if (sameHandle(entry.object.lock(), object)) return entry.library;
        }
    }
#ifdef _WIN32
    if (runtime().kind() != "simulated") return platformContainingTypeLibrary(object);
#endif
    throw ComError(E_NOTIMPL);
}

std::string registeredTypeLibraryPath(const TypeLibAttr& library) {
    ++requests();
    {
        // As in the system's registry, the library's latest registration is the one in force.
        std::lock_guard lock(registryMutex());
        const auto& entries = registry();
        for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
            if (!entry->object.expired() && entry->library == library) return entry->path;
        }
    }
#ifdef _WIN32
    if (runtime().kind() != "simulated") return platformRegisteredTypeLibraryPath(library);
#endif
    throw ComError(TYPE_E_LIBNOTREGISTERED_);
}

void walkTypeLibraryEnumerations(const std::string& file,
                                 const std::function<void(const std::string&, std::int64_t)>& each) {
    ++requests();
#ifdef _WIN32
    if (runtime().kind() != "simulated") return platformWalkTypeLibraryEnumerations(file, each);
#endif
    walkSimulated(file, each);
}

void registerSimulatedTypeLibrary(const DispatchPtr& object, const TypeLibAttr& library, std::string path) {
    std::lock_guard lock(registryMutex());
    auto& entries = registry();
    std::erase_if(entries, [&](const Registration& entry) {
        const auto held = entry.object.lock();
        return !held || sameHandle(held, object);
    });
    entries.push_back(Registration{object, library, std::move(path)});
}

void unregisterSimulatedTypeLibrary(const DispatchPtr& object) {
    std::lock_guard lock(registryMutex());
    std::erase_if(registry(), [&](const Registration& entry) {
        const auto held = entry.object.lock();
        return !held || sameHandle(held, object);
    });
}

int typeLibraryRequests() { return requests(); }

}  // namespace tessarix::com
