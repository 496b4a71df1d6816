// Property writes: what lands in the files, the types SolidWorks keeps, refusals the caller
// sees, the selected component's own document, cut-list items, and reads that change nothing.
#include <gtest/gtest.h>

#include <functional>

#include "solidworks_test_support.h"
#include "tessarix/errors.h"

using namespace solidworks_testing;
using tessarix::com::Variant;

// Takes one write by path through its whole round: the list of open documents is noted first, the
// saved file is inspected after the write, and the list is compared again after the write and
// after the read by path.
TEST_F(SolidWorksTest, WritesToAClosedFileLandInItAndCloseIt) {
    const auto before = openPaths();
    // The first map goes to the configuration named last, the second to the file's own tab. So
    // Length and Coated are looked for under "Default" below, and the other four names under the
    // file's "Custom" set.
    EXPECT_TRUE(sw_->SetPropertyValuesToDocumentConfiguration(
        path("sheet/bracket.SLDPRT"), Value::parse(R"({"Length": 80, "Coated": true})"),
        Value::parse(R"({"Description": "Bracket", "Weight": 2.5, "Code": "0042", "Checked": "false"})"), "Default"));
    EXPECT_EQ(openPaths(), before) << "opened hidden for the write, closed again";
    const Value file = saved("sheet/bracket.SLDPRT");
    const Value& tab = file["propertySets"]["Custom"];
    EXPECT_EQ(tab["Description"], "Bracket");
    EXPECT_EQ(tab["Weight"], 2.5) << "a real number is kept as a double";
    EXPECT_EQ(tab["Code"], "0042") << "a number-like text stays a text";
    EXPECT_EQ(tab["Checked"], false) << "'false' is a Yes/No property";
    // The configurations are a list, so the right one is found by its name. With no match,
    // configuration stays null and the checks on it cannot pass.
    Value configuration;
    for (const auto& c : file["configurations"])
        if (c["name"] == "Default") configuration = c["propertySets"]["Custom"];
    EXPECT_EQ(configuration["Length"], 80);
    EXPECT_EQ(configuration["Coated"], true);
    // Read back by path: values come as SolidWorks' texts.
    const Value props = sw_->GetProperties2ByPath(path("sheet/bracket.SLDPRT"), "Default", false);
    // The same property has two forms: the write stored the boolean true in the file, and the read
    // by path gives the text "Yes". In the same way 2.5 comes back as "2.5".
    EXPECT_EQ(props["Coated"], "Yes");
    EXPECT_EQ(props["Weight"], "2.5");
    EXPECT_EQ(openPaths(), before);
    // Updating an existing property keeps its type.
    sw_->SetPropertyValuesToDocument(path("sheet/bracket.SLDPRT"), Value::parse(R"({"Weight": 3})"));
    EXPECT_EQ(saved("sheet/bracket.SLDPRT")["propertySets"]["Custom"]["Weight"], 3.0);
}

