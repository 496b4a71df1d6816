/*
 * Reads a SolidWorks part or assembly into a JSON-like record: properties, faces, features and
 * dimensions for a part, placed leaves for an assembly. One Reader serves one read: it finds or
 * opens the document, checks its type, fills part_ and then puts back what it changed in
 * SolidWorks, also when the reading throws. Calls wrapped in safe answer with a fallback when they
 * fail, and a named one leaves a warning in part_, so that record is set up before the bulk of the
 * reading. Other calls let their failure end the read. Lengths come in metres and are recorded in
 * millimetres.
 */
#include "kestro_cad_solidworks/read3d/reader.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <cmath>
#include <filesystem>
#include <map>
#include <numbers>
#include <optional>
#include <set>

#include "common/pycompat.h"
#include "kestrova/filesystem/checksums.h"
#include "kestrova/filesystem/paths.h"
#include "tessarix/access.h"
#include "tessarix/com/dispatch.h"
#include "tessarix/com/variant_value.h"
#include "tessarix/errors.h"
#include "tessarix/read3d_support.h"
#include "tessarix/schema3d.h"

namespace kestro_cad_solidworks::read3d {

using common::Value;
using tessarix::CadObject;
using tessarix::com::Variant;
namespace schema = tessarix::schema3d;
namespace pyc = common::pycompat;

namespace {


// The end condition codes that count as through. They are doubles because equalsNumber compares in
// double.
const double SW_END_THROUGH[] = {1, 2, 9};

// SolidWorks' dimension type (GetType) to the dimension's kind; any other type is "other".
const std::pair<int, const char*> SW_DIM_KINDS[] = {{0, "length"}, {1, "angle"}};

// SolidWorks feature type names (exact, case counts) to the 3D feature type.
const std::vector<std::pair<std::string, std::string>> FEATURE_TYPES = {
    {"HoleWzd", "hole"},    {"AdvHoleWzd", "hole"},      {"SimpleHole", "hole"},      {"HoleSimple", "hole"},
    {"Hole", "hole"},       {"SketchHole", "hole"},      {"Fillet", "fillet"},        {"VarFillet", "fillet"},
    {"FullRoundFillet", "fillet"}, {"FaceFillet", "fillet"}, {"Chamfer", "chamfer"}};

// The assembly features whose faces mark the components they change.
const std::vector<std::string> ASSEMBLY_FEATURE_TYPES = {"Cut",    "ICE",     "HoleWzd",  "AdvHoleWzd", "SketchHole",
                                                         "Fillet", "Chamfer", "RevCut",   "SweepCut",   "LoftCut"};

// The summary information fields, by their SummaryInfo index.
const std::vector<std::string> SUMMARY_INFO = {"Title",   "Subject", "Author",     "Keywords",
                                               "Comment", "SavedBy", "CreateDate", "SaveDate"};

// Works byte by byte. The unsigned char parameter matters: a negative char handed to std::tolower
// would be undefined behaviour.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool endsWithAssembly(const std::string& path) {
    const std::string l = lower(path);
    // The size is tested first, since l.size() - 7 would wrap round for a shorter text.
    // "Top.SLDASM" passes, "Top.SLDPRT" and an empty path do not.
    return l.size() >= 7 && l.compare(l.size() - 7, 7, ".sldasm") == 0;
}

// Python's truth of an answer.
bool truthy(const Variant& v) {
    if (v.isNone()) return false;
    // An object answer that holds no object counts as false, so a null interface is treated like
    // no answer.
    if (v.isObject()) return !v.isNothing();
    if (v.isArray()) return !v.toArray().empty();
    if (v.isString()) return !v.toString().empty();
    if (v.isBool() || v.isNumber()) return v.toDouble() != 0.0;
    // An answer of a kind not tested above counts as true, as an ordinary Python object does.
    return true;
}

// An answer as the records hold it: none for nothing.
Value val(const Variant& v) { return v.isNone() ? Value() : tessarix::com::toValue(v); }

// Whether an answer equals a whole number, as Python's == compares numbers and booleans.
bool equalsNumber(const Variant& v, double number) { return (v.isNumber() || v.isBool()) && v.toDouble() == number; }

// An answer that is not an array gives an empty list, so callers loop over nothing when SolidWorks
// has nothing to list. A single value is not wrapped into a list of one.
std::vector<Variant> elementsOf(const Variant& v) { return v.isArray() ? v.toVector() : std::vector<Variant>{}; }

double degrees(double radians) { return radians * 180.0 / std::numbers::pi; }

// Booleans count as 1 and 0, as in Python arithmetic. Null and text throw, so a caller such as
// _deg has to deal with null beforehand.
double number(const Value& v) {
    if (v.is_number()) return v.get<double>();
    if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
    throw tessarix::TypeError("a number was expected, not " + pyc::repr(v));
}

// Radians to degrees, rounded to 6 places; none stays none.
Value _deg(const Value& v) { return v.is_null() ? Value() : Value(pyc::roundHalfEven(degrees(number(v)), 6)); }

// The entries whose value is not none, in their order.
Value _clean(const Value& params) {
    // Only null is dropped: 0, false and an empty text are kept. {"depth": null, "through": false}
    // becomes {"through": false}, so an absent key means unknown and not false.
    Value out = Value::object();
    for (auto it = params.begin(); it != params.end(); ++it) {
        if (!it.value().is_null()) out[it.key()] = it.value();
    }
    return out;
}

const Variant& at(const std::vector<Variant>& values, std::size_t i) {
    // A parameter list shorter than expected throws here. Within _surface that failure is caught
    // by the guard in _faces, so the face loses its parameters but stays in the record.
    if (i >= values.size()) throw tessarix::ValueError("list index out of range");
    return values[i];
}

// White space as Python's str.isspace(), str.strip() and re's \s know it: the ASCII blanks
// (space, \t to \r, U+001C to U+001F), U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028,
// U+2029, U+202F, U+205F and U+3000. The length in bytes of the UTF-8 white space character
// that starts at `at`, 0 when none does.
std::size_t spaceAt(std::string_view text, std::size_t at) {
    // Past the end of the text this gives 0, which is no white space byte, so a character cut off
    // at the end neither matches nor causes a read beyond the text.
    const auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    const unsigned c = byte(at);
    if (c == ' ' || (c >= '\t' && c <= '\r') || (c >= 0x1c && c <= 0x1f)) return 1;
    if (c == 0xC2 && (byte(at + 1) == 0x85 || byte(at + 1) == 0xA0)) return 2;
    const unsigned c1 = byte(at + 1), c2 = byte(at + 2);
    if (c == 0xE1 && c1 == 0x9A && c2 == 0x80) return 3;                                      // U+1680
    if (c == 0xE2 && c1 == 0x80 && ((c2 >= 0x80 && c2 <= 0x8A) || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF))
        return 3;                                                                              // U+2000-200A, 2028, 2029, 202F
    if (c == 0xE2 && c1 == 0x81 && c2 == 0x9F) return 3;                                      // U+205F
    if (c == 0xE3 && c1 == 0x80 && c2 == 0x80) return 3;                                      // U+3000
    return 0;
}

// The length of the white space character that ends at `end`, 0 when none does.
std::size_t spaceBefore(std::string_view text, std::size_t end) {
    // The length found has to equal the distance to `end`, or the character would not end there.
    // For the bytes C2 A0 with `end` 2, length 1 looks at A0 alone and finds nothing, then length
    // 2 finds the two-byte character.
    for (std::size_t length = 1; length <= 3 && length <= end; ++length)
        if (spaceAt(text, end - length) == length) return length;
    return 0;
}

// Stops at the end of the text by itself, because spaceAt answers 0 there. The result can
// therefore equal text.size(), which callers test before they index.
std::size_t skipSpaces(std::string_view text, std::size_t at) {
    while (const std::size_t n = spaceAt(text, at)) at += n;
    return at;
}

// Python's str.strip().
std::string strip(std::string_view text) {
    const std::size_t b = skipSpaces(text, 0);
    std::size_t e = text.size();
    // For a text of white space alone b is already the end, so the loop does not run and the
    // result is empty. Otherwise e stops right after the last character that is not white space.
    while (e > b) {
        const std::size_t n = spaceBefore(text, e);
        if (!n) break;
        e -= n;
    }
    return std::string(text.substr(b, e - b));
}

// Calls into SolidWorks with the dispatch id of each member asked once per interface kind and
// member name for the read. Two interfaces may give one name two ids, hence the kind.
using Com = tessarix::read3d::Com;

// A path as the open documents are compared by: absolute, "." and ".." resolved, then in
// lower case with backslashes.
std::string wantedKey(const std::string& filePath) {
    std::string generic = filePath;
    // Done before the path is normalised, since only Windows takes a backslash for a separator in
    // std::filesystem.
    std::replace(generic.begin(), generic.end(), '\\', '/');
    // A drive letter is recognised by hand, because std::filesystem takes "C:/x" for a relative
    // path on other platforms and the current directory would be put in front.
    const bool windowsAbsolute = generic.size() >= 2 && std::isalpha(static_cast<unsigned char>(generic[0])) && generic[1] == ':';
    if (!windowsAbsolute && !generic.starts_with('/')) generic = (std::filesystem::current_path() / generic).generic_string();
    // The same comparisonKey is applied to GetPathName in _open, so both sides of the comparison
    // have one form. "C:/a/../b/P.SLDPRT" is first reduced to "C:/b/P.SLDPRT".
    return kestrova::filesystem::paths::comparisonKey(std::filesystem::path(generic).lexically_normal().generic_string());
}

using Touched = std::optional<std::map<std::string, std::vector<std::string>>>;

// The reader of one read, dropped at its end. Named Reader, not _Reader: an underscore and a
// capital are reserved to the C++ implementation (issue 86 asked for it).
class Reader {
public:
    Reader(CadObject app, Value options) : app_(std::move(app)), options_(std::move(options)) {}

