#pragma once
// Type libraries: the library that holds an automation object's type information, the file
// the registry names for a registered library, and the enumerations a library file holds.
//
// On Windows these are the platform's (IDispatch::GetTypeInfo, ITypeInfo::GetContainingTypeLib,
// QueryPathOfRegTypeLib, LoadTypeLib). A simulated program registers its application object's
// library here instead; its library files are JSON: {"enumerations": {"<enum name>":
// {"<member name>": <value>, ...}, ...}}, and any other kind of type description under a key
// of its own that the walk passes over.
#include <cstdint>
#include <functional>
#include <string>

#include "tessarix/com/dispatch.h"
#include "tessarix/com/guid.h"

namespace tessarix::com {

// What ITypeLib::GetLibAttr tells of a library.
struct TypeLibAttr {
    Guid guid;
    std::uint32_t lcid = 0;
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    friend bool operator==(const TypeLibAttr&, const TypeLibAttr&) = default;
};

// The library that holds the object's type information. ComError when the object gives none.
TypeLibAttr containingTypeLibrary(const DispatchPtr& object);
// The file the registry names for a registered library, as it holds it (it may end in NUL
// characters). ComError TYPE_E_LIBNOTREGISTERED when the library is not registered.
std::string registeredTypeLibraryPath(const TypeLibAttr& library);
// Calls `each` with the name and value of every member of every enumeration of the library
// file, in the file's order, as it goes: a failure part way (ComError) comes after the members
// already handed over. ComError when the file cannot be loaded.
void walkTypeLibraryEnumerations(const std::string& file,
                                 const std::function<void(const std::string&, std::int64_t)>& each);

// ---- simulated programs ---------------------------------------------------------------------
// The library of a simulated object, and the file the simulated registry names for it. The
// registration lasts until it is withdrawn or the object is gone.
void registerSimulatedTypeLibrary(const DispatchPtr& object, const TypeLibAttr& library, std::string path);
void unregisterSimulatedTypeLibrary(const DispatchPtr& object);
// How often the functions above were asked (every call, answered or failed), for tests of
// readers that must ask once per process.
int typeLibraryRequests();

}  // namespace tessarix::com
