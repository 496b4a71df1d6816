// The Windows implementation of the automation layer against COM objects the platform itself
// provides ("Scripting.Dictionary", "Scripting.FileSystemObject"), the running-object table,
// and the task allocator: every BSTR and SAFEARRAY the layer makes or receives is freed.
// Under Wine this runs with a private prefix (scripts/wine-tests) and OANOCACHE=1, so that
// freed texts go back to the allocator instead of a cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>

#include "../com_probe.h"
#include "../test_com_support.h"

#include "tessarix/bridge/process.h"
#include "tessarix/com/runtime.h"
#include "tessarix/com/variant_win.h"

namespace {

using namespace tessarix::com;
using com_test::errorOf;

// Errors the scripting objects raise (as DISP_E_EXCEPTION, the code in the exception
// information): "Element not found" and "This key is already associated with an element of
// this collection".
constexpr HResult kElementNotFound = hresultFromBits(0x800A802Bu);
constexpr HResult kKeyExists = hresultFromBits(0x800A01C9u);

struct WineCom : ::testing::Test {
    void SetUp() override { CoInitialize(); }
    void TearDown() override { EXPECT_EQ(com_probe::referenceFaults(), ""); }
};

}  // namespace

TEST_F(WineCom, RunsOnTheSystemsRuntime) {
    EXPECT_EQ(runtime().kind(), "windows");
    EXPECT_TRUE(isInstalled("Scripting.Dictionary"));
    EXPECT_FALSE(isInstalled("Tessarix.NoSuchProgram"));
    EXPECT_EQ(errorOf([] { createObject("Tessarix.NoSuchProgram"); }).hresult(), CO_E_CLASSSTRING);
    EXPECT_EQ(tessarix::bridge::currentProcessId(), static_cast<long long>(GetCurrentProcessId()));
}

TEST_F(WineCom, DictionaryMethodsPropertiesAndArrays) {
    const DispatchPtr dict = createObject("Scripting.Dictionary");
    ASSERT_TRUE(dict);
    dict->call("Add", {"bolt", 12});
    dict->call("Add", {"nut", "M8"});
    dict->call("Add", {3, 2.5});
    EXPECT_EQ(count(*dict), 3);
    // Key(old) = new renames a key.
    dict->put("Key", "screw", {3});
    EXPECT_FALSE(dict->call("Exists", {3}).toBool());
    EXPECT_EQ(dict->get("Item", {"screw"}), Variant(2.5));
    EXPECT_EQ(dict->get("Item", {"bolt"}), Variant(12));
    EXPECT_EQ(dict->get("Item", {"nut"}), Variant("M8"));
    EXPECT_TRUE(dict->call("Exists", {"nut"}).toBool());
    EXPECT_FALSE(dict->call("Exists", {"washer"}).toBool());

    // A property put with an argument: the key first, the value named as the put's value.
    dict->put("Item", "M10", {"nut"});
    EXPECT_EQ(dict->get("Item", {"nut"}), Variant("M10"));

    // Keys and Items answer SAFEARRAYs of VARIANTs, in the order of insertion.
    const Variant keys = dict->call("Keys");
    EXPECT_EQ(keys.vt(), tessarix::com::VT_ARRAY | tessarix::com::VT_VARIANT);
    EXPECT_EQ(keys.toVector(), (std::vector<Variant>{"bolt", "nut", "screw"}));
    EXPECT_EQ(dict->call("Items").toVector(), (std::vector<Variant>{12, "M10", 2.5}));
    // _NewEnum walks the keys.
    EXPECT_EQ(enumerate(*dict), keys.toVector());

    // Dispatch ids by name, in any letter case, and calls by id.
    const DispId add = dict->idOfName("Add");
    EXPECT_EQ(dict->idOfName("ADD"), add);
    dict->invoke(add, DISPATCH_METHOD, {"washer", Variant::array({1, 2})});
    EXPECT_EQ(dict->get("Item", {"washer"}), Variant::array({1, 2}));
    // Currency and decimal values go through as the types they are.
    dict->call("Add", {"cost", Variant::currency(-3.5)});
    dict->call("Add", {"rate", Variant::decimal(12.75)});
    EXPECT_EQ(dict->get("Item", {"cost"}), Variant::currency(-3.5));
    EXPECT_EQ(dict->get("Item", {"rate"}), Variant::decimal(12.75));
    dict->call("RemoveAll");
    EXPECT_EQ(count(*dict), 0);
    EXPECT_TRUE(dict->call("Keys").toVector().empty());
}