    // Runs one read from start to end. An empty path means the active document. `kind` is
    // SW_DOC_PART or SW_DOC_ASSEMBLY, and it decides both the type check and which record is
    // built.
    Value read(const std::string& filePath, int kind) {
        const auto found = _open(filePath);
        const CadObject document = found.first;
        // True only when this read opened the document itself. A document that was already open is
        // left open at the end.
        const bool opened = found.second;
        // Only an assembly asked for by its path and not visible yet is shown for the read. When
        // Visible cannot be read the fallback is true, so the document is left as it is and not
        // hidden afterwards.
        const bool shown = !filePath.empty() && kind == SW_DOC_ASSEMBLY &&
                           !safe([&] { return truthy(call_(document, "doc", "Visible")); }, "", true);
        if (shown) call_.put(document, "doc", "Visible", Variant(true));
        // The earlier value is kept and put back later, instead of a plain false, so a caller that
        // had set the flag itself finds it unchanged.
        const Variant before = call_(app_, "app", "CommandInProgress");
        call_.put(app_, "app", "CommandInProgress", Variant(true));
        // Undoes the changes: the command flag first, then the visibility, then the document,
        // which must still be open when it is hidden. Hiding and closing are guarded without a
        // name, so a failure there neither replaces the result nor hides the error that is on its
        // way to the caller.
        const auto finish = [&] {
            call_.put(app_, "app", "CommandInProgress", before);
            if (shown) safe([&] { call_.put(document, "doc", "Visible", Variant(false)); return true; }, "", false);
            if (opened) {
                safe(
                    [&] {
                        // CloseDoc takes a title and not a path, so the title is asked for right
                        // before the close.
                        const Variant title = call_(document, "doc", "GetTitle");
                        call_(app_, "app", "CloseDoc", {title});
                        return true;
                    },
                    "", false);
            }
        };
        Value result;
        try {
            // The check stands inside the try, so a document of the wrong type that was opened for
            // this read is closed again before the error reaches the caller.
            if (call_(document, "doc", "GetType").toInt() != kind) {
                throw tessarix::ValueError(std::string("Not ") + (kind == SW_DOC_PART ? "a part" : "an assembly") + ": " +
                                           call_(document, "doc", "GetTitle").toString());
            }
            result = kind == SW_DOC_ASSEMBLY ? _assembly(document) : _part(document);
        } catch (...) {
            // C++ has no finally, so the clean-up is called here and once more after the try.
            // `throw;` passes on the original exception with its own type.
            finish();
            throw;
        }
        finish();
        return result;
    }

private:
    // ---- the reading frame -------------------------------------------------------------------

    // The answer of `fn`, or `fallback` (none by default) when it fails; a failure named by
    // `what` (none by default: unnamed) is a warning of the record being filled.
    template <class F, class D = decltype(std::declval<F&>()())>
    auto safe(F&& fn, const std::string& what = "", D fallback = D()) -> decltype(fn()) {
        // The record is handed over by pointer, and the pointer is null while no record has been
        // started, as during _open.
        return tessarix::read3d::guarded(part_ ? &*part_ : nullptr, std::forward<F>(fn), what, std::move(fallback));
    }
    void warn(const std::string& text) { tessarix::read3d::warn(part_ ? &*part_ : nullptr, text); }
    // A missing key counts as switched on, so an empty options object reads everything. A key that
    // is present switches its part off with false, 0, null or an empty text.
    bool option(const char* key) const {
        const auto it = options_.find(key);
        return it == options_.end() || pyc::truthy(*it);
    }

    // Finds the document and tells whether it had to be opened, which read needs to know for
    // closing it. Open documents are searched first, so a file already open is read in its current
    // state and not opened a second time.
    std::pair<CadObject, bool> _open(const std::string& filePath) {
        if (filePath.empty()) {
            const CadObject active = call_.object(app_, "app", "ActiveDoc");
            if (!active) throw tessarix::CadError("SolidWorks has no active document");
            return {active, false};
        }
        const std::string wanted = wantedKey(filePath);
        for (const auto& item : elementsOf(call_(app_, "app", "GetDocuments"))) {
            const CadObject doc = item.toDispatch();
            const Variant path = call_.fresh(doc, "GetPathName");
            // A document without a path answers none, which is compared as an empty text so that
            // one such document does not fail the whole search.
            if (kestrova::filesystem::paths::comparisonKey(path.isNone() ? std::string() : path.toString()) == wanted)
                return {doc, false};
        }
        // The type comes from the file extension and not from the kind asked for. Asking for a
        // part with an .sldasm path opens an assembly, which read then refuses with "Not a part"
        // and closes.
        const int type = endsWithAssembly(filePath) ? SW_DOC_ASSEMBLY : SW_DOC_PART;
        const CadObject doc = call_.object(app_, "app", "OpenDoc", {Variant(filePath), Variant(type)});
        // OpenDoc reports a failure by giving no document, so the null is turned into an error
        // here, before any member is called on it.
        if (!doc) throw tessarix::CadError("SolidWorks could not open " + filePath);
        return {doc, true};
    }

    // The three calls depend on one another and share a guard: when one of them fails the name is
    // null, and the read goes on without a warning.
    Value _active_configuration(const CadObject& document) {
        return safe(
            [&] {
                const CadObject manager = call_.object(document, "doc", "ConfigurationManager");
                const CadObject configuration = call_.object(manager, "cfgmgr", "ActiveConfiguration");
                return val(call_(configuration, "cfg", "Name"));
            },
            "", Value());
    }

    Value _source(const Value& file, const Value& configuration) {
        const Value version = safe([&] { return val(call_(app_, "app", "RevisionNumber")); });
        return schema::source("solidworks", version, file, configuration, "y");
    }

    // Gives the shaded deviation in millimetres, or null when it cannot be read. Null is kept
    // apart from 0 so that _new_part can tell the two cases.
    Value _deviation(const CadObject& extension) {
        const Variant value = safe(
            [&] { return call_(extension, "ext", "GetUserPreferenceDouble", {Variant(SW_SHADED_DEVIATION), Variant(0)}); },
            "", Variant());
        return value.isNone() ? Value() : Value(value.toDouble() * M_TO_MM);
    }

