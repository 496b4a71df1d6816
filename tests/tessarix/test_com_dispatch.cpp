// Automation objects called by name: properties, methods, by-reference and array arguments,
// optional arguments, errors with their HRESULT, collections, call counts and faults.
#include <gtest/gtest.h>

#include "test_com_support.h"

#include "tessarix/com/simulated.h"

using namespace tessarix::com;
using namespace std::chrono_literals;

namespace {

using com_test::errorOf;

// A small object model: a part with a name, a mass read through a by-reference holder, a
// method that takes optional arguments, one that answers an array and one that fails.
std::shared_ptr<SimObject> makePart(const std::shared_ptr<SimMonitor>& monitor) {
    auto part = std::make_shared<SimObject>("Part", monitor);
    part->value("Name", "bracket");
    part->value("Revision", "A", /*writable=*/false);
    part->method(
        "GetMass",
        [](const Args& args) {
            args.setOut(0, 2.5);  // kilograms
            args.setOut(1, "kg");
            return Variant(true);
        },
        2, 2);
    part->method(
        "Describe",
        [](const Args& args) {
            const std::string sep = args.get(1, ", ").toString();
            return Variant(args[0].toString() + sep + args.get(2, "end").toString());
        },
        1, 3);
    part->method("Names", [](const Args&) { return Variant::array({"a", "b", "c"}, VT_BSTR); });
    part->method("Sum", [](const Args& args) {
        double total = 0;
        for (const auto& v : args[0].toVector()) total += v.toDouble();
        return Variant(total);
    }, 1, 1);
    part->method("Fail", [](const Args&) -> Variant {
        throw dispatchException("FakeCad", "File not found: C:\\parts\\x.fpt");
    });
    part->property(
        "Cell", [](const Args& args) { return Variant(args[0].toInt() * 10 + args[1].toInt()); });
    return part;
}

}  // namespace

TEST(ComDispatch, PropertiesAndMethodsByNameIgnoreLetterCase) {
    auto part = makePart(nullptr);
    EXPECT_EQ(part->get("Name").toString(), "bracket");
    EXPECT_EQ(part->get("NAME").toString(), "bracket");
    EXPECT_EQ(part->call("name").toString(), "bracket");  // late binding reads properties too
    part->put("name", "plate");
    EXPECT_EQ(part->get("Name").toString(), "plate");
    EXPECT_EQ(part->idOfName("name"), part->idOfName("Name"));
    EXPECT_EQ(part->get("Cell", {2, 3}).toInt(), 23);  // parameterised property
    EXPECT_EQ(part->call("Describe", {"x"}).toString(), "x, end");
}

TEST(ComDispatch, ErrorsCarryTheirHresult) {
    auto part = makePart(nullptr);
    struct Case {
        const char* what;
        std::function<void()> call;
        HResult hr;
    };
    const Case cases[] = {
        {"unknown name", [&] { part->call("Weight"); }, DISP_E_UNKNOWNNAME},
        {"read-only property", [&] { part->put("Revision", "B"); }, DISP_E_MEMBERNOTFOUND},
        {"method read as property", [&] { part->get("Names"); }, DISP_E_MEMBERNOTFOUND},
        {"too few arguments", [&] { part->call("Describe"); }, DISP_E_BADPARAMCOUNT},
        {"too many arguments", [&] { part->call("Describe", {1, 2, 3, 4}); }, DISP_E_BADPARAMCOUNT},
        {"required argument left out", [&] { part->call("Describe", {Variant::missing()}); },
         DISP_E_PARAMNOTOPTIONAL},
        {"out-argument passed by value", [&] { part->call("GetMass", {0.0, ""}); }, DISP_E_TYPEMISMATCH},
        {"object's own error", [&] { part->call("Fail"); }, DISP_E_EXCEPTION},
    };
    for (const auto& c : cases) EXPECT_EQ(errorOf(c.call).hresult(), c.hr) << c.what;
}