// Every call goes with locale 0; an id asked anew asks the object every time, while an ordinary
// look-up asks it once for the object's life.
TEST_F(WineCom, CallsGoWithLocaleZeroAndAnIdAskedAnewIsAskedEachTime) {
    const DispatchPtr probe = com_probe::makeProbe();
    EXPECT_EQ(probe->call("Locale").toInt(), 0);
    const auto asked = [&] { return probe->call("NamesAsked").toInt(); };
    const auto before = asked();
    EXPECT_EQ(probe->askIdOfName("Self"), probe->askIdOfName("Self"));
    EXPECT_EQ(asked() - before, 2);
    probe->idOfName("Echo");
    probe->idOfName("Echo");
    EXPECT_EQ(asked() - before, 3);
}

TEST_F(WineCom, MethodDescriptionsComeFromTheObjectsTypeInformation) {
    const DispatchPtr dict = createObject("Scripting.Dictionary");
    ASSERT_TRUE(dict);
    // Exists([in] VARIANT* Key, [out, retval] VARIANT_BOOL*): one parameter, the answer its result.
    const MethodDesc exists = dict->methodDescription("Exists");
    EXPECT_EQ(exists.id, dict->idOfName("Exists"));
    ASSERT_EQ(exists.params.size(), 1u);
    EXPECT_EQ(exists.params[0].type, tessarix::com::VarType(tessarix::com::VT_BYREF | tessarix::com::VT_VARIANT));
    EXPECT_TRUE(exists.params[0].in);
    EXPECT_FALSE(exists.params[0].out);
    EXPECT_EQ(exists.result, tessarix::com::VT_BOOL);
    dict->call("Add", {"bolt", 12});
    // Invoked straight by the description, on this object and on another of its interface.
    const auto found = invokeDescribed(*dict, exists, {Variant("bolt")});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0].toBool());
    const DispatchPtr other = createObject("Scripting.Dictionary");
    EXPECT_FALSE(invokeDescribed(*other, exists, {Variant("bolt")})[0].toBool());
    // A property is no method; a name the interface lacks is refused.
    EXPECT_EQ(errorOf([&] { dict->methodDescription("Count"); }).hresult(), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(errorOf([&] { dict->methodDescription("NoSuchMember"); }).hresult(), DISP_E_UNKNOWNNAME);
}