    Value _new_part(const Value& source, const Value& deviationMm) {
        // The tolerance has to be a number, so an unreadable one is stored as 0.0. The warning
        // added below is what separates it from a tolerance that really is 0.
        Value part = schema::new_part(source, deviationMm.is_null() ? Value(0.0) : deviationMm, false);
        if (deviationMm.is_null())
            part["warnings"].push_back("the shaded deviation is unreadable: mesh tolerance 0 means unknown");
        return part;
    }

    // `kind` names the interface for the dispatch id lookup. A document never saved has an empty
    // path, and that becomes null just like no answer.
    Value pathOf(const CadObject& document, const std::string& kind) {
        const Variant path = call_(document, kind, "GetPathName");
        return path.isNone() || path.toString().empty() ? Value() : Value(path.toString());
    }

    // ---- the part record ---------------------------------------------------------------------

    Value _part(const CadObject& document) {
        // The active configuration is read before any switch, since it is both the default and the
        // one to return to.
        const Value active = _active_configuration(document);
        const auto asked = options_.find("configuration");
        // A missing, null or empty "configuration" option means the active one, and then nothing
        // is switched.
        const Value wanted = asked != options_.end() && pyc::truthy(*asked) ? *asked : active;
        const bool differs = wanted != active;
        // This call is not guarded: if the switch is refused the read has to end, or the record
        // would carry the name of one configuration and the geometry of another.
        if (differs && !truthy(call_(document, "doc", "ShowConfiguration2", {tessarix::com::fromValue(wanted)}))) {
            throw tessarix::ValueError("No configuration " + pyc::repr(wanted) + " in " +
                                       call_(document, "doc", "GetTitle").toString());
        }
        // Returns to the configuration that was active before. A failure is only a warning,
        // because the record itself is complete by then.
        const auto showBack = [&] {
            if (!differs) return;
            safe([&] { return call_(document, "doc", "ShowConfiguration2", {tessarix::com::fromValue(active)}); },
                 "show the configuration " + pyc::repr(active) + " again", Variant());
        };
        try {
            _read_part(document, wanted);
        } catch (...) {
            // A failed read must not leave the document in the other configuration, so the switch
            // back comes before the exception goes on.
            showBack();
            throw;
        }
        // Has to come before the record is moved out, because a failed switch writes its warning
        // into part_.
        showBack();
        // After the move part_ still counts as set but its content is gone. The guards that follow
        // in read are unnamed, so they have no warning to write into it.
        return std::move(*part_);
    }

    // The order matters: the record comes first because later steps write warnings into it, and
    // the dimensions come after the features because they refer to the feature ids.
    void _read_part(const CadObject& document, const Value& configuration) {
        const CadObject extension = call_.object(document, "doc", "Extension");
        const Value source = _source(pathOf(document, "doc"), configuration);
        part_ = _new_part(source, _deviation(extension));
        // Refers to the value inside part_, so part_ must not be assigned anew while this
        // reference is in use.
        Value& part = *part_;
        part["properties"] = _properties(document, extension, configuration);

        const Variant idName = safe([&] { return call_(document, "part", "MaterialIdName"); }, "material", Variant(""));
        const std::string material = idName.isNone() ? std::string() : idName.toString();
        std::string name = material;
        // The name is what stands between the first and the second bar. For "lib|Steel|7" the bars
        // are at 3 and 9, so five characters from position 4 are taken: "Steel". With one bar the
        // rest of the text is taken, with none the whole text.
        if (const auto bar = material.find('|'); bar != std::string::npos) {
            const auto next = material.find('|', bar + 1);
            name = material.substr(bar + 1, next == std::string::npos ? std::string::npos : next - bar - 1);
        }
        // No material, an unreadable one and an empty name all end up as null.
        part["material"] = name.empty() ? Value() : Value(name);

        const auto colour = elementsOf(safe([&] { return call_(document, "doc", "MaterialPropertyValues"); }));
        // Only the first three values are the colour. With fewer the field stays as the new record
        // had it, while a value _rgb cannot convert ends the read, since this call is not guarded.
        if (colour.size() >= 3) part["color"] = _rgb({val(colour[0]), val(colour[1]), val(colour[2])});

        // Not guarded, unlike the properties and the material: without its bodies the part has no
        // usable record, so a failure ends the read.
        part["faces"] = _faces(call_(document, "part", "GetBodies2", {Variant(SW_SOLID_BODY), Variant(true)}), extension);
        const Value& all = part["faces"];
        // One face with triangles is enough to suppress the warning. none_of is true for an empty
        // list, so a part without faces is warned about as well.
        if (std::none_of(all.begin(), all.end(), [](const Value& f) { return !f["triangles"].empty(); }))
            warn("SolidWorks gave no tessellation: show the part shaded once and read it again");
        if (option("features")) _read_features(document, extension);
        if (option("dimensions")) _read_dimensions(document);
    }

    // Collects three groups: the document's custom properties, those of the configuration read,
    // and the summary fields. "Summary" is present even when it is empty, the other two only if
    // SolidWorks gave their manager.
    Value _properties(const CadObject& document, const CadObject& extension, const Value& configuration) {
        Value out = Value::object();
        const std::vector<std::pair<std::string, Value>> sets = {
            {"Custom", Value("")}, {"Configuration " + pyc::str(configuration), configuration}};
        for (const auto& set : sets) {
            const std::string& setName = set.first;
            const Value& configName = set.second;
            // Without a known configuration there is no set to ask for, so its group is left out.
            if (configName.is_null()) continue;
            const CadObject manager = safe(
                [&] { return call_.object(extension, "ext", "CustomPropertyManager", {tessarix::com::fromValue(configName)}); },
                "custom properties of " + pyc::repr(configName), CadObject());
            // A missing manager leaves the group out altogether, while a manager without
            // properties gives an empty group.
            if (!manager) continue;
            Value values = Value::object();
            for (const auto& nameItem : elementsOf(safe([&] { return call_(manager, "props", "GetNames"); }))) {
                const std::string name = nameItem.toString();
                // Each property has its own guard, so one that cannot be read costs a warning and
                // the others are still recorded.
                const Value value = safe([&] { return val(call_(manager, "props", "Get", {nameItem})); },
                                         "custom property " + name, Value());
                if (!value.is_null()) values[name] = value;
            }
            out[setName] = std::move(values);
        }
        Value summary = Value::object();
        for (std::size_t i = 0; i < SUMMARY_INFO.size(); ++i) {
            // The loop position is the index passed to SolidWorks, so the order of SUMMARY_INFO
            // must not change. An index that fails is passed over without a warning.
            const Variant answer =
                safe([&] { return call_(document, "doc", "SummaryInfo", {Variant(static_cast<int>(i))}); });
            // Empty fields are left out, so a missing key means that nothing is filled in or that
            // the field could not be read.
            if (truthy(answer)) summary[SUMMARY_INFO[i]] = val(answer);
        }
        out["Summary"] = std::move(summary);
        return out;
    }

    // ---- faces -------------------------------------------------------------------------------

