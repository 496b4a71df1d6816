#include "tessarix/com/typelib.h"

#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <optional>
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

// The most a simulated library file may hold: a program's constant library is a few hundred
// kilobytes, and a reader that took whatever a file gives would read /dev/zero for ever.
constexpr std::uintmax_t MAX_LIBRARY_BYTES = 16u << 20;

ComError cannotLoad(const std::string& file, const std::string& why) {
    return ComError(TYPE_E_CANTLOADLIBRARY_, "Cannot load the type library " + file + ": " + why);
}

// The members of the enumerations of a simulated library, in the file's order, read in one
// pass over its text: nothing is built of the rest, and the first value that cannot be a
// member (an enumeration that is no object, a member that is no whole number or one out of
// range) ends the list with its fault.
class EnumerationReader : public nlohmann::json_sax<nlohmann::json> {
public:
    std::vector<std::pair<std::string, std::int64_t>> members;
    std::optional<ComError> fault;
    // Why the text is no library at all (not JSON, not an object); empty when it is one.
    std::string refusal() const { return syntax_.empty() && !topObject_ ? "not a library" : syntax_; }

    bool key(string_t& name) override {
        if (depth_ == 1) topKey_ = name;
        else if (depth_ == 3) memberKey_ = name;
        return true;
    }
    bool start_object(std::size_t) override {
        const At where = at();
        if (depth_ == 0) topObject_ = true;
        if (where == At::Enumerations) inEnumerations_ = true;
        if (where == At::Enumeration) inEnumeration_ = true;
        if (where == At::Member) refuse(where);
        ++depth_;
        return true;
    }
    bool end_object() override {
        --depth_;
        if (depth_ == 1) inEnumerations_ = false;
        if (depth_ == 2) inEnumeration_ = false;
        return true;
    }
    bool start_array(std::size_t) override {
        refuse(at());
        ++depth_;
        return true;
    }
    bool end_array() override {
        --depth_;
        return true;
    }
    bool number_integer(number_integer_t value) override { return member(value); }
    bool number_unsigned(number_unsigned_t value) override {
        if (value <= static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max())) return member(static_cast<std::int64_t>(value));
        return refuse(at(), ComError(DISP_E_OVERFLOW, "The value of " + memberKey_ + " is out of range: " + std::to_string(value)));
    }
    bool number_float(number_float_t, const string_t&) override { return refuse(at()); }
    bool null() override { return refuse(at()); }
    bool boolean(bool) override { return refuse(at()); }
    bool string(string_t&) override { return refuse(at()); }
    bool binary(binary_t&) override { return refuse(at()); }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override {
        syntax_ = "no JSON at byte " + std::to_string(position);
        return false;
    }

private:
    enum class At { Elsewhere, Enumerations, Enumeration, Member };
    // What the next value is.
    At at() const {
        if (depth_ == 1 && topKey_ == "enumerations") return At::Enumerations;
        if (depth_ == 2 && inEnumerations_) return At::Enumeration;
        if (depth_ == 3 && inEnumeration_) return At::Member;
        return At::Elsewhere;
    }
    bool member(std::int64_t value) {
        const At where = at();
        if (where != At::Member) return refuse(where);
        if (!fault) members.emplace_back(std::move(memberKey_), value);
        return true;
    }
    // A value that has no place where it stands; what stands elsewhere is passed over.
    bool refuse(At where, std::optional<ComError> error = std::nullopt) {
        if (where == At::Elsewhere || fault) return true;
        if (!error) {
            error = where == At::Enumerations ? ComError(TYPE_E_CANTLOADLIBRARY_, "The enumerations are not an object")
                    : where == At::Enumeration ? ComError(TYPE_E_ELEMENTNOTFOUND)
                                               : ComError(DISP_E_TYPEMISMATCH, "The value of " + memberKey_ + " is not a whole number");
        }
        fault = std::move(error);
        return true;
    }

    int depth_ = 0;
    bool topObject_ = false;
    bool inEnumerations_ = false;
    bool inEnumeration_ = false;
    std::string topKey_;
    std::string memberKey_;
    std::string syntax_;
};

// The JSON library file of a simulated program.
void walkSimulated(const std::string& file, const std::function<void(const std::string&, std::int64_t)>& each) {
    const auto tooLarge = [&] { return cannotLoad(file, "larger than " + std::to_string(MAX_LIBRARY_BYTES >> 20) + " MiB"); };
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) throw cannotLoad(file, "not a file");
    if (std::filesystem::file_size(file, ec) > MAX_LIBRARY_BYTES) throw tooLarge();
    std::ifstream in(file, std::ios::binary);
    if (!in) throw cannotLoad(file, "cannot be read");
    // Read to the bound, not to the size told before: a file may grow meanwhile.
    std::string text;
    std::array<char, 65536> block;
    while (in.read(block.data(), block.size()) || in.gcount() > 0) {
        text.append(block.data(), static_cast<std::size_t>(in.gcount()));
        if (text.size() > MAX_LIBRARY_BYTES) throw tooLarge();
    }
    EnumerationReader reader;
    nlohmann::json::sax_parse(text, &reader);
    if (const std::string why = reader.refusal(); !why.empty()) throw cannotLoad(file, why);
    for (const auto& [name, value] : reader.members) each(name, value);
    if (reader.fault) throw *reader.fault;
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
