// What a real Odoo 18 answered, request by request (../shared/odoo18 beside the project, or the
// folder LARKSPAN_ODOO18_RECORDINGS names), sent again to the test server and its answers
// compared with the recorded ones: by shape (keys, list lengths, kinds of values) and by the
// words the client reads (error names, messages, arguments, fault codes and strings, a
// traceback's last lines), not by ids the server gives out or timestamps.
//
// Replayed: every call of 01_login to 05_errors on its endpoint (JSON-RPC, /xmlrpc/<service>,
// /xmlrpc/2/<service>), the five saves of 06_save in order (ids the server gives out followed
// from answer to request), and the web upload of 08_web. Not replayed: 07_batch (sizes and
// times only, no bodies) and views/ (answers of another database, not requests). The server has
// no virtual group fields (in_group_*, sel_groups_*): res.users' fields_get is compared without
// them.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>

#include "odoo_wire.h"
#include "rpc_test_server.h"
#include "tabulo/rpc/xml_rpc/marshal.h"

namespace tabulo::rpc::testing {
namespace {

namespace fs = std::filesystem;
using common::Value;

std::optional<fs::path> recordings() {
    if (const char* given = std::getenv("LARKSPAN_ODOO18_RECORDINGS"); given && *given) return fs::path(given);
    return fs::path(LARKSPAN_SOURCE_DIR) / ".." / "shared" / "odoo18";
}

Value readJson(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return Value::parse(text.str());
}

bool virtualGroupField(const std::string& name) {
    return name.rfind("in_group_", 0) == 0 || name.rfind("sel_groups_", 0) == 0;
}

// The lines after a traceback's last frame: the error's own (several for a message of several).
std::string lastLines(const std::string& traceback) {
    std::vector<std::string> lines;
    std::stringstream in(traceback);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    std::size_t after = 0;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind("  File ", 0) == 0) after = i + 1;
    while (after < lines.size() && lines[after].rfind("    ", 0) == 0) ++after;
    std::string out;
    for (std::size_t i = after; i < lines.size(); ++i) out += lines[i] + "\n";
    return out;
}

bool isTraceback(const Value& v) { return v.is_string() && v.get<std::string>().rfind("Traceback (most recent call last):", 0) == 0; }

bool timestamp(const Value& v) {
    static const std::regex stamp(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)");
    return v.is_string() && std::regex_match(v.get<std::string>(), stamp);
}

// The records the server gives out, by model: the recorded id and the server's own. A recorded
// id met first is learnt; met again, the server must answer the same id for it.
class Ids {
public:
    void check(const std::string& model, const Value& recorded, const Value& answered, const std::string& path,
               std::vector<std::string>& out) {
        if (!recorded.is_number_integer() || model.empty()) return;
        if (!answered.is_number_integer()) {
            out.push_back(path + ": the id " + recorded.dump() + " answered as " + answered.dump());
            return;
        }
        const auto key = std::make_pair(model, recorded.get<long long>());
        const auto [at, learnt] = ids_.emplace(key, answered.get<long long>());
        if (!learnt && at->second != answered.get<long long>())
            out.push_back(path + ": " + model + " " + recorded.dump() + " is " + std::to_string(at->second) +
                          " here, answered " + answered.dump());
    }
    void learn(const std::string& model, long long recorded, long long here) { ids_[{model, recorded}] = here; }
    Value map(const std::string& model, const Value& v) const {
        if (v.is_array()) {
            Value out = Value::array();
            for (const auto& item : v) out.push_back(map(model, item));
            return out;
        }
        if (!v.is_number_integer()) return v;
        auto found = ids_.find({model, v.get<long long>()});
        return found == ids_.end() ? v : Value(found->second);
    }

private:
    std::map<std::pair<std::string, long long>, long long> ids_;
};

class OdooReplay : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const auto folder = recordings();
        if (!folder || !fs::exists(*folder / "index.json")) return;
        folder_ = *folder;
        // The recorded server's users and records, with the fields its models had.
        Value seed = readJson(fs::path(LARKSPAN_FIXTURES_DIR) / "tabulo" / "odoo18" / "seed.json");
        for (const auto& entry : fs::directory_iterator(folder_ / "03_fields_get")) {
            const std::string name = entry.path().filename().string();
            const std::string all = ".all.jsonrpc.json";
            if (name.size() < all.size() || name.compare(name.size() - all.size(), all.size(), all) != 0) continue;
            const Value recorded = readJson(entry.path());
            Value fields = Value::object();
            for (const auto& [field, definition] : recorded["answer"]["result"].items())
                if (!virtualGroupField(field)) fields[field] = definition;
            seed["fields"][recorded["request"]["params"]["args"][3].get<std::string>()] = fields;
        }
        seedDir_ = new QTemporaryDir;
        const std::string path = seedDir_->filePath("seed.json").toStdString();
        std::ofstream(path) << seed.dump();
        fields_ = seed["fields"];
        server_ = new RpcTestServer(path);
    }
    static void TearDownTestSuite() {
        delete server_;
        delete seedDir_;
        server_ = nullptr;
        seedDir_ = nullptr;
    }
    void SetUp() override {
        if (!server_)
            GTEST_SKIP() << "the recorded Odoo 18 answers are not at " << recordings()->string()
                         << " (LARKSPAN_ODOO18_RECORDINGS names their folder): nothing to replay";
        server_->reset();
    }

    static std::string relation(const std::string& model, const std::string& field) {
        const Value& definition = fields_.value(model, Value::object()).value(field, Value::object());
        return definition.value("relation", "");
    }

    // Compares two answers: the same keys and lengths, the same values but timestamps, the
    // same last lines of tracebacks.
    static void compare(const Value& recorded, const Value& answered, const std::string& path,
                        std::vector<std::string>& out) {
        if (recorded.is_object() && answered.is_object()) {
            for (const auto& [key, value] : recorded.items()) {
                if (!answered.contains(key)) {
                    if (!virtualGroupField(key)) out.push_back(path + ": no " + key);
                    continue;
                }
                if (isTraceback(value)) {
                    if (!isTraceback(answered[key]) ||
                        lastLines(value.get<std::string>()) != lastLines(answered[key].get<std::string>()))
                        out.push_back(path + "." + key + ": the traceback ends " + Value(lastLines(answered[key].get<std::string>())).dump() +
                                      ", not " + Value(lastLines(value.get<std::string>())).dump());
                    continue;
                }
                compare(value, answered[key], path + "." + key, out);
            }
            for (const auto& [key, value] : answered.items())
                if (!recorded.contains(key)) out.push_back(path + ": " + key + " more");
            return;
        }
        if (recorded.is_array() && answered.is_array()) {
            if (recorded.size() != answered.size()) {
                out.push_back(path + ": " + std::to_string(answered.size()) + " items, not " +
                              std::to_string(recorded.size()) + ": " + answered.dump().substr(0, 200));
                return;
            }
            for (std::size_t i = 0; i < recorded.size(); ++i)
                compare(recorded[i], answered[i], path + "[" + std::to_string(i) + "]", out);
            return;
        }
        if (timestamp(recorded) && timestamp(answered)) return;
        if (recorded != answered || recorded.is_boolean() != answered.is_boolean() ||
            recorded.is_string() != answered.is_string())
            out.push_back(path + ": " + answered.dump().substr(0, 300) + ", not " + recorded.dump().substr(0, 300));
    }

    // An XML-RPC answer as the comparison takes it: the result, or the fault with its string
    // written as its traceback's last lines.
    static Value xmlShape(const XmlAnswer& answer) {
        if (!answer.fault) return Value{{"result", answer.value}};
        Value fault = answer.value;
        const Value string = fault.value("faultString", Value(""));
        if (isTraceback(string)) fault["faultString"] = "traceback ending " + lastLines(string.get<std::string>());
        return Value{{"fault", fault}};
    }
    static XmlAnswer decoded(const std::string& body) {
        const xml_rpc::XmlRpcAnswer answer = xml_rpc::decodeXmlRpcAnswer(body);
        return XmlAnswer{answer.value, answer.fault, 200};
    }

    // An XML-RPC request's method and parameters (the server's own reading of requests is not
    // the client's to have: the parameters are read as the one value of a response).
    static std::pair<std::string, Value> xmlCall(std::string body) {
        // The recording wrote the pictures it cut out unescaped.
        for (auto at = body.find("<cut: "); at != std::string::npos; at = body.find("<cut: ", at)) {
            body.replace(at, 1, "&lt;");
            const auto end = body.find('>', at);
            body.replace(end, 1, "&gt;");
        }
        const auto nameAt = body.find("<methodName>") + 12;
        const std::string method = body.substr(nameAt, body.find("</methodName>") - nameAt);
        std::string params = body.substr(body.find("<params>") + 8);
        params = params.substr(0, params.rfind("</params>"));
        for (const std::string tag : {"<param>", "</param>"})
            for (auto at = params.find(tag); at != std::string::npos; at = params.find(tag)) params.erase(at, tag.size());
        const std::string wrapped = "<?xml version=\"1.0\"?><methodResponse><params><param><value><array><data>" +
                                    params + "</data></array></value></param></params></methodResponse>";
        return {method, xml_rpc::loadsResponse(wrapped)};
    }

    // A recorded object call's arguments with the ids the server gave out in place of the
    // recorded ones: the records read, written or removed, the ids in domains and values.
    static Value rewrite(const Ids& ids, const std::string& model, const std::string& method, Value args) {
        auto values = [&](const Value& vals) {
            if (!vals.is_object()) return vals;
            Value out = vals;
            for (auto& [field, value] : out.items()) {
                const std::string rel = field == "res_id" ? vals.value("res_model", "") : relation(model, field);
                if (!rel.empty()) value = ids.map(rel, value);
            }
            return out;
        };
        auto domain = [&](const Value& leaves) {
            std::string resModel;
            for (const auto& leaf : leaves)
                if (leaf.is_array() && leaf.size() == 3 && leaf[0] == "res_model" && leaf[1] == "=") resModel = leaf[2];
            Value out = Value::array();
            for (const auto& leaf : leaves) {
                if (!leaf.is_array() || leaf.size() != 3 || !leaf[0].is_string()) {
                    out.push_back(leaf);
                    continue;
                }
                const std::string field = leaf[0];
                const std::string rel = field == "id" ? model : field == "res_id" ? resModel : relation(model, field);
                out.push_back(Value::array({leaf[0], leaf[1], rel.empty() ? leaf[2] : ids.map(rel, leaf[2])}));
            }
            return out;
        };
        if (!args.is_array() || args.empty()) return args;
        if (method == "read" || method == "write" || method == "unlink") args[0] = ids.map(model, args[0]);
        if (method == "write" && args.size() > 1) args[1] = values(args[1]);
        if (method == "create") {
            if (args[0].is_array())
                for (auto& vals : args[0]) vals = values(vals);
            else
                args[0] = values(args[0]);
        }
        if (method == "search" || method == "search_read" || method == "search_count") args[0] = domain(args[0]);
        return args;
    }

    // Compares a save's answer, following the ids by position: the ids a create or a search
    // answers, a read's ids and many-to-one pairs (their names compared), the rest as compare.
    static void compareResult(Ids& ids, const std::string& model, const std::string& method, const Value& recorded,
                              const Value& answered, const std::string& path, std::vector<std::string>& out) {
        if (method == "create" || method == "search") {
            const Value rec = recorded.is_array() ? recorded : Value::array({recorded});
            const Value got = answered.is_array() ? answered : Value::array({answered});
            if (rec.size() != got.size()) {
                out.push_back(path + ": " + answered.dump().substr(0, 200) + ", not " + recorded.dump().substr(0, 200));
                return;
            }
            for (std::size_t i = 0; i < rec.size(); ++i) ids.check(model, rec[i], got[i], path, out);
            return;
        }
        if ((method == "read" || method == "search_read") && recorded.is_array() && answered.is_array()) {
            if (recorded.size() != answered.size()) {
                out.push_back(path + ": " + std::to_string(answered.size()) + " records, not " +
                              std::to_string(recorded.size()));
                return;
            }
            for (std::size_t i = 0; i < recorded.size(); ++i) {
                const std::string at = path + "[" + std::to_string(i) + "]";
                for (const auto& [field, rv] : recorded[i].items()) {
                    if (!answered[i].contains(field)) {
                        out.push_back(at + ": no " + field);
                        continue;
                    }
                    const Value& gv = answered[i][field];
                    const std::string rel = field == "id" ? model : relation(model, field);
                    if (!rel.empty() && rv.is_array() && rv.size() == 2 && rv[1].is_string()) {
                        ids.check(rel, rv[0], gv.is_array() && !gv.empty() ? gv[0] : gv, at + "." + field, out);
                        if (!gv.is_array() || gv.size() != 2 || gv[1] != rv[1])
                            out.push_back(at + "." + field + ": " + gv.dump() + ", not " + rv.dump());
                    } else if (!rel.empty() && rv.is_number_integer()) {
                        ids.check(rel, rv, gv, at + "." + field, out);
                    } else if (!rel.empty() && rv.is_array()) {
                        if (!gv.is_array() || gv.size() != rv.size()) out.push_back(at + "." + field + ": " + gv.dump());
                        else
                            for (std::size_t k = 0; k < rv.size(); ++k) ids.check(rel, rv[k], gv[k], at + "." + field, out);
                    } else {
                        compare(rv, gv, at + "." + field, out);
                    }
                }
            }
            return;
        }
        compare(recorded, answered, path, out);
    }

    // Replays a save's calls in order; answers what differed, call by call.
    static std::vector<std::string> replaySave(const std::string& file, Ids& ids) {
        const Value save = readJson(folder_ / "06_save" / file);
        const bool xml = save.value("protocol", "") == "xmlrpc";
        OdooWire wire(*server_);
        std::vector<std::string> out;
        for (const auto& call : save["calls"]) {
            const std::string at = file + " call " + call["n"].dump();
            const std::string endpoint = call["endpoint"];
            std::string service, method;
            Value args;
            if (xml) {
                std::tie(method, args) = xmlCall(call["request"].get<std::string>());
                service = endpoint.substr(endpoint.rfind('/') + 1);
            } else {
                service = call["request"]["params"]["service"];
                method = call["request"]["params"]["method"];
                args = call["request"]["params"]["args"];
            }
            std::string model, modelMethod;
            if (service == "object" && args.size() > 5) {
                model = args[3];
                modelMethod = args[4];
                args[5] = rewrite(ids, model, modelMethod, args[5]);
            }
            Value recorded, answered;
            if (xml) {
                const XmlAnswer rec = decoded(call["answer"].get<std::string>());
                const XmlAnswer got = wire.xml(endpoint, method, args);
                if (rec.fault || got.fault) {
                    compare(xmlShape(rec), xmlShape(got), at, out);
                    continue;
                }
                recorded = rec.value;
                answered = got.value;
            } else {
                Value body = call["request"];
                body["params"]["args"] = args;
                const Value got = wire.json(body);
                if (call["answer"].contains("error") || got.contains("error")) {
                    compare(call["answer"], got, at, out);
                    continue;
                }
                recorded = call["answer"]["result"];
                answered = got["result"];
            }
            // The recording's server listed its databases by a filter of its own.
            if (service == "db") {
                if (!answered.is_array() || answered.empty()) out.push_back(at + ": no databases " + answered.dump());
                continue;
            }
            compareResult(ids, model, modelMethod, recorded, answered, at, out);
        }
        return out;
    }

    // The company's settings document a save found stored before it, stored again by the
    // administrator; the recorded id is followed to the new one.
    static void storeSettingsOf(const std::string& file, Ids& ids) {
        const Value save = readJson(folder_ / "06_save" / file);
        for (const auto& call : save["calls"]) {
            const Value& params = call["request"]["params"];
            if (params["service"] != "object" || params["args"][3] != "ir.attachment" || params["args"][4] != "read")
                continue;
            const Value& document = call["answer"]["result"][0];
            OdooWire wire(*server_);
            const Value made = wire.execute("larkspan18", 2, "Lk18-admin", "ir.attachment", "create",
                                            Value::array({Value{{"name", "larkspan_settings.json"},
                                                                {"type", "binary"},
                                                                {"mimetype", "application/json"},
                                                                {"res_model", "res.company"},
                                                                {"res_id", 1},
                                                                {"datas", document["datas"]}}}));
            ids.learn("ir.attachment", document["id"], made["result"]);
            return;
        }
    }

    static std::string joined(const std::vector<std::string>& lines) {
        std::string out;
        for (const auto& line : lines) out += "\n  " + line;
        return out;
    }

    inline static fs::path folder_;
    inline static QTemporaryDir* seedDir_ = nullptr;
    inline static RpcTestServer* server_ = nullptr;
    inline static Value fields_;
};