    Value _faces(const Variant& bodies, const CadObject& extension) {
        const bool exact = option("exact_cylinders");
        Value out = Value::array();
        for (const auto& bodyItem : elementsOf(bodies)) {
            const CadObject body = bodyItem.toDispatch();
            for (const auto& faceItem : elementsOf(call_(body, "body", "GetFaces"))) {
                const CadObject face = faceItem.toDispatch();
                // Components of an assembly are read without an extension, so their faces have no
                // persistent id and take the counted one below.
                Value id = extension ? _face_id(extension, face) : Value();
                // out.size() counts the faces of all bodies so far, so the number is unique within
                // the list: the third face gets "f2". Such an id holds for this record only, as it
                // depends on the order in which faces are listed.
                if (id.is_null()) id = "f" + std::to_string(out.size());
                Value record = Value::object();
                record["id"] = std::move(id);
                // The defaults are set before _surface runs, so a face whose surface cannot be
                // read still has every key.
                record["surface"] = Value();
                record["params"] = Value::object();
                record["color"] = Value();
                // A failure does not undo what _surface wrote before it. A cylinder with too few
                // parameters stays a "cylinder" with empty params.
                safe([&] { _surface(face, record, exact); return true; }, "", false);
                // The triangles are one flat list of coordinates, three per corner and nine per
                // triangle. The call is not guarded, so a failure ends the read, while an answer
                // that is no array gives an empty mesh.
                const auto triangles = elementsOf(call_(face, "face", "GetTessTriangles", {Variant(true)}));
                const Variant normals = call_(face, "face", "GetTessNorms");
                Value t = Value::array();
                for (const auto& n : triangles) t.push_back(n.toDouble() * M_TO_MM);
                const auto normalList = elementsOf(normals);
                Value nv = Value::array();
                // Normals are matched to corners by position, so they are kept only when there is
                // one number per coordinate: two triangles need 18 of each. Otherwise the list
                // stays empty. They are directions and are not scaled.
                if (normalList.size() == triangles.size()) {
                    for (const auto& n : normalList) nv.push_back(val(n));
                }
                record["triangles"] = std::move(t);
                record["normals"] = std::move(nv);
                out.push_back(std::move(record));
            }
        }
        return out;
    }

    // Makes a face id from SolidWorks' persistent reference. The feature read uses it too, so the
    // same reference gives the same id in "faces" and in a feature's "face_ids". No reference
    // gives null, but one that is neither an array nor a text throws in short_hash, outside the
    // guard.
    Value _face_id(const CadObject& extension, const CadObject& face) {
        const Variant reference =
            safe([&] { return call_(extension, "ext", "GetPersistReference3", {Variant(face)}); });
        if (reference.isNone()) return Value();
        return "f" + short_hash(reference);
    }

    // Asks SolidWorks one test after another and stops at the first yes. The surface name is
    // written before the parameters are converted, so the name survives when that conversion
    // fails.
    void _surface(const CadObject& face, Value& record, bool exact) {
        const CadObject surf = call_.object(face, "face", "GetSurface");
        const auto is = [&](const char* test) { return truthy(call_(surf, "surf", test)); };
        if (is("IsPlane")) {
            record["surface"] = "plane";
        } else if (is("IsCylinder")) {
            // Seven numbers: a point on the axis in 0 to 2, the axis direction in 3 to 5 and the
            // radius in 6. A radius of 0.00635 m is recorded as 6.35.
            const auto p = elementsOf(call_(surf, "surf", "CylinderParams"));
            record["surface"] = "cylinder";
            record["params"] = Value{{"radius", pyc::roundHalfEven(at(p, 6).toDouble() * M_TO_MM, 4)}};
            // The exact form passes on all seven numbers unrounded with the scale, while the
            // radius in params is rounded to 4 places.
            if (exact) {
                record["cylinder"] = schema::cylinder(Value::array({val(at(p, 0)), val(at(p, 1)), val(at(p, 2))}),
                                                      Value::array({val(at(p, 3)), val(at(p, 4)), val(at(p, 5))}),
                                                      val(at(p, 6)), M_TO_MM);
            }
        } else if (is("IsCone")) {
            record["surface"] = "cone";
        } else if (is("IsSphere")) {
            // The centre takes the first three numbers, so the radius is at index 3.
            const auto p = elementsOf(call_(surf, "surf", "SphereParams"));
            record["surface"] = "sphere";
            record["params"] = Value{{"radius", pyc::roundHalfEven(at(p, 3).toDouble() * M_TO_MM, 4)}};
        } else if (is("IsTorus")) {
            const auto p = elementsOf(call_(surf, "surf", "TorusParams"));
            record["surface"] = "torus";
            Value params = Value::object();
            // "radius" is the radius of the tube at index 7, and the larger one round the axis, at
            // index 6, goes to "major_radius".
            params["radius"] = pyc::roundHalfEven(at(p, 7).toDouble() * M_TO_MM, 4);
            params["major_radius"] = pyc::roundHalfEven(at(p, 6).toDouble() * M_TO_MM, 4);
            record["params"] = std::move(params);
        } else {
            record["surface"] = "other";
        }
    }

    // ---- the feature tree --------------------------------------------------------------------

    // The top features of a document in tree order, drawn one at a time: FirstFeature is asked
    // when the first is drawn, and each GetNextFeature only when the next one is, so a consumer
    // that stops drawing makes no further call. The sequence keeps only the feature last handed
    // out. A tree that leads back to a feature met before ends there, with a warning: walked on,
    // it would keep the read going for ever.
    class FeatureSequence {
    public:
        // Holds a reference to the reader and so must not outlive it. Its iterator in turn points
        // at the sequence, which a range-based for keeps alive until the loop ends.
        FeatureSequence(Reader& reader, CadObject document) : reader_(reader), document_(std::move(document)) {}
        struct iterator {
            FeatureSequence* walk;
            // The reference shows whatever feature is current, so it changes with the next step. A
            // consumer that needs the feature longer has to copy it.
            const CadObject& operator*() const { return walk->current_; }
            iterator& operator++() {
                walk->advance();
                return *this;
            }
            // A null feature is the end, whether the tree ran out or checkCycle cut the walk.
            bool operator==(std::default_sentinel_t) const { return !walk->current_; }
        };
        // A sequence is good for one pass. met_ is not emptied here, so a second begin would take
        // the first feature for a cycle. Each loop therefore gets its own sequence from
        // _top_features.
        iterator begin() {
            current_ = reader_.call_.object(document_, "doc", "FirstFeature");
            checkCycle();
            return {this};
        }
        std::default_sentinel_t end() const { return {}; }

    private:
        void advance() {
            current_ = reader_.call_.object(current_, "feat", "GetNextFeature");
            checkCycle();
        }
        void checkCycle() {
            // The null test comes first, so the normal end of the tree is not mistaken for a
            // feature. first is true only the first time a feature is met.
            if (current_ && !met_.first(current_)) {
                // The warning needs the feature's name, so it is written before current_ is
                // cleared.
                reader_.warnCycle(current_, "the feature tree");
                current_ = nullptr;
            }
        }
        Reader& reader_;
        CadObject document_;
        CadObject current_;
        tessarix::read3d::Met met_;
    };
    FeatureSequence _top_features(const CadObject& document) { return FeatureSequence(*this, document); }

    // The warning of a walk through `where` that came back to `feature`, once per read.
    void warnCycle(const CadObject& feature, const std::string& where) {
        // A feature whose name cannot be read is shown as "?", so the warning about the cycle is
        // not lost to a second failure.
        const std::string name = safe([&] { return call_(feature, "feat", "Name").toString(); }, "", std::string("?"));
        const std::string text = "Reference cycle at " + pyc::repr(name) + " in " + where + ", not followed further";
        // The feature read and the dimension read walk the same tree, so one cycle is met more
        // than once. Comparing the whole text keeps it to one warning for each name and place.
        if (part_ && part_->contains("warnings")) {
            const Value& warnings = (*part_)["warnings"];
            if (std::find(warnings.begin(), warnings.end(), Value(text)) != warnings.end()) return;
        }
        warn(text);
    }

    // ---- features: holes, fillets, chamfers --------------------------------------------------