TEST_F(SolidWorksTest, RefusedWritesAreFailuresTheCallerSees) {
    // SolidWorks refuses every add and update of this document.
    try {
        // With an empty first map and an empty configuration name, only the file tab is written,
        // here with two properties.
        sw_->SetPropertyValuesToDocumentConfiguration(path("refuse/refusing.SLDPRT"), Value::object(),
                                                      Value::parse(R"({"PartNumber": "R-2", "Finish": "zinc"})"), "");
        // FAIL ends the test function here, so the cases further down do not run when the refused
        // write goes through.
        FAIL() << "a refused write must fail";
    } catch (const tessarix::CadError& e) {
        const std::string text = e.what();
        // The write does not stop at the first refusal. Both names are tried and reported in one
        // error, so the message must carry the count 2 as well as PartNumber and Finish.
        EXPECT_NE(text.find("refused to write 2 properties"), std::string::npos) << text;
        EXPECT_NE(text.find("PartNumber"), std::string::npos);
        EXPECT_NE(text.find("Finish"), std::string::npos);
    }
    // A value its type cannot hold (a number property updated with a word).
    sw_->SetPropertyValuesToDocumentConfiguration(path("sheet/bracket.SLDPRT"), Value::object(), Value::parse(R"({"Qty": 4})"), "");
    // This relies on the write just before it: 4 makes Qty a number property, and an update keeps
    // the existing type, so "four" has nowhere to go and the call must throw.
    EXPECT_THROW(sw_->SetPropertyValuesToDocumentConfiguration(path("sheet/bracket.SLDPRT"), Value::object(),
                                                               Value::parse(R"({"Qty": "four"})"), ""),
                 tessarix::CadError);
    // A file that cannot be saved (read-only on disk).
    EXPECT_THROW(sw_->SetPropertyValuesToDocument(path("readonly/locked.SLDPRT"), Value::parse(R"({"PartNumber": "L-2"})")),
                 tessarix::CadError);
    // The refused save must not reach the disk: the file still holds L-1, not the L-2 that was
    // asked for.
    EXPECT_EQ(saved("readonly/locked.SLDPRT")["propertySets"]["Custom"]["PartNumber"], "L-1");
    // Older SolidWorks: Add2 from 18 to 21; below 18 a new property is a failure too.
    for (const char* revision : {"21.0.0", "17.0.0"}) {
        // The revision is set before the launch and a new integration is attached to the result,
        // so sw_ takes no part in these writes.
        model_->setRevision(revision);
        kestro_cad_solidworks::SolidWorksIntegration fresh;
        fresh.setEditor(model_->launch(), false);
        const bool old = std::string(revision) == "17.0.0";
        if (old) {
            // Both names are new to the part, because adding is what differs between the
            // revisions: 17 must throw for New17, while 21 must save New21 with its value.
            EXPECT_THROW(fresh.SetPropertyValuesToDocument(path("parts/pin.SLDPRT"), Value::parse(R"({"New17": "x"})")), tessarix::CadError);
        } else {
            fresh.SetPropertyValuesToDocument(path("parts/pin.SLDPRT"), Value::parse(R"({"New21": "x"})"));
            EXPECT_EQ(saved("parts/pin.SLDPRT")["propertySets"]["Custom"]["New21"], "x");
        }
    }
    // A missing file.
    EXPECT_THROW(sw_->SetPropertyValuesToDocument(path("parts/none.SLDPRT"), Value::parse(R"({"A": 1})")), tessarix::CadError);
}

TEST_F(SolidWorksTest, AWriteSolidWorksCannotSaveClosesTheFileItOpenedAndDropsTheEdits) {
    struct Case {
        std::string label;
        std::string file;
        std::function<void()> write;
        // Runs before every attempt. It is empty for the read-only file, which makes the save fail
        // without help.
        std::function<void()> refuse;  // makes the save fail
    };
    // The two cases fail for different reasons, one in the file system and one through an injected
    // Save3 fault, yet must leave the same state behind. The lambdas only describe the calls;
    // nothing is written until the loop runs them.
    const std::vector<Case> cases = {
        {"a file read-only on disk", "readonly/locked.SLDPRT",
         [&] { sw_->SetPropertyValuesToDocument(path("readonly/locked.SLDPRT"), Value::parse(R"({"PartNumber": "L-2"})")); }, [] {}},
        {"a save SolidWorks refuses", "sheet/bracket.SLDPRT",
         [&] {
             sw_->SetPropertyValuesToDocumentConfiguration(path("sheet/bracket.SLDPRT"), Value::object(), Value::parse(R"({"PartNumber": "SM-2"})"), "");
         },
         [&] { model_->monitor()->inject("Save3", tessarix::com::refusal()); }},
    };
    const auto before = openPaths();
    for (const auto& c : cases) {
        // Read before the first attempt, so the comparison after both attempts shows whether
        // either of them changed the file.
        const Value onDisk = saved(c.file);
        // A second write to the same file opens it and closes it again: nothing was left open.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            SCOPED_TRACE(c.label + ", write " + std::to_string(attempt));
            // The counters start from zero for each attempt. Otherwise the second one would see
            // two calls of OpenDoc6 and CloseDoc instead of the one each that is expected.
            model_->monitor()->resetCalls();
            c.refuse();
            EXPECT_THROW(c.write(), std::exception) << "the refused save reaches the caller";
            // Exactly one open also proves that the attempt before left nothing behind: the second
            // write has to open the file anew.
            EXPECT_EQ(model_->monitor()->calls("OpenDoc6"), 1);
            EXPECT_EQ(model_->monitor()->calls("CloseDoc"), 1);
            EXPECT_EQ(openPaths(), before) << "no document the call opened is left open";
        }
        EXPECT_EQ(saved(c.file), onDisk) << "the file on disk is unchanged";
    }
}

