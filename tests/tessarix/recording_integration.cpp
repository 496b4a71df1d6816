/*
 * Supplies an integration whose routines and properties do no CAD work: they write their name and
 * arguments into a shared Recorder and return or raise what the test stored there.
 * makeRecordingClass builds the class from lists of names, recordingPackage wraps it for the
 * registry, and the two name lists cover what the facade forwards. The Recorder is shared by the
 * class and its objects, so it outlives the short-lived objects and can be inspected after they
 * are gone.
 */
#include "recording_integration.h"

namespace tessarix::testing {

namespace {

class RecordingObject : public TableIntegration {
public:
    RecordingObject(IntegrationClass* c, std::shared_ptr<Recorder> r) : TableIntegration(c), recorder_(std::move(r)) {
        ++recorder_->created;
    }
    // The reporter is noted at destruction because it is assigned after construction. An entry
    // therefore appears only once the object has been released.
    ~RecordingObject() override { recorder_->progressSeen.push_back(progress); }
    // The base runs first so that the object is really attached; the pair is recorded only if that
    // succeeds.
    void setEditor(const CadObject& application, const common::Value& classId) override {
        TemplateIntegration::setEditor(application, classId);
        recorder_->attached.emplace_back(application, classId);
    }
    void startEditor() override { ++recorder_->started; }

private:
    std::shared_ptr<Recorder> recorder_;
};

// The call is recorded before the failure is raised, so failed calls are seen too. A message in
// fails wins over an answer stored for the same name, and a name with neither gives an empty Any.
Any answer(Recorder& r, const std::string& name, common::Value args) {
    r.calls.emplace_back(name, std::move(args));
    if (auto f = r.fails.find(name); f != r.fails.end()) throw CadError(f->second);
    auto a = r.answers.find(name);
    return a == r.answers.end() ? Any() : a->second;
}

}  // namespace

std::unique_ptr<IntegrationClass> makeRecordingClass(const std::string& className, std::shared_ptr<Recorder> recorder,
                                                     const std::vector<std::string>& routines,
                                                     const std::vector<std::string>& properties) {
    // The factory needs the class pointer, which exists only after the constructor it is passed to
    // has returned. This shared slot carries it and is filled right afterwards; no object may be
    // made before that.
    auto holder = std::make_shared<IntegrationClass*>(nullptr);
    auto cls = std::make_unique<IntegrationClass>(className, &TemplateIntegration::templateClass(),
                                                  [holder, recorder] {
                                                      return std::make_unique<RecordingObject>(*holder, recorder);
                                                  });
    *holder = cls.get();
    for (const auto& name : routines) {
        cls->routine(name, {},
                     [recorder, name](TemplateIntegration&, const CallArgs& args) {
                         // No parameters are declared, so arguments arrive as extras. Objects have
                         // no JSON form and become "<object>"; named arguments follow as one last
                         // element, if there are some. Thus 1, an object and x=2 are recorded as
                         // [1, "<object>", {"x": 2}].
                         common::Value list = common::Value::array();
                         for (const auto& a : args.extra())
                             list.push_back(a.isObject() ? common::Value("<object>") : a.value());
                         if (!args.extraNamed().empty()) list.push_back(args.extraNamed());
                         return answer(*recorder, name, std::move(list));
                     },
                     true);
    }
    for (const auto& name : properties) {
        // A property records null as its arguments, which tells it apart from a routine called
        // with an empty list.
        cls->property(name, [recorder, name](TemplateIntegration&) { return answer(*recorder, name, common::Value()); });
    }
    return cls;
}

CadPackage recordingPackage(IntegrationClass* cls, CadObject dispatched) {
    CadPackage p;
    p.moduleName = "kestro_cad_recording";
    p.NAME = common::Value("recording");
    p.REQUIRES = std::vector<common::Value>{};
    // The class is borrowed, not owned: the caller must keep it alive while the package is
    // registered.
    p.loadLayer = [cls, dispatched] { return CadLayer{cls, [dispatched] { return dispatched; }}; };
    return p;
}

const std::vector<std::string>& facadeProperties() {
    static const std::vector<std::string> names = {"HasToBeSaved", "GetRealFileName", "Is2D",     "IsLayout",
                                                   "ModelFromLayout", "IsModel",       "DerivedFromModel", "IsLocal",
                                                   "GetCurrentFileName", "GetAllReferenced"};
    return names;
}

const std::vector<std::string>& facadeRoutines() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        // Required names that are read as properties are left out, so no required name is
        // registered both ways.
        for (const auto& m : contract::REQUIRED_METHODS) {
            const auto& p = facadeProperties();
            if (std::find(p.begin(), p.end(), m) == p.end()) out.push_back(m);
        }
        for (const char* m :
             {"isOpened", "SetPropertyValues", "SetPropertyValuesToDocument", "SaveAsByPath", "ReplaceReferenceByPath",
              "SetWritableByPaths", "GetOpenStatesByPaths", "closeAllDocument", "Close", "renameActiveFile",
              "getActiveExtention", "readAllStructure", "getReplaceComp", "getReplaceCompByRef", "removeOccourance",
              "setActiveDocumentParameters", "setActiveDocumentProperty", "deleteClassPropertyFromDocument", "rebuild",
              "printPDFFromPath", "setActiveLayoutNewModel", "replaceReferenceModel", "fixDocumentRelation",
              "getOpenedFiles", "setSilentOperation", "mass_update_prop", "callMacro", "downloadOdooFile",
              "uploadOdooFile", "downloadSapFile", "setConfiguration", "GetOpenedFile", "ActivateDocument",
              "openActivateComponentFromFile", "getConfigurationNames", "read3dPart", "startEditor"})
            out.push_back(m);
        return out;
    }();
    return names;
}

}  // namespace tessarix::testing