TEST_F(OdooReplay, EveryRecordedCallIsAnsweredAsOdooAnsweredIt) {
    const Value index = readJson(folder_ / "index.json");
    OdooWire wire(*server_);
    std::vector<std::string> differences;
    int replayed = 0;
    for (const auto& entry : index["files"]) {
        const std::string file = entry["file"];
        const std::string part = file.substr(0, 2);
        if (part != "01" && part != "02" && part != "03" && part != "04" && part != "05") continue;
        const Value recorded = readJson(folder_ / file);
        std::vector<std::string> out;
        if (recorded["protocol"] == "jsonrpc") {
            const HttpResponse response = wire.post(recorded["endpoint"], recorded["request"].dump(), "application/json");
            if (response.status != recorded["status"]) out.push_back("HTTP " + std::to_string(response.status));
            compare(recorded["answer"], Value::parse(response.body), "", out);
        } else {
            const XmlAnswer got = wire.xml(recorded["endpoint"], recorded["request"].get<std::string>());
            if (got.status != recorded["status"]) out.push_back("HTTP " + std::to_string(got.status));
            compare(xmlShape(decoded(recorded["answer"].get<std::string>())), xmlShape(got), "", out);
        }
        ++replayed;
        for (const auto& line : out) differences.push_back(file + line);
    }
    EXPECT_GT(replayed, 0);
    EXPECT_TRUE(differences.empty()) << joined(differences);
}

