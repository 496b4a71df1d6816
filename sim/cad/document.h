#pragma once
// The documents of a simulated CAD: what a file holds (kind, property sets, configurations,
// occurrences, references, data of the CAD's own) and its JSON form, which is both the form
// of fixtures and the content of the files the simulated CAD saves.
//
// JSON form of one document:
//   {"kind": "assembly",
//    "propertySets": {"Summary": {"Title": "Frame"}, "Custom": {"Material": "S235"}},
//    "configurations": [{"name": "Default", "propertySets": {"Custom": {"Mass": 1.5}}}],
//    "activeConfiguration": "Default",
//    "occurrences": [{"name": "bolt:1", "document": "parts/bolt.fprt", "configuration": "Default",
//                     "suppressed": false, ...any other attribute}],
//    "references": ["parts/plate.fprt"],
//    "data": {...kept as it is, for what one CAD's model needs (bodies, parameters, views)}}
// Property values are JSON values; a date-time is {"_isoformat": "..."}.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/value.h"

namespace sim::cad {

using common::Value;

struct Property {
    std::string name;
    Value value;
};

struct PropertySet {
    std::string name;
    std::vector<Property> properties;  // in their order

    // Looked up without regard to letter case; null when absent.
    Property* find(std::string_view propertyName);
    const Property* find(std::string_view propertyName) const;
    // Sets a property, adding it at the end when absent.
    void set(std::string_view propertyName, Value value);
    bool remove(std::string_view propertyName);
};

struct Configuration {
    std::string name;
    std::vector<PropertySet> propertySets;
};

struct Occurrence {
    std::string name;
    std::string document;       // full path of the document it places
    std::string configuration;  // of that document; empty: its active one
    Value attributes = Value::object();  // every other key of its JSON form

    bool flag(std::string_view key) const;  // a boolean attribute, false when absent
};

struct Document {
    std::string path;  // full path, "/" separators
    std::string kind;  // "part", "assembly", "drawing", or what a CAD's model calls it
    std::vector<PropertySet> propertySets;
    std::vector<Configuration> configurations;
    std::string activeConfiguration;
    std::vector<Occurrence> occurrences;
    std::vector<std::string> references;  // full paths of other documents it refers to
    Value data = Value::object();

    // State while open in the simulated CAD.
    bool dirty = false;
    bool visible = false;  // opened by the user (a document loaded for a reference is not)

    // The store's count of changes (Store::changes) when the document was last found open there.
    std::uint64_t foundOpenAt_ = 0;

    // Index of `occurrence`: lower-cased name -> position, and the list length it was built for.
    std::unordered_map<std::string, std::size_t> occurrenceIndex_;
    std::size_t indexedCount_ = 0;

    PropertySet* propertySet(std::string_view name);
    PropertySet& addPropertySet(std::string name);
    Configuration* configuration(std::string_view name);
    // The occurrence of that name (case ignored; the last one when names repeat), or null.
    // Looked up through an index, so walking a large assembly stays linear.
    const Occurrence* occurrence(std::string_view name);
    // Paths of the documents it uses: its occurrences' documents, then its references, each once.
    std::vector<std::string> dependencies() const;
    std::string fileName() const;  // the last component of the path
};

// Reads the JSON form. Relative paths of occurrences and references are taken against
// `base`. Throws std::invalid_argument naming what is wrong.
Document documentFromJson(const Value& json, const std::string& path, const std::string& base);
// The JSON form, as a saved file holds it (paths absolute).
Value documentToJson(const Document& document);

// A path made absolute against `base` (when relative), normalised, with "/" separators.
std::string fullPath(std::string_view path, const std::string& base);
// Paths compare as the CAD's platform compares them: without regard to letter case.
bool samePath(std::string_view a, std::string_view b);

}  // namespace sim::cad