// Follows a write through the selection: first to the document behind a selected component, then,
// with an empty selection, to the active assembly.
TEST_F(SolidWorksTest, SelectedComponentIsWrittenInItsOwnDocument) {
    model_->setSelection(path("top.SLDASM"), Value::array({"plate-2"}));
    sw_->SetSelectPropertyValues(Value::object(), Value::parse(R"({"Finish": "zinc"})"), false, "");
    const CadObject plate = openDocument("parts/plate.SLDPRT");
    EXPECT_EQ(plate->call("GetCustomInfoValue", {Variant(""), Variant("Finish")}).toString(), "zinc");
    // The raised save flag shows that the edit is held in the open part and still waits to be
    // saved.
    EXPECT_TRUE(plate->call("GetSaveFlag").toBool());
    const CadObject top = openDocument("top.SLDASM");
    // The assembly holding the component must stay untouched. An empty text is the answer for a
    // property it does not have.
    EXPECT_EQ(top->call("GetCustomInfoValue", {Variant(""), Variant("Finish")}).toString(), "");
    // Nothing selected: the active document, left unsaved.
    model_->setSelection(path("top.SLDASM"), Value::array());
    sw_->SetSelectPropertyValues(Value::parse(R"({"Length": 1500})"), Value::parse(R"({"Finish": "paint"})"), false, "Long");
    // The first map lands under "Long" and the second on the file tab, which is asked for with an
    // empty configuration name. The number 1500 reads back as a text.
    EXPECT_EQ(top->call("GetCustomInfoValue", {Variant("Long"), Variant("Length")}).toString(), "1500");
    EXPECT_EQ(top->call("GetCustomInfoValue", {Variant(""), Variant("Finish")}).toString(), "paint");
    EXPECT_TRUE(sw_->HasToBeSaved());
}