TEST(ComDispatch, ErrorTextsAreThoseOfTheAutomationClient) {
    auto part = makePart(nullptr);
    const ComError own = errorOf([&] { part->call("Fail"); });
    ASSERT_TRUE(own.excepInfo().has_value());
    EXPECT_EQ(own.excepInfo()->source, "FakeCad");
    EXPECT_EQ(own.description(), "File not found: C:\\parts\\x.fpt");
    EXPECT_STREQ(own.what(),
                 "(-2147352567, 'Exception occurred.', (0, 'FakeCad', 'File not found: C:\\\\parts\\\\x.fpt', "
                 "None, 0, -2147467259), None)");
    const ComError rejected(RPC_E_CALL_REJECTED);
    EXPECT_STREQ(rejected.what(), "(-2147418111, 'Call was rejected by callee.', None, None)");
    EXPECT_EQ(rejected.description(), "Call was rejected by callee.");
    EXPECT_TRUE(isCallRejected(rejected));
    EXPECT_TRUE(isBusy(ComError(RPC_E_SERVERCALL_RETRYLATER)));
    EXPECT_FALSE(isCallRejected(ComError(RPC_E_SERVERCALL_RETRYLATER)));
    const ComError byValue = errorOf([&] { part->call("GetMass", {Variant::byRef(VT_R8), ""}); });
    EXPECT_EQ(byValue.argError(), 1u);  // the second argument could not receive its value
    EXPECT_EQ(hresultName(DISP_E_UNKNOWNNAME), "DISP_E_UNKNOWNNAME");
    EXPECT_EQ(hresultName(hresultFromBits(0x80041234u)), "0x80041234");
}

TEST(ComDispatch, ByReferenceArgumentsReceiveWhatTheMethodWrites) {
    auto part = makePart(nullptr);
    const Variant mass = Variant::byRef(VT_R8, 0.0);
    const Variant unit = Variant::byRef(VT_BSTR, "");
    EXPECT_TRUE(part->call("GetMass", {mass, unit}).toBool());
    EXPECT_DOUBLE_EQ(mass.toDouble(), 2.5);
    EXPECT_EQ(unit.toString(), "kg");
    // A holder of a narrower type gets the value converted to it.
    const Variant whole = Variant::byRef(VT_I4, 0);
    part->call("GetMass", {whole, Variant::byRef(VT_VARIANT)});
    EXPECT_EQ(whole.deref().vt(), VT_I4);
    EXPECT_EQ(whole.toInt(), 2);  // 2.5 rounds half to even
    // A holder given where a plain value is read counts as the value it holds.
    EXPECT_EQ(part->call("Describe", {Variant::byRef(VT_BSTR, "in"), Variant::missing(), "!"}).toString(), "in, !");
}

TEST(ComDispatch, DescribedMethodsSupplyTheirOutArgumentsAndConvertTheRest) {
    auto monitor = std::make_shared<SimMonitor>();
    auto part = makePart(monitor);
    // GetMass as a type library declares it: a scale factor in, the mass and its unit out.
    part->method(
        "Weigh",
        [](const Args& args) {
            args.setOut(1, args[0].toDouble() * 2.5);
            args.setOut(2, "kg");
            return Variant(args[0].vt() == VT_R8);
        },
        3, 3);
    part->describe("Weigh",
                   {ParamDesc{VT_R8, true, false, false}, ParamDesc{VarType(VT_BYREF | VT_R8), false, true, false},
                    ParamDesc{VarType(VT_BYREF | VT_BSTR), false, true, false}},
                   VT_BOOL);
    const MethodDesc weigh = part->methodDescription("Weigh");
    EXPECT_EQ(weigh.id, part->idOfName("Weigh"));
    EXPECT_EQ(weigh.invokeKind, DISPATCH_METHOD);
    // The [out] arguments left out come back after the result; the text "2" goes in as a double.
    std::vector<Variant> answer = invokeDescribed(*part, weigh, {"2"});
    ASSERT_EQ(answer.size(), 3u);
    EXPECT_EQ(answer[0], Variant(true));
    EXPECT_EQ(answer[1], Variant(5.0));
    EXPECT_EQ(answer[2], Variant("kg"));
    // A holder given passes as it is and receives the value.
    const Variant unit = Variant::byRef(VT_BSTR, "");
    answer = invokeDescribed(*part, weigh, {1.0, Variant::missing(), unit});
    EXPECT_EQ(unit.toString(), "kg");
    EXPECT_EQ(answer[1], Variant(2.5));

    // A method described by its argument counts alone: [in] VARIANTs, those past the first optional.
    const MethodDesc describe = part->methodDescription("Describe");
    ASSERT_EQ(describe.params.size(), 3u);
    EXPECT_FALSE(describe.params[0].optional);
    EXPECT_TRUE(describe.params[2].optional);
    answer = invokeDescribed(*part, describe, {"x"});
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0].toString(), "x, end") << "the [in] arguments left out go as the missing marker";

    // Every reading of a description is a call of the program, and may be refused.
    EXPECT_EQ(monitor->calls("Part.GetTypeInfo"), 2);
    EXPECT_EQ(errorOf([&] { part->methodDescription("Name"); }).hresult(), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(errorOf([&] { part->methodDescription("Weight"); }).hresult(), DISP_E_UNKNOWNNAME);
    monitor->inject("Part.GetTypeInfo", refusal());
    EXPECT_EQ(errorOf([&] { part->methodDescription("Weigh"); }).hresult(), RPC_E_CALL_REJECTED);
}