TEST_F(OdooReplay, SavesAnswerAsOdooAnswered) {
    // The first save of a 12-part assembly and the second right after it, on both transports.
    for (const std::string protocol : {"", ".xmlrpc"}) {
        SCOPED_TRACE(protocol.empty() ? "JSON-RPC" : "XML-RPC");
        server_->reset();
        Ids ids;
        const auto first = replaySave("save_12_first" + protocol + ".json", ids);
        EXPECT_TRUE(first.empty()) << joined(first);
        const auto second = replaySave("save_12_second" + protocol + ".json", ids);
        EXPECT_TRUE(second.empty()) << joined(second);
    }
}

TEST_F(OdooReplay, SavesOfUsersWithoutTheRightsAreRefusedAsOdooRefusedThem) {
    // The designer (an internal user only) on the products an earlier save left: refused at the
    // first read of a bill of materials.
    Ids earlier;
    ASSERT_TRUE(replaySave("save_12_first.json", earlier).empty());
    Ids ids;
    storeSettingsOf("save_12_designer_refused.json", ids);
    const auto designer = replaySave("save_12_designer_refused.json", ids);
    EXPECT_TRUE(designer.empty()) << joined(designer);

    // The stockman (Inventory / User and Product Creation) on an empty database: products and
    // drawing written, every bill of materials refused.
    server_->reset();
    Ids fresh;
    storeSettingsOf("save_12_stockman_half.json", fresh);
    const auto stockman = replaySave("save_12_stockman_half.json", fresh);
    EXPECT_TRUE(stockman.empty()) << joined(stockman);
}

