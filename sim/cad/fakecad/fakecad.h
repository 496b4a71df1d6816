#pragma once
// FakeCad: a small generic CAD on the simulation framework, ProgID "FakeCad.Application".
// Files: ".fprt" parts, ".fasm" assemblies, ".fdrw" drawings.
//
// Application: Name, Version, Caption, Visible, SilentOperation, ActiveDocument, Documents,
//   Quit().
// Documents (collection, every loaded document): Count, Item(position | full path | file
//   name), _NewEnum, Open(path, [visible = true]), OpenWithErrors(path, ByRef errors,
//   ByRef warnings) (errors 1: file not found, 2: damaged; Nothing then), CloseAll([save]).
// Document: FullFileName, DisplayName, Kind, DocumentType (1 part, 2 assembly, 3 drawing,
//   0 other), Dirty, ReadOnly, Visible, PropertySets, Configurations, ActiveConfiguration
//   (read and write), Occurrences, ReferencedDocuments (the documents it uses, loaded when needed), GetPropertyNames(set) (array of
//   texts), Data(key), Activate(), Save(), SaveAs(path, [copy = false]),
//   ReplaceReference(old path, new path) (every reference and occurrence of the old file
//   points at the new one; the document is then dirty; fails when nothing referred to it),
//   Close([save = false]). A document whose data holds "saveKeepsChanges": true answers
//   Save() without writing anything: it stays dirty, as when the user dismisses the CAD's save.
//   A closed document's calls fail with RPC_E_DISCONNECTED.
// PropertySets: Count, Item(position | name), _NewEnum, Add(name).
// PropertySet: Name, Count, Item(position | name), _NewEnum, Add(value, name), Remove(name).
// Property: Name, Value (read and write; a write makes the document dirty).
// Configurations: Count, Item(position | name), _NewEnum. Configuration: Name, IsActive,
//   PropertySets, Activate().
// Occurrences and SubOccurrences: Count, Item(position | name), _NewEnum.
// Occurrence: Name, Document (the document it places, loaded when needed), ReferencedFileName,
//   Resolved, Configuration, Suppressed, Excluded, Attribute(name), SubOccurrences,
//   ParentOccurrence (Nothing at the top).
#include "sim/cad/model.h"

namespace sim::cad::fakecad {

ProgramInfo program();

class FakeCad : public Model {
public:
    explicit FakeCad(std::filesystem::path root);

protected:
    std::shared_ptr<com::SimObject> makeApplication() override;
    void started(const FixtureStart& start) override;

private:
    using Sets = std::function<std::vector<PropertySet>*()>;

    std::shared_ptr<com::SimObject> documents();
    std::shared_ptr<com::SimObject> document(const std::shared_ptr<Document>& doc);
    std::shared_ptr<com::SimObject> propertySets(const std::shared_ptr<Document>& doc, const std::string& key, Sets sets);
    std::shared_ptr<com::SimObject> propertySet(const std::shared_ptr<Document>& doc, const std::string& key, Sets sets,
                                                const std::string& setName);
    std::shared_ptr<com::SimObject> property(const std::shared_ptr<Document>& doc, Sets sets, const std::string& setName,
                                             const std::string& name);
    std::shared_ptr<com::SimObject> configuration(const std::shared_ptr<Document>& doc, const std::string& name);
    std::shared_ptr<com::SimObject> occurrences(const std::shared_ptr<Document>& top, const std::vector<std::string>& chain);
    std::shared_ptr<com::SimObject> occurrence(const std::shared_ptr<Document>& top, const std::vector<std::string>& chain);
};

}  // namespace sim::cad::fakecad