TEST(ComDispatch, ArraysGoInAndComeBack) {
    auto part = makePart(nullptr);
    const Variant names = part->call("Names");
    EXPECT_EQ(names.vt(), VT_ARRAY | VT_BSTR);
    ASSERT_EQ(names.toVector().size(), 3u);
    EXPECT_EQ(names.toVector()[2].toString(), "c");
    EXPECT_DOUBLE_EQ(part->call("Sum", {Variant::array({1, 2.5, "3"})}).toDouble(), 6.5);
    EXPECT_EQ(errorOf([&] { part->call("Sum", {5}); }).hresult(), DISP_E_TYPEMISMATCH);
}

TEST(ComDispatch, CollectionsCountFromOneAndEnumerate) {
    auto monitor = std::make_shared<SimMonitor>();
    std::vector<Variant> parts;
    for (const char* name : {"bolt", "nut", "washer"}) {
        auto p = std::make_shared<SimObject>("Part", monitor);
        p->value("Name", name);
        parts.emplace_back(p);
    }
    const auto nameOf = [](const Variant& v) { return v.toDispatch()->get("Name").toString(); };
    // The three forms of a collection over one list answer alike; only the first builds the
    // whole list at each Count and Item.
    int listsBuilt = 0;
    const SimObject::Items source = [&] {
        ++listsBuilt;
        return parts;
    };
    SimObject::Positions positions;
    positions.size = [&] { return parts.size(); };
    positions.at = [&](std::size_t i) { return parts[i]; };
    positions.named = [&](const std::string& name) -> std::optional<Variant> {
        const auto lower = [](std::string text) {
            for (auto& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            return text;
        };
        for (const auto& p : parts) {
            if (lower(nameOf(p)) == lower(name)) return p;
        }
        return std::nullopt;
    };
    struct Form {
        const char* name;
        std::shared_ptr<SimObject> list;
        bool followsSource;
        bool buildsLists;
    };
    std::vector<Form> forms = {{"built at each call", std::make_shared<SimObject>("Parts", monitor), true, true},
                               {"by position", std::make_shared<SimObject>("Parts", monitor), true, false},
                               {"fixed", std::make_shared<SimObject>("Parts", monitor), false, false}};
    forms[0].list->collection(source, nameOf);
    forms[1].list->collection(source, positions);
    forms[2].list->collection(parts, nameOf);

    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        SimObject& list = *form.list;
        listsBuilt = 0;
        EXPECT_EQ(count(list), 3);
        EXPECT_EQ(item(list, 1).toDispatch()->get("Name").toString(), "bolt");
        EXPECT_EQ(item(list, 3).toDispatch()->get("Name").toString(), "washer");
        EXPECT_EQ(item(list, "NUT").toDispatch()->get("Name").toString(), "nut");
        EXPECT_EQ(errorOf([&] { item(list, 0); }).hresult(), DISP_E_BADINDEX);
        EXPECT_EQ(errorOf([&] { item(list, 4); }).hresult(), DISP_E_BADINDEX);
        EXPECT_EQ(errorOf([&] { item(list, "screw"); }).hresult(), DISP_E_BADINDEX);
        EXPECT_EQ(errorOf([&] { item(list, Variant::array({1}, VT_I4)); }).hresult(), DISP_E_TYPEMISMATCH);
        EXPECT_EQ(listsBuilt > 0, form.buildsLists);

        const auto byItem = items(list);
        const auto byEnum = enumerate(list);
        ASSERT_EQ(byItem.size(), 3u);
        ASSERT_EQ(byEnum.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_TRUE(sameObject(byItem[i].toDispatch(), byEnum[i].toDispatch()));
            EXPECT_TRUE(sameObject(byItem[i].toDispatch(), parts[i].toDispatch()));
        }
        EXPECT_FALSE(sameObject(byItem[0].toDispatch(), byItem[1].toDispatch()));
    }
    // Items are read when asked: the collection follows its source.
    parts.pop_back();
    for (const auto& form : forms) EXPECT_EQ(count(*form.list), form.followsSource ? 2 : 3) << form.name;
    EXPECT_EQ(monitor->calls("Parts._NewEnum"), 3);
    EXPECT_EQ(errorOf([] { SimObject("Part").newEnum(); }).hresult(), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(describe(forms[0].list), "<COMObject Parts>");
    EXPECT_EQ(describe(nullptr), "None");
}

// An object of many members finds each by its name in any letter case, under the id it was
// first defined with, also after more were added and one was defined again.
TEST(ComDispatch, ManyMembersAreEachFoundUnderTheirOwnId) {
    auto object = std::make_shared<SimObject>("Wide");
    const auto nameOf = [](int i) { return "Member" + std::to_string(i); };
    for (int i = 0; i < 100; ++i) object->property(nameOf(i), [i](const Args&) { return Variant(i); });
    object->property("member50", [](const Args&) { return Variant(-50); });  // defined again
    object->property("ReferencedDocumentDescriptor", [](const Args&) { return Variant(100); });
    object->property("\xC3\x9C" "ber", [](const Args&) { return Variant(101); });  // "Über": only ASCII letters fold
    struct Case {
        std::string name;
        DispId id;
        int answer;
    };
    const std::vector<Case> cases = {{"Member0", 1, 0},    {"MEMBER7", 8, 7},   {"member8", 9, 8},
                                     {"Member9", 10, 9},   {"member63", 64, 63}, {"Member99", 100, 99},
                                     {"MeMbEr50", 51, -50}, {"referenceddocumentdescriptor", 101, 100},
                                     {"REFERENCEDDOCUMENTDESCRIPTOR", 101, 100}, {"\xC3\x9C" "BER", 102, 101}};
    for (const auto& c : cases) {
        EXPECT_EQ(object->idOfName(c.name), c.id) << c.name;
        EXPECT_EQ(object->get(c.name).toInt(), c.answer) << c.name;
    }
    for (const char* unknown : {"Member100", "Member", "Member 1", "", "ReferencedDocumentDescripto", "\xC3\xBC" "ber"})
        EXPECT_EQ(errorOf([&] { object->idOfName(unknown); }).hresult(), DISP_E_UNKNOWNNAME) << unknown;
}

// A look-up answers the member its name's text names now, whatever text was asked from the
// same place before: a caller's buffer that held another name of the same length, another
// letter case, another object of other members, a member defined again.
TEST(ComDispatch, ANameAskedAgainFromTheSameTextFindsWhatItNamesNow) {
    auto first = std::make_shared<SimObject>("First");
    first->property("Alpha", [](const Args&) { return Variant(1); });
    first->property("Bravo", [](const Args&) { return Variant(2); });
    auto second = std::make_shared<SimObject>("Second");
    second->property("Bravo", [](const Args&) { return Variant(20); });
    second->property("Alpha", [](const Args&) { return Variant(10); });
    std::string asked = "Alpha";  // one buffer, its text changed between look-ups
    const char* const place = asked.data();
    EXPECT_EQ(first->idOfName(asked), 1);
    EXPECT_EQ(first->idOfName(asked), 1);
    asked = "Bravo";
    ASSERT_EQ(asked.data(), place);
    EXPECT_EQ(first->idOfName(asked), 2);
    EXPECT_EQ(second->idOfName(asked), 1);
    asked = "ALPHA";
    EXPECT_EQ(first->idOfName(asked), 1);
    EXPECT_EQ(second->idOfName(asked), 2);
    asked = "Alphz";
    EXPECT_EQ(errorOf([&] { first->idOfName(asked); }).hresult(), DISP_E_UNKNOWNNAME);
    asked = "Alpha";
    first->property("alpha", [](const Args&) { return Variant(-1); });  // defined again: the same id
    EXPECT_EQ(first->idOfName(asked), 1);
    EXPECT_EQ(first->get(asked).toInt(), -1);
    auto kind = std::make_shared<SimObject>("Kind");
    kind->property("Alpha", [](const Args&) { return Variant(7); });
    const auto one = std::make_shared<SimObject>(*kind, nullptr);
    EXPECT_EQ(one->get(asked).toInt(), 7);
    one->property("Charlie", [](const Args&) { return Variant(8); });  // its own table from now on
    EXPECT_EQ(one->get(asked).toInt(), 7);
    EXPECT_EQ(one->idOfName("Charlie"), 2);
    EXPECT_EQ(errorOf([&] { kind->idOfName("Charlie"); }).hresult(), DISP_E_UNKNOWNNAME);
}

// An enumerator walked part of the way hands over the rest in order, and is then used up.
TEST(ComDispatch, AnEnumeratorHandsOverWhatItHasNotWalked) {
    auto list = std::make_shared<SimObject>("Parts");
    list->enumerable([] { return std::vector<Variant>{Variant(1), Variant(2), Variant(3)}; });
    auto en = list->newEnum();
    Variant first;
    ASSERT_TRUE(en->next(first));
    std::vector<Variant> rest{Variant(10)};
    en->drain(rest);
    ASSERT_EQ(rest.size(), 3u);
    EXPECT_EQ(rest[1].toInt(), 2);
    EXPECT_EQ(rest[2].toInt(), 3);
    en->reset();
    Variant none;
    EXPECT_FALSE(en->next(none));
}

TEST(ComDispatch, MonitorCountsCallsByMember) {
    auto monitor = std::make_shared<SimMonitor>();
    auto part = makePart(monitor);
    auto other = std::make_shared<SimObject>("Drawing", monitor);
    other->value("Name", "sheet");
    part->get("Name");
    part->put("Name", "x");
    part->call("Describe", {"a"});
    other->get("Name");
    EXPECT_THROW(part->call("Describe"), ComError);  // a failed call still counts
    EXPECT_EQ(monitor->calls("Part.Name"), 2);
    EXPECT_EQ(monitor->calls("part.describe"), 2);
    EXPECT_EQ(monitor->calls("Name"), 3);
    EXPECT_EQ(monitor->calls("*"), 5);
    EXPECT_EQ(monitor->callLog(),
              (std::vector<std::string>{"Part.Name", "Part.Name", "Part.Describe", "Drawing.Name", "Part.Describe"}));
    monitor->resetCalls();
    EXPECT_EQ(monitor->calls("*"), 0);
    // A member counted before goes on being counted under its own name after a reset, and a
    // member redefined under another spelling is counted under that spelling.
    part->get("Name");
    part->value("NAME", "y");
    part->get("name");
    EXPECT_EQ(monitor->callLog(), (std::vector<std::string>{"Part.Name", "Part.NAME"}));
    EXPECT_EQ(monitor->calls("Part.Name"), 2);
}

// Objects made from a prototype share its members and read their own state; a member defined
// later on one of them is its own, and a call that redefines its member or drops the last hold
// on its object still runs to its end as it began.
TEST(ComDispatch, ObjectsOfAPrototypeShareItsMembersAndKeepTheirOwnState) {
    auto monitor = std::make_shared<SimMonitor>();
    struct Sheet {
        std::string name;
        std::vector<std::string> views;
        std::shared_ptr<SimObject> self;  // a hold the object gives up when asked
    };
    SimObject prototype("Sheet", monitor);
    prototype.property("Name", [](const Args& args) { return Variant(args.self().state<Sheet>().name); });
    prototype.method("Release", [](const Args& args) {
        auto& sheet = args.self().state<Sheet>();
        sheet.self.reset();                      // the last hold on the object called
        return Variant(sheet.name + " released");  // its state is still there
    });
    prototype.method("Redefine", [](const Args& args) {
        args.self().method("Redefine", [](const Args&) { return Variant("new"); });
        return Variant("old:" + args.self().state<Sheet>().name);
    });
    prototype.collectionOfSelf([](SimObject& self) {
        std::vector<Variant> out;
        for (const auto& v : self.state<Sheet>().views) out.emplace_back(v);
        return out;
    });

    auto a = std::make_shared<SimObject>(prototype, std::make_shared<Sheet>(Sheet{"A1", {"front", "top"}, nullptr}));
    auto b = std::make_shared<SimObject>(prototype, std::make_shared<Sheet>(Sheet{"B2", {"side"}, nullptr}));
    EXPECT_EQ(a->get("Name").toString(), "A1");
    EXPECT_EQ(b->get("Name").toString(), "B2");
    EXPECT_EQ(a->get("Count").toInt(), 2);
    EXPECT_EQ(b->call("Item", {1}).toString(), "side");
    EXPECT_EQ(items(*a).size(), 2u);
    EXPECT_EQ(a->typeName(), "Sheet");
    EXPECT_EQ(a->idOfName("Name"), b->idOfName("name"));

    a->value("Scale", 2);
    EXPECT_TRUE(a->hasMember("Scale"));
    EXPECT_FALSE(b->hasMember("Scale"));
    EXPECT_FALSE(prototype.hasMember("Scale"));

    EXPECT_EQ(b->call("Redefine").toString(), "old:B2");
    EXPECT_EQ(b->call("Redefine").toString(), "new");
    EXPECT_EQ(a->call("Redefine").toString(), "old:A1");

    std::weak_ptr<SimObject> gone = a;
    a->state<Sheet>().self = a;
    Dispatch* raw = a.get();
    a.reset();
    EXPECT_EQ(raw->call("Release").toString(), "A1 released");
    EXPECT_TRUE(gone.expired());

    // The same with the state kept inside the object: it lives until the call ends.
    auto c = SimObject::ofKind(prototype, Sheet{"C3", {"iso", "front", "top"}, nullptr});
    EXPECT_EQ(c->get("Name").toString(), "C3");
    EXPECT_EQ(c->get("Count").toInt(), 3);
    EXPECT_EQ(c->call("Item", {3}).toString(), "top");
    std::weak_ptr<SimObject> goneToo = c;
    c->state<Sheet>().self = c;
    raw = c.get();
    c.reset();
    EXPECT_EQ(raw->call("Release").toString(), "C3 released");
    EXPECT_TRUE(goneToo.expired());
    EXPECT_EQ(monitor->calls("Sheet.Name"), 3);
    EXPECT_EQ(monitor->calls("Sheet.Redefine"), 3);
}

TEST(ComDispatch, InjectedFaultsRefuseDelayOrFailCalls) {
    auto monitor = std::make_shared<SimMonitor>();
    std::vector<std::chrono::milliseconds> pauses;
    monitor->setSleeper([&](std::chrono::milliseconds d) { pauses.push_back(d); });
    auto part = makePart(monitor);

    // Refused twice, then through; a refused call does not reach the member.
    monitor->inject("Part.Name", refusal(2));
    EXPECT_EQ(errorOf([&] { part->put("Name", "set"); }).hresult(), RPC_E_CALL_REJECTED);
    EXPECT_EQ(errorOf([&] { part->get("Name"); }).hresult(), RPC_E_CALL_REJECTED);
    EXPECT_EQ(part->get("Name").toString(), "bracket");

    // Busy on the second call only, whatever the type.
    Fault later = busy(1);
    later.skip = 1;
    monitor->inject("describe", later);
    EXPECT_EQ(part->call("Describe", {"a"}).toString(), "a, end");
    EXPECT_EQ(errorOf([&] { part->call("Describe", {"a"}); }).hresult(), RPC_E_SERVERCALL_RETRYLATER);
    EXPECT_EQ(part->call("Describe", {"a"}).toString(), "a, end");

    // A pause on every call, asked of the sleeper rather than waited for here.
    monitor->inject("*", delay(250ms, -1));
    part->get("Name");
    part->call("Names");
    EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>{250ms, 250ms}));

    // A pause followed by a refusal; the object's own error with its description.
    monitor->clearFaults();
    pauses.clear();
    Fault slowRefusal = refusal(1);
    slowRefusal.delay = 100ms;
    monitor->inject("Part.Names", slowRefusal);
    EXPECT_EQ(errorOf([&] { part->call("Names"); }).hresult(), RPC_E_CALL_REJECTED);
    EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>{100ms}));
    Fault locked;
    locked.hresult = DISP_E_EXCEPTION;
    locked.description = "Document is locked";
    monitor->inject("Names", locked);
    const ComError own = errorOf([&] { part->call("Names"); });
    EXPECT_EQ(own.hresult(), DISP_E_EXCEPTION);
    EXPECT_EQ(own.description(), "Document is locked");
    EXPECT_EQ(own.excepInfo()->source, "Part");
    EXPECT_EQ(part->call("Names").toVector().size(), 3u);
    EXPECT_EQ(monitor->faultsApplied(), 7);
}