    void _read_features(const CadObject& document, const CadObject& extension) {
        // The parameter readers by their names ("_params_" and the 3D feature type), as the
        // feature read picks them.
        using ParamReader = Value (Reader::*)(const CadObject&, const std::string&, const std::string&);
        // Every type on the right side of FEATURE_TYPES needs an entry here. With a new type and
        // no reader for it, `at` below throws and ends the read.
        static const std::map<std::string, ParamReader> PARAM_READERS = {{"_params_hole", &Reader::_params_hole},
                                                                         {"_params_fillet", &Reader::_params_fillet},
                                                                         {"_params_chamfer", &Reader::_params_chamfer}};
        Value& features = (*part_)["features"];
        for (const CadObject& feature : _top_features(document)) {
            const std::string cadType = call_(feature, "feat", "GetTypeName2").toString();
            const auto type = std::find_if(FEATURE_TYPES.begin(), FEATURE_TYPES.end(),
                                           [&](const auto& entry) { return entry.first == cadType; });
            // Sketches, extrusions and other features not listed are passed over and get no id.
            if (type == FEATURE_TYPES.end()) continue;
            const std::string name = call_(feature, "feat", "Name").toString();
            Value record = Value::object();
            // Counts recorded features only, from 1: the first fillet is "feat1" even when five
            // other features stand before it in the tree.
            record["id"] = "feat" + std::to_string(features.size() + 1);
            record["type"] = type->second;
            record["cad_type"] = cadType;
            record["name"] = name;
            record["params"] = Value::object();
            record["face_ids"] = Value::array();
            record["suppressed"] = safe([&] { return truthy(call_(feature, "feat", "IsSuppressed")); }, "", false);
            for (const auto& face : elementsOf(safe([&] { return call_(feature, "feat", "GetFaces"); }, "faces of " + name, Variant()))) {
                const Value id = _face_id(extension, face.toDispatch());
                // Faces without a persistent reference are left out, because the counted id they
                // have in "faces" cannot be found again from here.
                if (id.is_string() && !id.get_ref<const std::string&>().empty()) record["face_ids"].push_back(id);
            }
            const CadObject definition =
                safe([&] { return call_.object(feature, "feat", "GetDefinition"); }, "definition of " + name, CadObject());
            // A feature without a definition keeps its empty params and is still recorded.
            if (definition) {
                const Value params = (this->*PARAM_READERS.at("_params_" + type->second))(definition, cadType, name);
                for (auto it = params.begin(); it != params.end(); ++it) record["params"][it.key()] = it.value();
            }
            Value names = Value::array();
            // Sub-features are included, so the dimensions of a sketch below a hole are named too.
            // Only the names are kept here, and the full records come from _read_dimensions.
            for (const auto& dimension : _feature_dimensions(feature, true)) names.push_back(dimension["name"]);
            record["dimension_names"] = std::move(names);
            features.push_back(std::move(record));
        }
    }

    // The first of `attributes` the definition gives a true value for, scaled and rounded
    // to 6 places when a scale is given; none when none does.
    Value _read(const CadObject& definition, const std::string& cadType, const std::vector<const char*>& attributes,
                    std::optional<double> scale = std::nullopt) {
        // The order of the attributes is the order of preference. One that fails, is none or is 0
        // is passed over: if "ThruHoleDiameter" gives 0 and "Diameter" gives 0.008, the scaled
        // result is 8.0.
        for (const char* attribute : attributes) {
            const Variant value = safe([&] { return call_(definition, "def " + cadType, attribute); });
            if (!truthy(value)) continue;
            // Without a scale the value is handed on unrounded. The angles need this, since _deg
            // converts from radians first and rounds afterwards.
            if (!scale) return val(value);
            return pyc::roundHalfEven(value.toDouble() * *scale, 6);
        }
        return Value();
    }

    Value through(const Variant& end) {
        // Null means that the end condition is unknown, and _clean then drops the key. A known
        // condition outside SW_END_THROUGH gives false, which is kept.
        if (end.isNone()) return Value();
        return std::any_of(std::begin(SW_END_THROUGH), std::end(SW_END_THROUGH), [&](double n) { return equalsNumber(end, n); });
    }

    // Wizard holes and plain holes have definitions with different members, so each has its own
    // branch. Members are asked one by one under a guard, since a given hole need not have them
    // all.
    Value _params_hole(const CadObject& data, const std::string& cadType, const std::string& /*name*/) {
        const std::string kind = "def " + cadType;
        const auto guarded = [&](const char* member) { return safe([&] { return call_(data, kind, member); }); };
        Value record = Value::object();
        // The type name decides: "HoleWzd" and "AdvHoleWzd" contain "Wzd" and go on below, while
        // "SimpleHole" or "SketchHole" are read here.
        if (cadType.find("Wzd") == std::string::npos) {
            const Variant end = guarded("Type");
            record["hole_type"] = "simple";
            record["diameter"] = _read(data, cadType, {"Diameter"}, M_TO_MM);
            record["depth"] = _read(data, cadType, {"Depth"}, M_TO_MM);
            record["through"] = through(end);
            return _clean(record);
        }
        const Variant end = guarded("EndCondition");
        // The through hole diameter is preferred and the tap drill diameter is the last resort.
        // The depths below follow the same order, so both numbers tend to describe the same bore.
        record["diameter"] = _read(data, cadType, {"ThruHoleDiameter", "Diameter", "TapDrillDiameter"}, M_TO_MM);
        record["depth"] = _read(data, cadType, {"ThruHoleDepth", "Depth", "TapDrillDepth"}, M_TO_MM);
        record["through"] = through(end);
        record["standard"] = val(guarded("Standard"));
        record["size"] = val(guarded("FastenerSize"));
        record["cbore_diameter"] = _read(data, cadType, {"CounterBoreDiameter"}, M_TO_MM);
        record["cbore_depth"] = _read(data, cadType, {"CounterBoreDepth"}, M_TO_MM);
        record["csink_diameter"] =
            _read(data, cadType, {"NearCounterSinkDiameter", "FarCounterSinkDiameter", "CounterSinkDiameter"}, M_TO_MM);
        // Read without a scale, so the radians reach _deg unrounded. An angle of 1.570796 comes
        // out close to 90 degrees.
        record["csink_angle"] = _deg(_read(data, cadType, {"NearCounterSinkAngle", "FarCounterSinkAngle", "CounterSinkAngle"}));
        record["thread_diameter"] = _read(data, cadType, {"ThreadDiameter"}, M_TO_MM);
        record["thread_depth"] = _read(data, cadType, {"ThreadDepth"}, M_TO_MM);
        const auto nonZero = [&](const char* key) { return record[key].is_number() && record[key].get<double>() != 0.0; };
        // The first match wins, so a hole with both a counterbore and a thread is a "counterbore".
        // Its thread diameter stays in the record, so nothing is lost by the choice.
        record["hole_type"] = nonZero("cbore_diameter")    ? "counterbore"
                              : nonZero("thread_diameter") ? "tapped"
                              : nonZero("csink_diameter")  ? "countersink"
                                                           : "simple";
        return _clean(record);
    }

    Value _params_fillet(const CadObject& data, const std::string& cadType, const std::string& /*name*/) {
        Value record = Value::object();
        record["radius"] = _read(data, cadType, {"DefaultRadius"}, M_TO_MM);
        // Only "VarFillet" counts as variable. The other fillet types get an explicit false, which
        // _clean keeps.
        record["variable"] = cadType == "VarFillet";
        return _clean(record);
    }

    Value _params_chamfer(const CadObject& data, const std::string& cadType, const std::string& name) {
        const std::string kind = "def " + cadType;
        const Variant chamferType = safe([&] { return call_(data, kind, "Type"); });
        // Reads the distance of one side, 0 or 1, in millimetres. A failure is a warning, and a
        // distance of 0 is treated as not given, so its key disappears in _clean.
        const auto distance = [&](int side) {
            const Variant value = safe([&] { return call_(data, kind, "GetEdgeChamferDistance", {Variant(side)}); },
                                       "distance of " + name, Variant());
            return truthy(value) ? Value(pyc::roundHalfEven(value.toDouble() * M_TO_MM, 6)) : Value();
        };
        Value record = Value::object();
        record["chamfer_type"] = val(chamferType);
        record["distance"] = distance(0);
        record["distance2"] = distance(1);
        // A chamfer given by two distances has no angle of its own to record. When the type could
        // not be read the comparison is false, so the angle is still tried.
        if (!equalsNumber(chamferType, SW_CHAMFER_DISTANCE_DISTANCE))
            record["angle"] = _deg(_read(data, cadType, {"EdgeChamferAngle"}));
        return _clean(record);
    }