TEST_F(SolidWorksTest, ACutListValueIsWrittenWithTheTypeItsKindGives) {
    struct Case {
        const char* kind;
        Value value;
        int type;
        Value written;
    };
    namespace c = kestro_cad_solidworks::constant;
    // With no kind, the value decides: null and texts give a text property, whole numbers and
    // booleans a number, 2.5 a double. Under "bool" the number 1 becomes "Yes" and 2 becomes "No",
    // but the text "Yes" gives a text property. "date" keeps its type even for null, which is
    // written as "". "char" makes 7 a text property while the value itself stays the number 7.
    for (const Case& k : std::vector<Case>{{"", Value(), c::swCustomInfoText, ""},
                                          {"", "", c::swCustomInfoText, ""},
                                          {"", "abc", c::swCustomInfoText, "abc"},
                                          {"", 0, c::swCustomInfoNumber, 0},
                                          {"", true, c::swCustomInfoNumber, true},
                                          {"", 2.5, c::swCustomInfoDouble, 2.5},
                                          {"bool", 1, c::swCustomInfoYesOrNo, "Yes"},
                                          {"bool", 2, c::swCustomInfoYesOrNo, "No"},
                                          {"bool", "Yes", c::swCustomInfoText, "Yes"},
                                          {"date", Value(), c::swCustomInfoDate, ""},
                                          {"char", 7, c::swCustomInfoText, 7}}) {
        const auto [type, written] = sw_->getSWPropType(k.kind, k.value);
        EXPECT_EQ(type, k.type) << k.kind << " " << k.value.dump();
        EXPECT_EQ(written, k.written) << k.kind << " " << k.value.dump();
        // Checks the kind of the value apart from its content, since the property type and the
        // value's own type may differ, as with 7 under "char".
        EXPECT_EQ(written.type(), k.written.type()) << "never turned into a text: " << k.value.dump();
    }
    // An empty array is replaced by an empty text, while an object with content passes through
    // unchanged.
    EXPECT_EQ(kestro_cad_solidworks::SolidWorksIntegration::setDefaultStrVal(Value::array()), "");
    EXPECT_EQ(kestro_cad_solidworks::SolidWorksIntegration::setDefaultStrVal(Value::object({{"a", 1}})), Value::object({{"a", 1}}));
}

TEST_F(SolidWorksTest, CutListItemSelectedIsWrittenThroughItsOwnProperties) {
    openVisible("weld/frame.SLDPRT");
    model_->setSelection(path("weld/frame.SLDPRT"), Value::array({Value{{"cutList", "Cut-List-Item3"}}}));
    // For a cut-list item only the first map counts. The second, meant for the document, is given
    // to show that it is left out.
    sw_->SetSelectPropertyValues(Value::parse(R"({"Material": "S235", "LENGTH": "2.75", "Count": 2})"), Value::parse(R"({"Ignored": 1})"), true, "");
    // The checks below read the file on disk, so the item's edits have to be saved first.
    sw_->Save();
    const Value file = saved("weld/frame.SLDPRT");
    // The item is reached by position here: the third sub-feature of the first feature is the one
    // selected by name above.
    const Value& item = file["data"]["features"][0]["subFeatures"][2]["properties"];
    EXPECT_EQ(item["Material"], "S235");
    // Values keep their kind: "2.75" was given as a text and stays one, while Count is stored as
    // the number 2.
    EXPECT_EQ(item["LENGTH"], "2.75");
    EXPECT_EQ(item["Count"], 2);
    EXPECT_FALSE(file["propertySets"]["Custom"].contains("Ignored")) << "document values are not written for a cut-list item";
    // The item reads back with its new values in the cut-list rows.
    const Value node = sw_->readAssemlblyStructure("", false, "ALL", true, false, false);
    EXPECT_EQ(pairValue(node[1][1][0][0], "Material"), "S235");
}