TEST_F(OdooReplay, WebUploadWithTheSessionIdForTokenIsRefused) {
    const Value recorded = readJson(folder_ / "08_web" / "upload_attachment_csrf.json");
    const Value& login = recorded["calls"][0];
    const Value& upload = recorded["calls"][1];
    HttpSession session;
    HttpRequest request;
    request.url = server_->baseUrl() + login["endpoint"].get<std::string>();
    request.body = login["request"].dump();
    request.headers = {{"Content-Type", "application/json"}};
    const HttpResponse logged = session.post(request);
    ASSERT_EQ(logged.status, login["status"]);
    std::string sessionId;
    for (const auto& [name, value] : logged.headers)
        if (name == "Set-Cookie" || name == "set-cookie") sessionId = value.substr(11, value.find(';') - 11);
    ASSERT_FALSE(sessionId.empty());

    std::string body = upload["request"];
    for (auto at = body.find("<session id>"); at != std::string::npos; at = body.find("<session id>"))
        body.replace(at, 12, sessionId);
    HttpRequest post;
    post.url = server_->baseUrl() + upload["endpoint"].get<std::string>();
    post.body = body;
    post.headers = {{"Content-Type", upload["request_content_type"].get<std::string>()},
                    {"Cookie", "session_id=" + sessionId}};
    const HttpResponse refused = HttpSession().post(post);
    EXPECT_EQ(refused.status, upload["status"]);
    EXPECT_EQ(refused.body, upload["answer"]);
    EXPECT_EQ(server_->control("web_uploads")["uploads"], Value::array());
}

}  // namespace
}  // namespace tabulo::rpc::testing
