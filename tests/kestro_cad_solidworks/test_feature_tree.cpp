// Components chosen by their component reference (marked, deleted), folders of the
// FeatureManager tree found by name and their members selected, against a small assembly with
// two folders of one name, folder end markers, a subassembly carrying the same references and a
// member SolidWorks will not select.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "solidworks_test_support.h"
#include "tessarix/errors.h"

using namespace solidworks_testing;
using tessarix::com::Variant;

namespace {

// Checks the operations on components and tree folders by running them through `sw_` and reading
// the result back from the simulated program behind `model_`, so an operation is not judged by its
// own answer alone. The reading helpers that take no folder fetch the active document anew at each
// call, so after `openVisible` they describe the newly opened document. Tests change the fixture's
// assembly step by step, and a later expectation in a test often depends on what an earlier line
// left behind. Failures are compared by their full message, so the wording of an error is part of
// what is kept.
class FeatureTreeTest : public SolidWorksTest {
protected:
    std::string fixtureName() const override { return "featuretree.json"; }

    // The component references of the active assembly's components, by their path of names.
    std::map<std::string, std::string> references() const {
        // A sorted map, so the names taken from it come out alphabetically and not in tree order;
        // the lists compared with `topNames` must be written that way.
        std::map<std::string, std::string> out;
        const CadObject doc = model_->application()->call("ActiveDoc").toDispatch();
        const CadObject root = doc->call("ConfigurationManager").toDispatch()->call("ActiveConfiguration").toDispatch()->call(
            "GetRootComponent3", {Variant(true)}).toDispatch();
        std::function<void(const CadObject&)> walk = [&](const CadObject& parent) {
            const Variant kids = parent->call("GetChildren");
            // A component without children answers none here instead of an empty array, so this
            // check ends the recursion before `toVector`.
            if (kids.isNone()) return;
            for (const auto& k : kids.toVector()) {
                const CadObject c = k.toDispatch();
                // `Name2` already holds the whole path, such as "sub-1/bracket-9", so the walk
                // needs no prefix of its own and components of different levels do not share a
                // key.
                out[c->call("Name2").toString()] = c->call("ComponentReference").toString();
                walk(c);
            }
        };
        walk(root);
        return out;
    }
    std::vector<std::string> topNames() const {
        std::vector<std::string> out;
        // A slash in the name marks a component inside a subassembly, so "sub-1" is kept and
        // "sub-1/bolt-9" is left out.
        for (const auto& [name, ref] : references())
            if (name.find('/') == std::string::npos) out.push_back(name);
        return out;
    }
    int selectionCount() const {
        const CadObject doc = model_->application()->call("ActiveDoc").toDispatch();
        // The mark -1 counts selected objects whatever their selection mark is.
        return static_cast<int>(doc->call("SelectionManager").toDispatch()->call("GetSelectedObjectCount2", {Variant(-1)}).toInt());
    }
    std::string firstSelectedName() const {
        const CadObject doc = model_->application()->call("ActiveDoc").toDispatch();
        const Variant v = doc->call("SelectionManager").toDispatch()->call("GetSelectedObject6", {Variant(1), Variant(-1)});
        return v.isObject() ? v.toDispatch()->call("Name2").toString() : std::string("<none>");
    }
    // A member of a top-level component of the active assembly, as a text.
    std::string component(const std::string& name, const char* member) const {
        const CadObject doc = model_->application()->call("ActiveDoc").toDispatch();
        const CadObject root = doc->call("ConfigurationManager").toDispatch()->call("ActiveConfiguration").toDispatch()->call(
            "GetRootComponent3", {Variant(true)}).toDispatch();
        for (const auto& k : root->call("GetChildren").toVector())
            if (k.toDispatch()->call("Name2").toString() == name) return k.toDispatch()->call(member).toString();
        return "<none>";
    }
    bool getSaveFlag() const { return model_->application()->call("ActiveDoc").toDispatch()->call("GetSaveFlag").toBool(); }
    static std::vector<std::string> memberNames(const CadObject& folder) {
        std::vector<std::string> out;
        const Variant members = folder->call("GetFeatures");
        if (members.isNone()) return out;
        for (const auto& m : members.toVector()) out.push_back(m.toDispatch()->call("Name").toString());
        return out;
    }
};

TEST_F(FeatureTreeTest, MarkTagPrefixesTheTopLevelComponentsThatCarryTheTag) {
    struct Case {
        std::string tag;
        std::string bracket1, bracket2, nested;
    };
    // Marks pile up step by step; a subassembly's component with the tag is never marked.
    const std::vector<Case> steps = {
        {"Nothing", "Bracket", "Bracket", "Bracket"},
        {" Bracket ", "API-Bracket", "API-Bracket", "Bracket"},
        {"Bracket", "API-Bracket", "API-Bracket", "Bracket"},
        {"API-Bracket", "API-API-Bracket", "API-API-Bracket", "Bracket"},
    };
    // The steps share one document, so each starts from the references the previous one left.
    // Spaces around the tag are ignored: " Bracket " turns "Bracket" into "API-Bracket". The plain
    // "Bracket" then matches nothing at the top, and "API-Bracket" matches again and gives
    // "API-API-Bracket".
    for (const auto& step : steps) {
        // The first argument takes no part in the match: no component is called "ignored", and the
        // brackets are still marked by their reference.
        sw_->mark_tag("ignored", step.tag);
        const auto refs = references();
        EXPECT_EQ(refs.at("bracket-1"), step.bracket1) << step.tag;
        EXPECT_EQ(refs.at("bracket-2"), step.bracket2) << step.tag;
        EXPECT_EQ(refs.at("sub-1/bracket-9"), step.nested) << step.tag;
        EXPECT_EQ(refs.at("bolt-1"), "B") << step.tag;
        EXPECT_EQ(selectionCount(), 0) << "the selection is cleared after " << step.tag;
    }
}

TEST_F(FeatureTreeTest, AnEmptyTagFailsBeforeTheSelectionIsTouched) {
    // Puts one known object into the selection, so the count of 1 below shows that neither refused
    // call cleared or extended it.
    sw_->selectChildrenElement(sw_->getFolder("Fasteners"), "nut-1");
    EXPECT_THROW(sw_->mark_tag("x", ""), tessarix::NotImplementedError);
    EXPECT_THROW(sw_->removeOccourance("x", ""), tessarix::NotImplementedError);
    EXPECT_EQ(selectionCount(), 1);
    // All ten top-level components are still there, so the refused removal deleted nothing.
    EXPECT_EQ(topNames().size(), 10u);
}

TEST_F(FeatureTreeTest, GetFolderFindsTheFirstFolderOfThatExactNameAndNeverAMarker) {
    struct Case {
        std::string name;
        std::vector<std::string> members;  // {"<none>"}: no folder answered
    };
    // The name must match exactly, letter case included: "fasteners" finds nothing although
    // "Fasteners" exists. Of the two folders of one name the first answers, recognised by its
    // three members.
    const std::vector<Case> cases = {
        {"Fasteners", {"screw-1", "screw-2", "nut-1"}},
        {"Empty", {}},
        {"fasteners", {"<none>"}},
        {"Missing", {"<none>"}},
        {"Old EndTag", {"<none>"}},
        {"Orphan", {"<none>"}},  // only an end marker answers this name
    };
    for (const auto& c : cases) {
        const CadObject folder = sw_->getFolder(c.name);
        EXPECT_EQ(folder ? memberNames(folder) : std::vector<std::string>{"<none>"}, c.members) << c.name;
    }
}

// A folder feature whose folder object SolidWorks does not hand back: its name cannot be read,
// and the search fails rather than answer a later folder of the same name.
TEST_F(FeatureTreeTest, GetFolderFailsOnAFolderFeatureWithoutItsFolderObject) {
    using tessarix::com::SimObject;
    // Builds one link of a feature chain by hand. A null `folder` or `next` is answered as
    // nothing, which stands for a folder object that is not handed back or for the end of the
    // tree.
    const auto folderFeature = [](std::shared_ptr<SimObject> folder, std::shared_ptr<SimObject> next) {
        auto feature = std::make_shared<SimObject>("Feature");
        feature->property("Name", [](const tessarix::com::Args&) { return Variant("Fasteners"); });
        feature->property("GetTypeName2", [](const tessarix::com::Args&) { return Variant("FtrFolder"); });
        feature->method("GetSpecificFeature2", [folder](const tessarix::com::Args&) {
            return folder ? Variant(folder) : Variant::nothing();
        }, 0, 0);
        feature->method("GetNextFeature", [next](const tessarix::com::Args&) { return next ? Variant(next) : Variant::nothing(); }, 0, 0);
        return feature;
    };
    auto second = std::make_shared<SimObject>("FeatureFolder");
    second->property("Name", [](const tessarix::com::Args&) { return Variant("Fasteners"); });
    // The broken folder feature comes first and the sound one follows it, both named "Fasteners".
    // A search that skipped the broken one would reach `second` and answer it.
    const auto first = folderFeature(nullptr, folderFeature(second, nullptr));
    auto doc = std::make_shared<SimObject>("ModelDoc2");
    doc->property("GetType", [](const tessarix::com::Args&) { return Variant(1); });
    doc->property("FirstFeature", [first](const tessarix::com::Args&) { return Variant(first); });
    auto app = std::dynamic_pointer_cast<SimObject>(model_->application());
    ASSERT_TRUE(app);
    // Replaces the active document of the simulated application, so `getFolder` walks the
    // hand-made chain instead of the fixture's tree.
    app->property("ActiveDoc", [doc](const tessarix::com::Args&) { return Variant(doc); });
    try {
        const CadObject folder = sw_->getFolder("Fasteners");
        // Comparing with `second` tells in the failure text whether the search went on to the
        // later folder or answered something else.
        ADD_FAILURE() << (folder == second ? "the second folder answered" : "no failure");
    } catch (const tessarix::CadError& e) {
        // The expected text has the form of Python's error for reading an attribute of None;
        // callers that look at the message depend on it.
        EXPECT_EQ(std::string(e.what()), "'NoneType' object has no attribute 'Name'");
    }
}

TEST_F(FeatureTreeTest, SelectChildrenElementLeavesTheNamedMemberTheOnlySelection) {
    const CadObject fasteners = sw_->getFolder("Fasteners");
    // Another component is selected first, so a count of 1 afterwards proves that the old
    // selection was replaced and not added to.
    model_->setSelection(path("top.SLDASM"), Value::parse(R"(["plate-1"])"));
    sw_->selectChildrenElement(fasteners, "nut-1");
    EXPECT_EQ(selectionCount(), 1);
    EXPECT_EQ(firstSelectedName(), "nut-1");

    struct Case {
        std::string folder, name, error;
    };
    // Two kinds of failure are kept apart: a member was found but refused the selection, or no
    // member answers the name. An empty name counts as not found, unlike the empty text in
    // `getChildElements`, which matches every member.
    const std::vector<Case> failures = {
        // The first member described "Screw" cannot be selected; the second one is not tried.
        {"Fasteners", "Screw", "Unable to select item Screw"},
        {"Fasteners", "bolt-1", "No child item found"},
        {"Empty", "nut-1", "No child item found"},
        {"Fasteners", "", "No child item found"},
    };
    for (const auto& f : failures) {
        try {
            sw_->selectChildrenElement(sw_->getFolder(f.folder), f.name);
            ADD_FAILURE() << f.name << " must fail";
        } catch (const tessarix::CadError& e) {
            EXPECT_EQ(std::string(e.what()), f.error) << f.folder << "/" << f.name;
        }
    }
}

TEST_F(FeatureTreeTest, GetChildElementsAnswersTheSelectableMembersWhoseNameContainsTheText) {
    const CadObject fasteners = sw_->getFolder("Fasteners");
    struct Case {
        std::string text;
        bool first;
        std::vector<std::string> names;
    };
    // The text is looked for inside the name with letter case counting, so "nut" finds "nut-1" and
    // "Nut" finds nothing. With `first` set, the answer is the first member that could be
    // selected: screw-1 is passed over and screw-2 is returned alone.
    const std::vector<Case> cases = {
        {"", false, {"screw-2", "nut-1"}},  // screw-1 cannot be selected: missing, no error
        {"nut", false, {"nut-1"}},
        {"", true, {"screw-2"}},
        {"Nut", false, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> names;
        for (const auto& o : sw_->getChildElements(fasteners, c.text, c.first)) names.push_back(o->call("Name2").toString());
        EXPECT_EQ(names, c.names) << c.text << (c.first ? " first" : "");
    }
    EXPECT_TRUE(sw_->getChildElements(sw_->getFolder("Empty"), "", false).empty());

    // A member SolidWorks reports selected but then hands back no selected object: its name
    // cannot be read, and the listing fails rather than leave the member out unsaid.
    auto member = std::make_shared<tessarix::com::SimObject>("Feature");
    member->property("Name", [](const tessarix::com::Args&) { return Variant("ghost-1"); });
    // Reports success without putting anything into the document's selection, so the read of the
    // selected object that follows comes back with nothing.
    member->method("Select2", [](const tessarix::com::Args&) { return Variant(true); }, 2, 2);
    auto folder = std::make_shared<tessarix::com::SimObject>("FeatureFolder");
    folder->method("GetFeatures", [member](const tessarix::com::Args&) { return Variant::array({Variant(member)}); }, 0, 0);
    try {
        sw_->getChildElements(folder, "", false);
        ADD_FAILURE() << "a selection SolidWorks does not hand back must fail";
    } catch (const tessarix::CadError& e) {
        EXPECT_EQ(std::string(e.what()), "'NoneType' object has no attribute 'name2'");
    }
}

TEST_F(FeatureTreeTest, ASelectedFeatureIsInTheSelectionSolidWorksHandsBack) {
    const CadObject doc = model_->application()->call("ActiveDoc").toDispatch();
    const CadObject selection = doc->call("SelectionManager").toDispatch();
    // Lists the whole selection in order, by the numbers 1 to `count`. Components get the prefix
    // "component ", so a component and a feature of the same name cannot be mistaken for each
    // other.
    const auto selected = [&] {
        std::vector<std::string> out;
        const long long count = selection->call("GetSelectedObjectCount2", {Variant(-1)}).toInt();
        for (long long i = 1; i <= count; ++i) {
            const Variant v = selection->call("GetSelectedObject6", {Variant(i), Variant(-1)});
            if (v.isNothing()) {
                out.push_back("<none>");
                continue;
            }
            const CadObject o = v.toDispatch();
            out.push_back(o->typeName() == "Component2" ? "component " + o->call("Name2").toString() : o->call("Name").toString());
        }
        return out;
    };
    std::vector<CadObject> features;
    // Follows the chain from the first feature; the loop ends when `GetNextFeature` gives a null
    // object.
    for (CadObject f = doc->call("FirstFeature").toDispatch(); f; f = f->call("GetNextFeature").toDispatch()) features.push_back(f);
    // Index 8 is read below, so at least nine features are needed; the assertion stops the test
    // before an access out of range.
    ASSERT_GE(features.size(), 9u);
    const CadObject& origin = features[0];
    const CadObject& folder = features[1];
    const CadObject& plane = features[8];  // not selectable

    struct Step {
        CadObject feature;
        bool append;
        bool answer;
        std::vector<std::string> selection;
    };
    // Each step works on the selection the previous one left. Without `append` the old selection
    // is dropped, as in the fourth step, which leaves only "Fasteners". The refused plane changes
    // nothing, although it was to be added. In the last step a member feature of the folder is
    // selected, and the selection holds its component screw-2 instead of a feature.
    const std::vector<Step> steps = {
        {origin, false, true, {"Origin"}},
        {folder, true, true, {"Origin", "Fasteners"}},
        {plane, true, false, {"Origin", "Fasteners"}},
        {folder, false, true, {"Fasteners"}},
        {sw_->getFolder("Fasteners")->call("GetFeatures").toVector()[1].toDispatch(), true, true, {"Fasteners", "component screw-2"}},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        EXPECT_EQ(s.feature->call("Select2", {Variant(s.append), Variant(0)}).toBool(), s.answer) << "step " << i;
        EXPECT_EQ(selected(), s.selection) << "step " << i;
    }
    // The selection now holds the folder at 1 and screw-2 at 2; the object handed back must be the
    // same one that was selected, not another with its name.
    EXPECT_EQ(selection->call("GetSelectedObject6", {Variant(1), Variant(-1)}).toDispatch(), folder) << "the feature itself";
    EXPECT_TRUE(selection->call("GetSelectedObjectsComponent4", {Variant(1), Variant(0)}).isNothing()) << "a feature is no component";
    // A feature among the selection is no component to delete or replace.
    EXPECT_FALSE(doc->call("Extension").toDispatch()->call("DeleteSelection2", {Variant(0)}).toBool());
    // screw-2 is a component and was selected too, yet it is still there: the mixed selection is
    // refused as a whole, not deleted in part.
    EXPECT_EQ(topNames().size(), 10u);
    doc->call("ClearSelection2", {Variant(true)});
    EXPECT_TRUE(selected().empty());
}

TEST_F(FeatureTreeTest, RemoveOccouranceDeletesEveryTopLevelComponentWithTheTagAtOnce) {
    // The counter runs on for the whole simulation, so only the difference to this value says how
    // many deletions the next call made.
    const int before = model_->monitor()->calls("DeleteSelection2");
    sw_->removeOccourance("bolt", "B");
    // Three bolts carry "B" and go with a single deletion, so they are all selected before it is
    // called.
    EXPECT_EQ(model_->monitor()->calls("DeleteSelection2") - before, 1);
    // Ten components less bolt-1, bolt-2 and bolt-3 leave these seven, in alphabetical order
    // because they come from a map.
    EXPECT_EQ(topNames(), (std::vector<std::string>{"bracket-1", "bracket-2", "nut-1", "plate-1", "screw-1", "screw-2", "sub-1"}));
    EXPECT_EQ(references().count("sub-1/bolt-9"), 1u) << "a subassembly's component is kept";
    EXPECT_TRUE(model_->application()->call("ActiveDoc").toDispatch()->call("GetSaveFlag").toBool()) << "changed, not saved";

    // Nothing carries the tag: SolidWorks has nothing to delete.
    try {
        sw_->removeOccourance("washer", "W");
        ADD_FAILURE() << "nothing deleted must fail";
    } catch (const tessarix::CadError& e) {
        // The first argument does not choose the components, but it is repeated in the message
        // next to the tag.
        EXPECT_EQ(std::string(e.what()), "Unable to delete the item washer with tag W");
    }
    // SolidWorks refuses the deletion.
    openVisible("refuse.SLDASM");
    try {
        sw_->removeOccourance("bolt", "B");
        ADD_FAILURE() << "a refused deletion must fail";
    } catch (const tessarix::CadError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to delete the item bolt with tag B");
    }
    // `topNames` now reads refuse.SLDASM, the document opened last; its bolt is still there after
    // the refused deletion.
    EXPECT_EQ(topNames(), (std::vector<std::string>{"bolt-1"}));
}

TEST_F(FeatureTreeTest, ReplaceByReferenceReplacesAndMarksEachTopLevelMatch) {
    const std::string bracket2 = path("parts/bracket2.SLDPRT");
    const int before = model_->monitor()->calls("ReplaceComponents2");
    EXPECT_TRUE(sw_->getReplaceCompByRef(Value(" Bracket "), bracket2));
    // Unlike the removal, which deletes all its matches in one call, this makes one call for each
    // of the two brackets.
    EXPECT_EQ(model_->monitor()->calls("ReplaceComponents2") - before, 2) << "each match replaced in turn";
    for (const char* name : {"bracket-1", "bracket-2"}) {
        EXPECT_EQ(component(name, "GetPathName"), bracket2) << name;
        EXPECT_EQ(component(name, "ComponentReference"), "API-Bracket") << name;
    }
    EXPECT_EQ(references().at("sub-1/bracket-9"), "Bracket") << "a deeper match is never replaced";
    // Found no more: the references are marked now.
    EXPECT_TRUE(sw_->getReplaceCompByRef(Value("Bracket"), path("parts/plate.SLDPRT")));
    EXPECT_EQ(model_->monitor()->calls("ReplaceComponents2") - before, 2);
    // The configuration asked for is kept when the new file has it.
    EXPECT_TRUE(sw_->getReplaceCompByRef(Value("P"), bracket2, "Long"));
    EXPECT_EQ(component("plate-1", "ReferencedConfiguration"), "Long");
    EXPECT_TRUE(getSaveFlag()) << "changed in SolidWorks, not saved";
}

TEST_F(FeatureTreeTest, ReplaceByReferenceLeavesAloneWhatItMustNotReplace) {
    struct Case {
        Value reference;
        std::string newFile;
        int selectedAfter;  // -1: the selection found at the start stays
    };
    // Every case answers true and replaces nothing. An empty or false reference and one in the
    // wrong letter case end without touching the selection. In the last case the brackets do
    // match, but BRACKET.sldprt is the name of their present file apart from letter case, and the
    // different folder does not count.
    const std::vector<Case> cases = {
        {Value(""), "parts/bracket2.SLDPRT", -1},
        {Value(false), "parts/bracket2.SLDPRT", -1},
        {Value("bracket"), "parts/bracket2.SLDPRT", -1},  // letter case counts
        {Value("Bracket"), "other/BRACKET.sldprt", 1},    // the same file name: kept, left selected
    };
    for (const auto& c : cases) {
        // Set anew for each case, because the last one leaves another selection behind and the
        // others are judged by whether nut-1 is still selected.
        model_->setSelection(path("top.SLDASM"), Value::parse(R"(["nut-1"])"));
        EXPECT_TRUE(sw_->getReplaceCompByRef(c.reference, path(c.newFile))) << c.reference.dump();
        EXPECT_EQ(component("bracket-1", "GetPathName"), path("parts/bracket.SLDPRT")) << c.reference.dump();
        EXPECT_EQ(component("bracket-2", "ComponentReference"), "Bracket") << c.reference.dump();
        if (c.selectedAfter < 0) {
            EXPECT_EQ(firstSelectedName(), "nut-1") << c.reference.dump();
        } else {
            EXPECT_EQ(selectionCount(), c.selectedAfter);
            // Only the second bracket is selected at the end, so the matches are selected one at a
            // time and each takes the place of the one before.
            EXPECT_EQ(firstSelectedName(), "bracket-2");
        }
    }
    try {
        sw_->getReplaceCompByRef(Value("B"), path("parts/missing.SLDPRT"));
        ADD_FAILURE() << "a refused replacement must fail";
    } catch (const tessarix::CadError& e) {
        // The comparison is exact, so the two spaces before the arrow belong to the message.
        EXPECT_EQ(std::string(e.what()), "Unable to replace reference B  -> with " + path("parts/missing.SLDPRT"));
    }
    // The reference is marked only after the replacement succeeded. Marked earlier, it would read
    // "API-B" here, and a second attempt with "B" would no longer find the bolt.
    EXPECT_EQ(component("bolt-1", "ComponentReference"), "B") << "not marked when not replaced";
}

TEST_F(FeatureTreeTest, ReplaceInAFolderReplacesTheNamedMember) {
    const std::string bracket2 = path("parts/bracket2.SLDPRT");
    EXPECT_TRUE(sw_->getReplaceComp("nut-1", "Fasteners", bracket2));
    EXPECT_EQ(component("nut-1", "GetPathName"), bracket2);
    // Another member of the same folder keeps its file, so only the named member was replaced and
    // not the whole folder.
    EXPECT_EQ(component("screw-2", "GetPathName"), path("parts/screw.SLDPRT"));

    struct Case {
        std::string name, folder, file, error;
    };
    // The cases fail at different points: no such folder, a replacement refused for a missing
    // file, a member that cannot be selected, and a name that is not in the folder. Each has its
    // own message, so the caller can tell them apart.
    const std::vector<Case> failures = {
        {"nut-1", "Nope", bracket2, "Folder Nope not found in top.SLDASM: unable to replace component nut-1 with " + bracket2},
        {"nut-1", "Fasteners", path("parts/missing.SLDPRT"), "Unable to replace Fasteners nut-1 -> with " + path("parts/missing.SLDPRT")},
        {"Screw", "Fasteners", bracket2, "Unable to select item Screw"},
        {"bolt-1", "Fasteners", bracket2, "No child item found"},
    };
    for (const auto& f : failures) {
        // The replacement works on what is selected. With bolt-1 selected beforehand, a failure
        // that was passed over would replace the bolt, which the check after the loop would show.
        model_->setSelection(path("top.SLDASM"), Value::parse(R"(["bolt-1"])"));
        try {
            sw_->getReplaceComp(f.name, f.folder, f.file);
            ADD_FAILURE() << f.name << " in " << f.folder << " must fail";
        } catch (const tessarix::CadError& e) {
            EXPECT_EQ(std::string(e.what()), f.error);
        }
    }
    EXPECT_EQ(component("bolt-1", "GetPathName"), path("parts/bolt.SLDPRT")) << "what was selected before is never replaced";
    EXPECT_EQ(component("nut-1", "GetPathName"), bracket2);
}

std::vector<std::string> names(const std::vector<CadObject>& components) {
    std::vector<std::string> out;
    for (const auto& c : components) out.push_back(c->call("Name2").toString());
    return out;
}

TEST_F(FeatureTreeTest, TheComponentTreeWithoutProperties) {
    // The tree is walked depth first in its own order: sub-1 is followed directly by its two
    // components, before screw-1.
    EXPECT_EQ(names(sw_->_componentStructure()),
              (std::vector<std::string>{"bracket-1", "bracket-2", "bolt-1", "bolt-2", "bolt-3", "plate-1", "sub-1", "sub-1/bracket-9",
                                        "sub-1/bolt-9", "screw-1", "screw-2", "nut-1"}));
    EXPECT_EQ(names(sw_->TreeStructure().first), names(sw_->_componentStructure()));
    // A level id is the component's name, a hyphen and its configuration, so "bolt-1" in "Default"
    // gives "bolt-1-Default". Only the top level is listed: sub-1 appears, its components do not.
    EXPECT_EQ(sw_->FirstDocLevelId(""),
              (std::vector<std::string>{"bracket-1-Default", "bracket-2-Default", "bolt-1-Default", "bolt-2-Default", "bolt-3-Default",
                                        "plate-1-Default", "sub-1-Default", "screw-1-Default", "screw-2-Default", "nut-1-Default"}));
    // Each file once, the instance written last giving the value (the subassembly's bolt after
    // the top's bolts), the subassembly after its own components, no entry for the top.
    EXPECT_EQ(normalized(sw_->DataStructure()),
              Value::parse(R"({"<root>/parts/bracket.SLDPRT": false, "<root>/parts/bolt.SLDPRT": true,
                               "<root>/parts/plate.SLDPRT": false, "<root>/sub/sub.SLDASM": false,
                               "<root>/parts/screw.SLDPRT": false, "<root>/parts/nut.SLDPRT": false})"));
    // Given a component: its subtree, then its own entry; a part gives exactly its own.
    const auto first = sw_->FirstLevelId("");
    // Ten entries are needed before positions 1 and 6 are read; they are bracket-2 and sub-1.
    ASSERT_EQ(first.first.size(), 10u);
    // bracket-2 alone gives true, while the whole assembly above gives false for the same file,
    // because there bracket-9 of the subassembly is written later and overwrites the value.
    EXPECT_EQ(normalized(sw_->DataStructure(first.first[1])), Value::parse(R"({"<root>/parts/bracket.SLDPRT": true})"));
    EXPECT_EQ(normalized(sw_->DataStructure(first.first[6])),
              Value::parse(R"({"<root>/parts/bracket.SLDPRT": false, "<root>/parts/bolt.SLDPRT": true, "<root>/sub/sub.SLDASM": false})"));
    // A nested component's level id is its own name.
    EXPECT_EQ(sw_->_getPartNameByDef(sw_->_componentStructure()[7]), "bracket-9-Default");
    // Another open assembly by its path; a file that is not open is not opened.
    EXPECT_EQ(sw_->FirstDocLevelId(path("sub/sub.SLDASM")), (std::vector<std::string>{"bracket-9-Default", "bolt-9-Default"}));
    EXPECT_TRUE(sw_->FirstDocLevelId(path("refuse.SLDASM")).empty());
    // The empty answer alone would not show whether the file had been opened on the way, so its
    // absence from the open documents is checked as well.
    EXPECT_FALSE(openDocument("refuse.SLDASM"));
    EXPECT_EQ(sw_->call("FirstDocLevelId", {Value(path("sub/sub.SLDASM"))}).value(), Value::parse(R"(["bracket-9-Default", "bolt-9-Default"])"));
}

// With a part active there is no component tree, and each of these reads must answer empty instead
// of failing.
TEST_F(FeatureTreeTest, TheComponentTreeOfAnActivePartIsEmpty) {
    openVisible("parts/bolt.SLDPRT");
    EXPECT_TRUE(sw_->_componentStructure().empty());
    EXPECT_TRUE(sw_->DataStructure().empty());
    EXPECT_TRUE(sw_->TreeStructure().first.empty());
    EXPECT_TRUE(sw_->TreeStructure().second.empty());
    EXPECT_TRUE(sw_->FirstLevelId("").first.empty());
    EXPECT_TRUE(sw_->FirstLevelId("").second.empty());
}

TEST_F(FeatureTreeTest, ComponentListsByNameCarryTheirComponents) {
    // In process an answer by name carries the components themselves (the bridge's JSON road
    // refuses them); an answer without any is the plain JSON it always was.
    const auto names = [](const tessarix::Any& list) {
        std::vector<std::string> out;
        for (const auto& item : list.items()) out.push_back(item.object() ? item.object()->call("Name2").toString() : "<none>");
        return out;
    };
    const tessarix::Any tree = sw_->call("TreeStructure");
    ASSERT_TRUE(tree.isCompound());
    EXPECT_EQ(names(tree.items().at(0)), names(sw_->call("_componentStructure")));
    EXPECT_EQ(tree.items().at(1).value(), Value::object());
    const tessarix::Any level = sw_->call("FirstLevelId", {Value("")});
    ASSERT_TRUE(level.isCompound());
    // The two lists belong together by position, so they must have the same length.
    EXPECT_EQ(names(level.items().at(0)).size(), level.items().at(1).value().size()) << "a level id per component";
    EXPECT_FALSE(names(sw_->call("getChildElements", {sw_->getFolder("Fasteners"), Value(""), Value(true)})).empty());
    // The last argument is left out here, so the call by name must supply it itself. With no
    // component to carry, the answer can be read as plain JSON.
    EXPECT_EQ(sw_->call("getChildElements", {sw_->getFolder("Empty"), Value("")}).value(), Value::array());
    // refuse.SLDASM is not open, and both lists come back empty, as they do below for an active
    // part.
    EXPECT_EQ(sw_->call("FirstLevelId", {Value(path("refuse.SLDASM"))}).value(), Value::parse("[[], []]"));
    openVisible("parts/bolt.SLDPRT");
    EXPECT_EQ(sw_->call("TreeStructure").value(), Value::parse("[[], {}]"));
    EXPECT_EQ(sw_->call("_getLevelId").value(), Value::parse("[[], []]"));
    EXPECT_EQ(sw_->call("_getDocFirstLevel", {openDocument("parts/bolt.SLDPRT")}).value(), Value::parse("[[], []]"));
}

TEST_F(FeatureTreeTest, TheOperationsAreReachedByName) {
    sw_->call("mark_tag", {Value("x"), Value("Bracket")});
    EXPECT_EQ(references().at("bracket-1"), "API-Bracket");
    sw_->call("removeOccourance", {Value("plate"), Value("P")});
    // Counted instead of read with `at`, which would throw for the component that has just been
    // removed.
    EXPECT_EQ(references().count("plate-1"), 0u);
    // The call by name also takes two further arguments, both false here, which the direct calls
    // above leave out.
    EXPECT_EQ(sw_->call("getReplaceComp", {Value("nut-1"), Value("Fasteners"), Value(path("parts/bracket2.SLDPRT")), Value(false), Value(false)})
                  .value(),
              Value(true));
    EXPECT_EQ(component("nut-1", "GetPathName"), path("parts/bracket2.SLDPRT"));
}

}  // namespace