// The order of the reads matters: the plain read must come first, because the cleaning one removes
// a value from the active configuration and raises the save flag for good.
TEST_F(SolidWorksTest, ReadingChangesTheDocumentOnlyWhenAskedToCleanItsProperties) {
    const CadObject top = openDocument("top.SLDASM");
    sw_->documentProperties = Value::array({"Description"});
    const Value plain = sw_->GetProperties(tessarix::Any(), false, false);
    // Both tabs hold a Description, and the active configuration's value wins over the file tab's
    // "Welded frame".
    EXPECT_EQ(plain["Description"], "Frame, default");
    EXPECT_FALSE(top->call("GetSaveFlag").toBool());
    // Cleaning first: the names kept on the file tab leave the active configuration's tab, so
    // the file tab's value is read; the file tab and the other configurations keep theirs.
    const Value map = sw_->GetProperties(tessarix::Any(), true, false);
    // With "Description" in the list, its value on the "Default" tab is emptied, so the read falls
    // through to the file tab. The checks below confirm that "Long" keeps its own value.
    EXPECT_EQ(map["Description"], "Welded frame");
    EXPECT_TRUE(top->call("GetSaveFlag").toBool());
    EXPECT_EQ(top->call("GetCustomInfoValue", {Variant("Default"), Variant("Description")}).toString(), "");
    EXPECT_EQ(top->call("GetCustomInfoValue", {Variant(""), Variant("Description")}).toString(), "Welded frame");
    EXPECT_EQ(top->call("GetCustomInfoValue", {Variant("Long"), Variant("Description")}).toString(), "Frame, long");
    // Without the company's list a model cannot be cleaned.
    sw_->documentProperties.reset();
    // A list that is not set at all is an error, raised before any cleaning can be done without
    // knowing which names to keep.
    EXPECT_THROW(sw_->GetProperties(tessarix::Any(), true, false), tessarix::AttributeError);
    // Records: texts keep their type words by the project's rule.
    const Value records = sw_->GetProperties(tessarix::Any(), false, true);
    // Each record holds the name, the value and a type word. "0042" stays a text with its zeros,
    // whereas "12.5" for Mass becomes a number below.
    EXPECT_EQ(records[0], Value::array({"PartNumber", "0042", "char"}));
    EXPECT_EQ(sw_->_getValueProp("PartNumber", "0042"), "0042");
    EXPECT_EQ(sw_->_getValueProp("Mass", "12.5"), 12.5);
    // Names outside ASCII read as they are.
    EXPECT_EQ(map["Código"], "ñ-7");
}

TEST_F(SolidWorksTest, AnEquationCountPastWhatSolidWorksHoldsEndsTheWalkWithAnError) {
    // The cast gives access to the simulated object itself, so that its GetCount can be replaced.
    // The walks must meet this same manager for the replaced count to reach them.
    const auto manager = std::dynamic_pointer_cast<tessarix::com::SimObject>(openDocument("top.SLDASM")->call("GetEquationMgr").toDispatch());
    ASSERT_TRUE(manager);
    struct Case {
        long long count;
        std::string error;
        int equationsAsked;  // of each walk, reading and writing
    };
    // Counts outside 0 to 100000 are refused before any equation is asked for; 1LL << 40 is
    // 1099511627776, too large for 32 bits. A count of 5 is within the limit, but the document has
    // three equations: the walk gets those, asks for a fourth, finds none and stops, which makes
    // four calls.
    const std::vector<Case> cases = {
        {1LL << 40, "SolidWorks answered 1099511627776 equations for the document; no more than 100000 are read", 0},
        {-1, "SolidWorks answered -1 equations for the document; no more than 100000 are read", 0},
        {5, "SolidWorks counted 5 equations but gives no equation 4", 4},
    };
    for (const auto& c : cases) {
        manager->method("GetCount", [count = c.count](const tessarix::com::Args&) { return Variant(count); }, 0, 0);
        // Reading and writing both go through the equations, so each must stop at the same point
        // with the same message.
        for (const auto& walk : std::vector<std::function<void()>>{[&] { sw_->readActiveDocumentParameters(); },
                                                                    [&] { sw_->setActiveDocumentParameters(Value::parse(R"({"Width": 1})")); }}) {
            model_->monitor()->resetCalls();
            try {
                walk();
                ADD_FAILURE() << "a count of " << c.count << " is an error";
            } catch (const tessarix::CadError& e) {
                // Only the start of the message is compared, so further text may follow it.
                EXPECT_EQ(std::string(e.what()).substr(0, c.error.size()), c.error);
            }
            EXPECT_EQ(model_->monitor()->calls("EquationMgr.Equation"), c.equationsAsked) << c.count;
        }
    }
}