    // ---- dimensions and equations ------------------------------------------------------------

    static bool named(const std::vector<Value>& records, const Value& name) {
        return std::any_of(records.begin(), records.end(), [&](const Value& r) { return r["name"] == name; });
    }

    std::vector<Value> _feature_dimensions(const CadObject& feature, bool recursive = false) {
        tessarix::read3d::Met met;
        // The starting feature is entered first, so a sub-feature that leads back to it is
        // recognised at once.
        met.first(feature);
        return _feature_dimensions(feature, recursive, met);
    }

    // `met` holds the features walked below the first: a sub-feature met again is not walked,
    // since sub-features that lead back to it would keep the read going for ever.
    std::vector<Value> _feature_dimensions(const CadObject& feature, bool recursive, tessarix::read3d::Met& met) {
        std::vector<Value> out;
        const std::string featureName = call_(feature, "feat", "Name").toString();
        CadObject display = safe([&] { return call_.object(feature, "feat", "GetFirstDisplayDimension"); });
        while (display) {
            // A dimension that fails becomes a warning and the walk goes on, since the next one is
            // asked for with `display` and not with the record.
            Value record = safe([&] { return _dimension(display); }, "a dimension of " + featureName, Value());
            // The first record of a name is kept. The same holds for the records of sub-features
            // below, so a feature's own dimensions come before theirs.
            if (!record.is_null() && !named(out, record["name"])) out.push_back(std::move(record));
            // A failure here gives null and ends the loop. Keeping the old `display` instead would
            // repeat the same dimension without end.
            display = safe([&] { return call_.object(feature, "feat", "GetNextDisplayDimension", {Variant(display)}); }, "",
                           CadObject());
        }
        if (recursive) {
            CadObject sub = safe([&] { return call_.object(feature, "feat", "GetFirstSubFeature"); });
            while (sub) {
                if (!met.first(sub)) {
                    warnCycle(sub, "the sub-features of " + pyc::repr(featureName));
                    // The walk of this level stops instead of skipping one entry, because what
                    // follows a feature already met would be met again as well.
                    break;
                }
                // The same `met` goes down into every level, so a loop that spans several levels
                // is found too.
                for (auto& record : _feature_dimensions(sub, true, met)) {
                    if (!named(out, record["name"])) out.push_back(std::move(record));
                }
                sub = safe([&] { return call_.object(sub, "feat", "GetNextSubFeature"); });
            }
        }
        return out;
    }

    Value _dimension(const CadObject& display) {
        // GetDimension2 is tried first. If it fails or gives nothing, GetDimension is asked
        // without a guard of its own, so its failure reaches the named guard in
        // _feature_dimensions.
        CadObject dim = safe([&] { return call_.object(display, "dispdim", "GetDimension2", {Variant(0)}); });
        if (!dim) dim = call_.object(display, "dispdim", "GetDimension");
        const Variant raw = call_(dim, "dim", "SystemValue");
        const Variant code = safe([&] { return call_(dim, "dim", "GetType"); });
        std::string kind = "other";
        for (const auto& [type, name] : SW_DIM_KINDS)
            if (equalsNumber(code, type)) kind = name;
        Value value;
        // SystemValue is in metres for lengths and in radians for angles: 0.0254 becomes 25.4 mm.
        // The value of any other kind is passed on unchanged and has no unit.
        if (kind == "length") value = raw.toDouble() * M_TO_MM;
        else if (kind == "angle") value = degrees(raw.toDouble());
        else value = val(raw);
        const Variant fullName = call_(dim, "dim", "FullName");
        if (!fullName.isString()) throw tessarix::TypeError("the full name " + fullName.repr() + " is not a text");
        const std::string full = fullName.toString();
        const Variant driven = safe([&] { return call_(dim, "dim", "DrivenState"); });
        std::string name = full;
        if (std::count(full.begin(), full.end(), '@') > 1) name = full.substr(0, full.rfind('@'));
        Value record = Value::object();
        record["name"] = name;
        record["full_name"] = full;
        record["value"] = value;
        record["unit"] = kind == "length" ? Value("mm") : kind == "angle" ? Value("deg") : Value();
        record["kind"] = kind;
        // The expression and the feature id are not known here. They stay null until
        // _read_dimensions fills them in.
        record["expression"] = Value();
        // Three outcomes: null when the state cannot be read, true for a driving dimension, false
        // for any other state.
        record["driving"] = driven.isNone() ? Value() : Value(equalsNumber(driven, SW_DIM_DRIVING));
        record["feature_id"] = Value();
        return record;
    }

    // Maps the quoted name on the left of each equation to its expression. A document without an
    // equation manager gives an empty map.
    std::map<std::string, std::string> _equations(const CadObject& document) {
        std::map<std::string, std::string> out;
        const CadObject manager = safe([&] { return call_.object(document, "doc", "GetEquationMgr"); });
        if (!manager) return out;
        // A failing count is taken as 0, so there are no equations. An answer that comes but is
        // not a whole number is refused below.
        const Variant count = safe([&] { return call_(manager, "eqmgr", "GetCount"); }, "", Variant(0));
        if (!count.isInteger() && !count.isBool())
            throw tessarix::TypeError("the equation count " + count.repr() + " is not a whole number");
        // A count SolidWorks cannot hold (2^40) would have the read ask for every one of them,
        // refused or not, and never end: it ends the read at once, saying so.
        if (count.toInt() > tessarix::read3d::MAX_ITEMS)
            throw tessarix::CadError("SolidWorks counts " + std::to_string(count.toInt()) + " equations, more than the " +
                                     std::to_string(tessarix::read3d::MAX_ITEMS) + " a read takes from one collection");
        for (std::int64_t i = 0; i < count.toInt(); ++i) {
            const Variant text = safe([&] { return call_(manager, "eqmgr", "Equation", {Variant(i)}); }, "", Variant(""));
            if (!text.isNone() && !text.isString())
                throw tessarix::TypeError("the equation " + text.repr() + " is not a text");
            Equation equation;
            // Texts that do not have the form of an assignment are passed over. If two equations
            // have the same name, the later one replaces the earlier.
            if (EQUATION.match(text.isNone() ? std::string() : text.toString(), equation))
                out[equation.name] = equation.expression;
        }
        return out;
    }

    void _read_dimensions(const CadObject& document) {
        const auto expressions = _equations(document);
        std::map<std::string, Value> owner;
        // Features are found again by name, since the tree is walked anew. Without the "features"
        // option there are no recorded features to match, and the dimensions then have no feature
        // id.
        for (const auto& feature : (*part_)["features"]) owner[feature["name"].get<std::string>()] = feature["id"];
        std::set<std::string> seen;
        Value& dimensions = (*part_)["dimensions"];
        for (const CadObject& feature : _top_features(document)) {
            // The owner is the top feature, also for dimensions that come from its sub-features. A
            // top feature that was not recorded, such as an extrusion, gives a null id.
            const auto found = owner.find(call_(feature, "feat", "Name").toString());
            const Value featureId = found == owner.end() ? Value() : found->second;
            for (auto& record : _feature_dimensions(feature, true)) {
                const std::string name = record["name"].get<std::string>();
                // A dimension reached from several features is recorded once, for the first of
                // them in tree order.
                if (!seen.insert(name).second) continue;
                record["feature_id"] = featureId;
                // Equations are looked up by the short name, so `"D1@Sketch1" = 10` gives the
                // record named "D1@Sketch1" the expression "10". Equations for other names are not
                // used.
                const auto expression = expressions.find(name);
                record["expression"] = expression == expressions.end() ? Value() : Value(expression->second);
                dimensions.push_back(std::move(record));
            }
        }
    }

    // ---- the assembly ------------------------------------------------------------------------