TEST_F(WineCom, DictionaryErrorsCarryTheExceptionInformation) {
    const DispatchPtr dict = createObject("Scripting.Dictionary");
    dict->call("Add", {"bolt", 1});
    const ComError missing = errorOf([&] { dict->call("Remove", {"washer"}); });
    EXPECT_EQ(missing.hresult(), DISP_E_EXCEPTION);
    ASSERT_TRUE(missing.excepInfo().has_value());
    EXPECT_EQ(missing.excepInfo()->scode, kElementNotFound);
    const ComError twice = errorOf([&] { dict->call("Add", {"bolt", 2}); });
    EXPECT_EQ(twice.hresult(), DISP_E_EXCEPTION);
    ASSERT_TRUE(twice.excepInfo().has_value());
    EXPECT_EQ(twice.excepInfo()->scode, kKeyExists);
    EXPECT_EQ(errorOf([&] { dict->call("Weight"); }).hresult(), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(errorOf([&] { dict->call("Add", {"only a key"}); }).hresult(), DISP_E_BADPARAMCOUNT);
    // The dictionary is still whole.
    EXPECT_EQ(dict->get("Item", {"bolt"}), Variant(1));
}

TEST_F(WineCom, DictionaryHoldsAndGivesBackOurObjects) {
    const DispatchPtr dict = createObject("Scripting.Dictionary");
    DispatchPtr probe = com_probe::makeProbe();
    dict->call("Add", {"probe", probe});
    const DispatchPtr back = dict->get("Item", {"probe"}).toDispatch();
    EXPECT_TRUE(sameObject(back, probe));
    EXPECT_EQ(back->call("Join", {"via", "dictionary"}).toString(), "via|dictionary");
    EXPECT_TRUE(sameObject(dict->call("Items").toVector().at(0).toDispatch(), probe));
    dict->call("RemoveAll");
}

TEST_F(WineCom, FileSystemObjectWritesReadsAndListsFiles) {
    const DispatchPtr fso = createObject("Scripting.FileSystemObject");
    const DispatchPtr temp = fso->object("GetSpecialFolder", {2});  // the temporary folder
    ASSERT_TRUE(temp);
    const std::string folderPath =
        fso->call("BuildPath", {temp->get("Path"), "tessarix-wine-" + std::to_string(GetCurrentProcessId())}).toString();
    if (fso->call("FolderExists", {folderPath}).toBool()) fso->call("DeleteFolder", {folderPath, true});
    const DispatchPtr folder = fso->object("CreateFolder", {folderPath});
    ASSERT_TRUE(folder);

    SYSTEMTIME now{};
    GetLocalTime(&now);
    double before = 0;
    ASSERT_TRUE(SystemTimeToVariantTime(&now, &before));

    const std::string text = "Gr\xc3\xbc\xc3\x9f" "e aus Wine";
    for (const char* name : {"b.txt", "a.txt"}) {
        const std::string path = fso->call("BuildPath", {folderPath, name}).toString();
        // CreateTextFile(path, overwrite, unicode) answers a TextStream.
        const DispatchPtr stream = fso->object("CreateTextFile", {path, true, true});
        stream->call("WriteLine", {text});
        stream->call("Write", {name});
        stream->call("Close");
    }
    const std::string pathA = fso->call("BuildPath", {folderPath, "a.txt"}).toString();
    EXPECT_TRUE(fso->call("FileExists", {pathA}).toBool());
    // OpenTextFile(path, ForReading, create, TristateTrue)
    const DispatchPtr reader = fso->object("OpenTextFile", {pathA, 1, false, -1});
    EXPECT_EQ(reader->call("ReadLine").toString(), text);
    EXPECT_EQ(reader->call("ReadAll").toString(), "a.txt");
    reader->call("Close");

    // A collection of file objects, by count and by enumeration.
    const DispatchPtr files = folder->object("Files");
    EXPECT_EQ(count(*files), 2);
    std::vector<std::string> names;
    for (const auto& f : enumerate(*files)) names.push_back(f.toDispatch()->get("Name").toString());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt"}));

    // A file's dates come as automation dates, from the clock of the machine.
    const DispatchPtr file = fso->object("GetFile", {pathA});
    const Variant modified = file->get("DateLastModified");
    EXPECT_TRUE(modified.isDate()) << modified.repr();
    EXPECT_LT(std::fabs(modified.toOleDate() - before), 1.0 / 24 / 60) << modified.repr();  // within a minute
    EXPECT_GT(file->get("Size").toInt(), 0);

    EXPECT_EQ(errorOf([&] { fso->call("GetFile", {folderPath + "\\missing.txt"}); }).hresult(), DISP_E_EXCEPTION);
    fso->call("DeleteFolder", {folderPath, true});
    EXPECT_FALSE(fso->call("FolderExists", {folderPath}).toBool());
}

namespace {

// The probe's class in the running-object table, and a ProgID for it among the classes (Wine
// reads ProgIDs from the machine's classes only).
const GUID kProbeClass = {0x5b0c7e1a, 0x3f2d, 0x4c6b, {0x9e, 0x8a, 0x1d, 0x2c, 0x3b, 0x4a, 0x5f, 0x60}};
constexpr const wchar_t* kProbeProgIdKey = L"Tessarix.WineProbe";

struct RegisteredProgId {
    RegisteredProgId() {
        wchar_t clsid[64];
        StringFromGUID2(kProbeClass, clsid, 64);
        const std::wstring key = std::wstring(kProbeProgIdKey) + L"\\CLSID";
        ok = RegSetKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, REG_SZ, clsid,
                             static_cast<DWORD>((wcslen(clsid) + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    }
    ~RegisteredProgId() { RegDeleteTreeW(HKEY_CLASSES_ROOT, kProbeProgIdKey); }
    bool ok = false;
};

}  // namespace

TEST_F(WineCom, RunningObjectTableFindsTheRegisteredObject) {
    const RegisteredProgId progId;
    ASSERT_TRUE(progId.ok);
    const std::string clsidText = win::fromGuid(kProbeClass).toString();
    EXPECT_EQ(clsidFromProgId("Tessarix.WineProbe").toString(), clsidText);
    EXPECT_EQ(errorOf([] { getActiveObject("Tessarix.WineProbe"); }).hresult(), MK_E_UNAVAILABLE);
    {
        DispatchPtr probe = com_probe::makeProbe();
        DWORD cookie = 0;
        ASSERT_EQ(RegisterActiveObject(win::rawDispatch(probe), kProbeClass, ACTIVEOBJECT_STRONG, &cookie), S_OK);
        // As the CAD attach does: by ProgID, then by class identifier; attaching starts nothing.
        const DispatchPtr found = getActiveObject("Tessarix.WineProbe");
        EXPECT_TRUE(sameObject(found, probe));
        EXPECT_EQ(found->call("Join", {"found", 1}).toString(), "found|1");
        EXPECT_TRUE(sameObject(getActiveObject(clsidText), probe));
        EXPECT_TRUE(sameObject(dispatchByName("Tessarix.WineProbe"), probe));
        EXPECT_EQ(RevokeActiveObject(cookie, nullptr), S_OK);
    }
    EXPECT_EQ(errorOf([] { getActiveObject("Tessarix.WineProbe"); }).hresult(), MK_E_UNAVAILABLE);
    // Nothing runs and nothing can be created for the class.
    EXPECT_EQ(errorOf([] { dispatchByName("Tessarix.WineProbe"); }).hresult(), REGDB_E_CLASSNOTREG);
}