TEST_F(SolidWorksTest, EquationValuesAreWrittenQuoted) {
    const Value rows = sw_->readActiveDocumentParameters();
    ASSERT_EQ(rows.size(), 3u);
    // A row carries the evaluated number, 25.0, beside the expression as a text, "25".
    EXPECT_EQ(rows[0], Value::parse(R"({"name": "Width", "value": 25.0, "expression": "25", "is_global": true})"));
    EXPECT_EQ(rows[1]["name"], "D1@Sketch1");
    EXPECT_EQ(rows[1]["expression"], "\"Width\" * 2");
    // Put between quotes, the Finish text would read "RAL 1 " + "Width", a reference to another
    // variable. That entry is refused, while Width and D1@Sketch1 from the same call are still
    // written.
    sw_->setActiveDocumentParameters(Value::parse(R"({"Width": 30, "Finish": "RAL 1 \" + \"Width", "D1@Sketch1": 2.0})"));
    EXPECT_EQ(sw_->readActiveDocumentParameters()[0]["expression"], "30");
    EXPECT_EQ(sw_->readActiveDocumentParameters()[1]["expression"], "2.0");
    EXPECT_EQ(sw_->readActiveDocumentParameters()[2]["expression"], "\"RAL 9005\"") << "a text that would change the equation is refused";
    sw_->setActiveDocumentParameters(Value::parse(R"({"Finish": "RAL 7016"})"));
    // A plain text is accepted and gets its surrounding quotes from the write; the caller passes
    // it without them.
    EXPECT_EQ(sw_->readActiveDocumentParameters()[2]["expression"], "\"RAL 7016\"");
}

TEST_F(SolidWorksTest, AFileOpenedForAReadOrAWriteIsClosedAgainAndAFailedCloseIsTold) {
    // A read by path: a failed close is a warning with the error, and the read's answer is given.
    model_->monitor()->inject("CloseDoc", tessarix::com::Fault{tessarix::com::E_FAIL});
    {
        LogLines log;
        const Value tuple = sw_->GetProperties2ByPath(path("sheet/bracket.SLDPRT"), false, true);
        EXPECT_EQ(tuple[5], path("sheet/bracket.SLDPRT"));
        const auto lines = log.lines();
        // -2147467259 is E_FAIL, 0x80004005, seen as a signed 32-bit number.
        EXPECT_NE(std::find(lines.begin(), lines.end(), "WARNING|Unable to close document com_error(-2147467259, 'Unspecified error', None, None)"),
                  lines.end())
            << testing::PrintToString(lines);
    }
    // The failed close can leave the file open, and the writes below must start with it closed.
    sw_->Close(path("sheet/bracket.SLDPRT"));
    // A write: the file is saved, and a close that fails afterwards reaches the caller.
    for (const bool configuration : {false, true}) {
        SCOPED_TRACE(configuration ? "a configuration's write" : "a file's write");
        const std::string file = "sheet/bracket.SLDPRT";
        // A precondition of each pass: the write has to open the file itself, so that it is also
        // the one to close it and meet the injected fault.
        ASSERT_FALSE(sw_->isOpened(path(file)));
        model_->monitor()->inject("CloseDoc", tessarix::com::Fault{tessarix::com::E_FAIL});
        const LogLines log;
        if (configuration) {
            EXPECT_THROW(sw_->SetPropertyValuesToDocumentConfiguration(path(file), Value::object(), Value::parse(R"({"Finish": "zinc"})"), ""),
                         tessarix::com::ComError);
        } else {
            EXPECT_THROW(sw_->SetPropertyValuesToDocument(path(file), Value::parse(R"({"Finish": "paint"})")), tessarix::com::ComError);
        }
        // The save comes before the close, so the value is on disk although the call threw:
        // "paint" after the first pass, "zinc" after the second.
        EXPECT_EQ(saved(file)["propertySets"]["Custom"]["Finish"], configuration ? "zinc" : "paint");
        EXPECT_FALSE(log.contains("Unable to close document")) << "no warning of its own: the caller is told";
        // Clears up after the failed close, so that the next pass finds the file closed again.
        sw_->Close(path(file));
    }
}