    Value _assembly(const CadObject& document) {
        const Value configuration = _active_configuration(document);
        const CadObject extension = call_.object(document, "doc", "Extension");
        Value record = Value::object();
        record["schema"] = schema::ASSEMBLY_SCHEMA;
        record["version"] = schema::VERSION;
        record["source"] = _source(pathOf(document, "doc"), configuration);
        record["properties"] = Value::object();
        record["leaves"] = Value::array();
        record["assemblies"] = Value::array();
        record["warnings"] = Value::array();
        // From here on named failures have a record to write into, which is why the properties are
        // filled in only after this step.
        part_ = std::move(record);
        (*part_)["properties"] = _properties(document, extension, configuration);
        const Value deviationMm = _deviation(extension);
        std::vector<CadObject> components;
        // false asks for the components of all levels and not just the top one. Their names carry
        // the way down, as in "sub-1/part-1".
        for (const auto& item : elementsOf(call_(document, "asm", "GetComponents", {Variant(false)})))
            components.push_back(item.toDispatch());
        // Has to be known before the loop, since each leaf records whether it was changed. No
        // value means unknown, which is different from an empty map.
        const Touched touched = _touched(document, components);
        // The file of each component met so far, by its name ("sub-1/part-1"), SolidWorks
        // listing a sub-assembly before what it holds; the names whose sub-assembly is its own
        // ancestor (a reference cycle), below which nothing is read: SolidWorks lists every turn
        // of an assembly that holds itself, and each would come back as leaves again.
        std::map<std::string, std::string> fileByName;
        std::set<std::string> cut;
        const Value& topFile = (*part_)["source"]["file"];
        // The key of the top assembly's own file, so that a component which is that same assembly
        // is recognised as a cycle.
        const std::string topKey = tessarix::access::pathKey(topFile.is_string() ? topFile.get<std::string>() : std::string());

        for (const auto& component : components) {
            const std::string name = call_(component, "comp", "Name2").toString();
            // A suppressed component is left out without a trace: it is no leaf, no assembly and
            // no known ancestor.
            if (safe([&] { return truthy(call_(component, "comp", "IsSuppressed")); }, "suppression of " + name, false)) continue;
            const Variant pathAnswer = call_(component, "comp", "GetPathName");
            const std::string file = pathAnswer.isNone() ? std::string() : pathAnswer.toString();
            Value path = Value::array();
            bool below = false, cycle = false;
            const std::string key = tessarix::access::pathKey(file);
            // Splits the name at the slashes and checks each ancestor on the way. "a-1/b-1/p-1"
            // gives the path a-1, b-1, p-1 and checks the ancestors "a-1" and "a-1/b-1".
            for (std::size_t start = 0;;) {
                const auto slash = name.find('/', start);
                path.push_back(name.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
                if (slash == std::string::npos) break;
                const std::string ancestor = name.substr(0, slash);
                below = below || cut.count(ancestor);
                const auto known = fileByName.find(ancestor);
                // A component with the same file as one of its ancestors closes a cycle. An empty
                // file is excluded, or two components without a file would look like the same one.
                cycle = cycle || (!file.empty() && known != fileByName.end() && known->second == key);
                start = slash + 1;
            }
            // Entered before the branches below, since a component that is skipped or is an
            // assembly can still be the ancestor of later ones.
            fileByName[name] = key;
            if (below) {
                cut.insert(name);
                continue;
            }
            const auto variant = [&] {
                const Variant v = safe([&] { return call_(component, "comp", "ReferencedConfiguration"); });
                return v.isNone() ? std::string() : v.toString();
            };
            // An assembly is no leaf, as its parts are listed as components of their own. It is
            // noted once with its path, file and configuration.
            if (endsWithAssembly(file)) {
                (*part_)["assemblies"].push_back(Value{{"path", path}, {"file", file}, {"variant", variant()}});
                if (cycle || key == topKey) {
                    // What SolidWorks lists below it again is not read.
                    warn(tessarix::access::cycleWarning(file));
                    // The repeated assembly itself is still listed, and only what comes below it
                    // is dropped: the loop above finds this name among the ancestors.
                    cut.insert(name);
                }
                continue;
            }
            if (file.empty()) {
                warn(name + " has no file");
                continue;
            }
            // The referenced configuration is asked for here, after the checks, so components
            // without a file cost no call. An unreadable one becomes an empty text.
            const std::string configurationName = variant();
            std::vector<double> arrayData;
            for (const auto& n : elementsOf(call_(call_.object(component, "comp", "Transform2"), "xform", "ArrayData")))
                arrayData.push_back(n.toDouble());
            // A placement that is no number would stand in the record as null where the 3D data
            // wants numbers: the component is left out with a warning. The numbers the record
            // holds are checked, after the rotation is scaled and the translation put in
            // millimetres: finite numbers can overflow there.
            Value matrix = _matrix(arrayData);
            // The matrix is checked as it will be stored, not as SolidWorks gave it.
            std::vector<double> cells;
            for (const auto& cell : matrix) cells.push_back(cell.get<double>());
            if (const auto fault = tessarix::read3d::nonFinitePlacement(path, cells)) {
                warn(*fault);
                continue;
            }
            Value leaf = Value::object();
            leaf["path"] = std::move(path);
            leaf["file"] = file;
            leaf["variant"] = configurationName;
            leaf["matrix"] = std::move(matrix);
            // Only a real boolean true counts as hidden. A failure or an answer of another type
            // gives false, so the leaf is shown. The pattern flag follows the same rule.
            leaf["hidden"] = safe(
                [&] {
                    const Variant v = call_(component, "comp", "IsHidden", {Variant(false)});
                    return v.isBool() && v.toBool();
                },
                "", false);
            leaf["pattern"] = safe(
                [&] {
                    const Variant v = call_(component, "comp", "IsPatternInstance");
                    return v.isBool() && v.toBool();
                },
                "", false);
            Value modified = Value::object();
            // Three states: null when the changes are unknown, otherwise whether an assembly
            // feature put a face on this component.
            modified["signal"] = touched ? Value(touched->count(name) > 0) : Value();
            modified["part"] = Value();
            if (touched && touched->count(name)) {
                // A changed component differs from its part file, so its own shape is stored along
                // with the leaf. Its mesh tolerance is the deviation read from the top assembly.
                Value changed = _new_part(_source(file, configurationName), deviationMm);
                // Without an extension the faces get counted ids such as "f0", which are not
                // comparable with the ids of the part file.
                changed["faces"] = _faces(call_(component, "comp", "GetBodies2", {Variant(SW_SOLID_BODY)}), nullptr);
                std::string names;
                for (const auto& feature : touched->at(name)) names += (names.empty() ? "" : ", ") + feature;
                changed["warnings"].push_back("changed by " + names);
                modified["part"] = std::move(changed);
            }
            leaf["modified"] = std::move(modified);
            (*part_)["leaves"].push_back(std::move(leaf));
        }
        return std::move(*part_);
    }

    // The components an assembly feature of the top assembly or of a subassembly put faces on,
    // with those features' names; none when SolidWorks does not tell.
    Touched _touched(const CadObject& document, const std::vector<CadObject>& components) {
        // Each entry pairs a document with the component it is placed by. The top assembly has no
        // component, which later tells whether a feature must be looked up through one.
        std::vector<std::pair<CadObject, CadObject>> owners = {{document, nullptr}};
        for (const auto& component : components) {
            const Variant path = call_(component, "comp", "GetPathName");
            if (!endsWithAssembly(path.isNone() ? std::string() : path.toString())) continue;
            if (safe([&] { return truthy(call_(component, "comp", "IsSuppressed")); }, "", false)) continue;
            // A subassembly without a loaded document is still entered, with null, so that the try
            // below turns it into the "unknown" answer.
            owners.emplace_back(call_.object(component, "comp", "GetModelDoc2"), component);
        }
        std::map<std::string, std::vector<std::string>> result;
        try {
            for (const auto& owner : owners) {
                const CadObject& ownerComponent = owner.second;
                // One unreadable subassembly makes the whole answer unknown. A partial map would
                // report components as unchanged although nobody had looked.
                if (!owner.first) throw tessarix::CadError("a subassembly is not loaded");
                for (const CadObject& found : _top_features(owner.first)) {
                    const std::string type = call_(found, "feat", "GetTypeName2").toString();
                    if (std::find(ASSEMBLY_FEATURE_TYPES.begin(), ASSEMBLY_FEATURE_TYPES.end(), type) == ASSEMBLY_FEATURE_TYPES.end())
                        continue;
                    // Not guarded singly: a failure leads to the catch below, for the same reason.
                    if (truthy(call_(found, "feat", "IsSuppressed"))) continue;
                    const std::string name = call_(found, "feat", "Name").toString();
                    CadObject feature = found;
                    // The feature is fetched again through its component, so that its faces belong
                    // to that placement and GetComponent leads to names as the whole assembly
                    // lists them.
                    if (ownerComponent) feature = call_.object(ownerComponent, "comp", "FeatureByName", {Variant(name)});
                    for (const auto& face : elementsOf(call_(feature, "feat", "GetFaces"))) {
                        const CadObject component = call_.object(face.toDispatch(), "face", "GetComponent");
                        // A face that belongs to no component says nothing about a changed one.
                        if (!component) continue;
                        auto& names = result[call_(component, "comp", "Name2").toString()];
                        // A feature usually has several faces on one component, but its name is
                        // noted once, in the order of first contact.
                        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
                    }
                }
            }
        } catch (const std::exception& e) {
            warn(std::string("the components changed by assembly features are unknown: ") + e.what());
            return std::nullopt;
        }
        return result;
    }

    CadObject app_;
    Value options_;
    // Keeps the dispatch ids for this read only, so nothing is carried over to a later connection.
    Com call_;
    std::optional<Value> part_;  // the record being filled, which refusals are written into
};

}  // namespace

// Options that are not an object, null for instance, are replaced by the schema's defaults. Each
// call makes a fresh Reader, so no state passes from one read to the next.
Value read_part(const CadObject& app, const std::string& file_path, const Value& options) {
    return Reader(raw(app), options.is_object() ? options : schema::options()).read(file_path, SW_DOC_PART);
}

Value read_assembly(const CadObject& app, const std::string& file_path, const Value& options) {
    return Reader(raw(app), options.is_object() ? options : schema::options()).read(file_path, SW_DOC_ASSEMBLY);
}

// Keeps the first 16 characters of the checksum. The ids in stored records depend on this length,
// so changing it would make them differ from new ones.
std::string short_hash_bytes(std::string_view bytes) {
    return kestrova::filesystem::compute_checksum(bytes).substr(0, 16);
}

std::string short_hash(const Variant& value) {
    // A text is hashed in its Python repr form, quotes included, not as the bare characters.
    if (value.isString()) return short_hash_bytes(pyc::repr(value.toString()));
    if (!value.isArray()) throw tessarix::TypeError("a persistent reference is bytes or a text, not " + value.repr());
    std::string bytes;
    for (const auto& element : value.toVector()) {
        const auto n = element.toInt();
        // Brings each element into 0 to 255, whether bytes arrive signed or unsigned: -1 gives (-1
        // + 256) % 256 = 255, the same as 255 itself. The inner sum is needed because % keeps the
        // sign in C++.
        bytes.push_back(static_cast<char>(static_cast<unsigned char>(((n % 256) + 256) % 256)));
    }
    return short_hash_bytes(bytes);
}

// Turns SolidWorks' list, with rotation in 0 to 8, translation in 9 to 11 and scale in 12, into 16
// numbers written row by row with the translation in the last row. The scale applies to the
// rotation only: with a scale of 2 the nine rotation cells double, and the translation is just
// converted to millimetres.
Value _matrix(const std::vector<double>& a) {
    // Index 12 is the highest one used, so 13 numbers are the least that will do. Longer lists are
    // accepted and the rest is ignored.
    if (a.size() < 13) throw tessarix::ValueError("a transform of " + std::to_string(a.size()) + " numbers has no scale");
    const double s = a[12];
    return Value::array({a[0] * s, a[1] * s, a[2] * s, 0.0, a[3] * s, a[4] * s, a[5] * s, 0.0, a[6] * s, a[7] * s,
                         a[8] * s, 0.0, a[9] * M_TO_MM, a[10] * M_TO_MM, a[11] * M_TO_MM, 1.0});
}

// Packs three channels from 0 to 1 into one number, red highest. (1, 0.5, 0) gives 255, 128 and 0,
// since 127.5 rounds to the even 128, and so 255 * 65536 + 128 * 256 = 16744448.
long long _rgb(const std::vector<Value>& values) {
    if (values.size() != 3) throw tessarix::TypeError("a colour is three values");
    long long out = 0;
    for (const auto& v : values) {
        double f = 0;
        if (v.is_number()) f = v.get<double>();
        else if (v.is_boolean()) f = v.get<bool>() ? 1.0 : 0.0;
        else if (v.is_string()) {
            // A text is accepted when it reads as a float in Python's way, so "0.5" is the same as
            // 0.5.
            const auto parsed = pyc::parseFloat(v.get_ref<const std::string&>());
            if (!parsed) throw tessarix::ValueError("could not convert string to float: " + pyc::repr(v));
            f = *parsed;
        } else {
            throw tessarix::TypeError("float() argument must be a string or a real number, not " + pyc::repr(v));
        }
        const double scaled = f * 255.0;
        // Tested before the clamp, which would turn an infinite value into 0 or 255 without a word
        // and has no meaningful result for NaN.
        if (!std::isfinite(scaled)) throw tessarix::ValueError("cannot convert float " + pyc::floatRepr(scaled) + " to integer");
        // Values outside the range are limited and not refused: 1.2 gives 306 and then 255, a
        // negative one gives 0. This also keeps a channel from spilling into its neighbour.
        const double channel = std::clamp(pyc::roundHalfEven(scaled, 0), 0.0, 255.0);
        out = out * 256 + static_cast<long long>(channel);
    }
    return out;
}

// Recognises a quoted name, "=" and an expression, with white space allowed around each. For
// `"D1@Sketch1" = "width" * 2` the name is D1@Sketch1 and the expression is `"width" * 2`. `out`
// is written only on success.
bool EquationPattern::match(std::string_view text, Equation& out) const {
    std::size_t i = skipSpaces(text, 0);
    if (i >= text.size() || text[i] != '"') return false;
    const auto close = text.find('"', i + 1);
    // A missing closing quote or an empty name is no match.
    if (close == std::string_view::npos || close == i + 1) return false;
    const std::string_view name = text.substr(i + 1, close - i - 1);
    i = skipSpaces(text, close + 1);
    if (i >= text.size() || text[i] != '=') return false;
    // Only the "=" right after the name divides the text, so further ones stay part of the
    // expression.
    const std::string_view rest = text.substr(i + 1);
    // The expression runs to the end of the text, or to a single final line break, and holds
    // no other line break; white space after "=" is given back when nothing else follows.
    std::string_view tail = rest.substr(skipSpaces(rest, 0));
    if (tail.ends_with('\n')) tail.remove_suffix(1);
    if (!tail.empty()) {
        // A line break inside the expression means no match, rather than an expression cut short.
        if (tail.find('\n') != std::string_view::npos) return false;
    } else {
        // Only white space follows "=". At least one character besides a final line break is
        // needed: a single blank, with or without a line break after it, matches with an empty
        // expression, while nothing at all or a lone line break does not.
        std::string_view all = rest;
        const bool endsPlain = !all.empty() && all.back() != '\n';
        if (all.ends_with('\n')) all.remove_suffix(1);
        if (!endsPlain && (all.empty() || all.back() == '\n')) return false;
    }
    out.name = std::string(name);
    // The blanks in front are already gone, so strip takes off those at the end.
    out.expression = strip(tail);
    return true;
}

}  // namespace kestro_cad_solidworks::read3d
