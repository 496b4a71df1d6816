// What real Odoo 18 and 19 servers answered, request by request (the build's LARKSPAN_ODOO18_DIR,
// ../shared/odoo18 beside the project unless configured, and odoo19 beside it; or the folders
// LARKSPAN_ODOO18_RECORDINGS and LARKSPAN_ODOO19_RECORDINGS name), sent again to the test server in that version's mode and its
// answers compared with the recorded ones: by shape (keys, list lengths, kinds of values) and by
// the words the client reads (error names, messages, arguments, fault codes and strings, a
// traceback's last lines), not by ids the server gives out or timestamps.
//
// Replayed: every call of 01_login to 05_errors on its endpoint (JSON-RPC, /xmlrpc/<service>,
// /xmlrpc/2/<service>), the saves of 06_save in order (ids the server gives out followed from
// answer to request), the web upload of 08_web, Odoo 19's own cases of 09_odoo19 (its
// single calls, and its calls in order: pictures kept or dropped, the bill look-up under each
// current company), and every file of 10_load, the import: its calls in order, its two calls at
// once, and the calls its measurements describe (their answers, not their times). A recording
// made as a user the seed gave another uid is sent as that user; the ids the import's words hold
// are followed as ids. Pictures the recordings cut out ("<cut: N base64 characters>") are sent as
// base64 texts of that length and read back as the marker. Not replayed: 07_batch (sizes and
// times only, no bodies) and views/ (answers of another database, not requests). The server has
// no virtual group fields (in_group_*, sel_groups_*): res.users' fields_get is compared without
// them.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

#include "odoo_wire.h"
#include "rpc_test_server.h"
#include "tabulo/rpc/xml_rpc/marshal.h"

namespace tabulo::rpc::testing {
namespace {

namespace fs = std::filesystem;
using common::Value;

// A recorded server: its version, where its recordings are, and its administrator.
struct Recorded {
    int version;
    std::string db;
    std::string password;  // of the administrator, uid 2

    // The build's folder of the Odoo 18 recordings (LARKSPAN_ODOO18_DIR), and the Odoo 19 ones
    // beside it, unless the environment names another.
    fs::path folder() const {
        const std::string variable = "LARKSPAN_ODOO" + std::to_string(version) + "_RECORDINGS";
        if (const char* given = std::getenv(variable.c_str()); given && *given) return fs::path(given);
        const fs::path odoo18(LARKSPAN_ODOO18_DIR);
        return version == 18 ? odoo18 : odoo18.parent_path() / ("odoo" + std::to_string(version));
    }
    fs::path seed() const {
        return fs::path(LARKSPAN_FIXTURES_DIR) / "tabulo" / ("odoo" + std::to_string(version)) / "seed.json";
    }
};

const Recorded& recorded(int version) {
    static const Recorded odoo18{18, "larkspan18", "Lk18-admin"};
    static const Recorded odoo19{19, "larkspan19", "Lk19-review"};
    return version == 19 ? odoo19 : odoo18;
}

Value readJson(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return Value::parse(text.str());
}

// The recordings wrote the pictures they cut out as "<cut: 3,660 base64 characters>", raw also
// inside XML texts: escaped there, they read as that text.
std::string escapeCuts(std::string body) {
    for (auto at = body.find("<cut: "); at != std::string::npos; at = body.find("<cut: ", at)) {
        body.replace(at, 1, "&lt;");
        const auto end = body.find('>', at);
        body.replace(end, 1, "&gt;");
    }
    return body;
}

// The pictures of a request: each cut-out marker becomes a base64 text of the length it names
// (told apart by the marker's place), remembered so that the answers read it back as the marker.
class Pictures {
public:
    Value send(const Value& v) {
        if (v.is_array() || v.is_object()) {
            Value out = v;
            for (auto& item : out) item = send(item);
            return out;
        }
        static const std::regex cut(R"(<cut: ([0-9,]+) base64 characters>)");
        std::smatch found;
        if (!v.is_string()) return v;
        const std::string& text = v.get_ref<const std::string&>();
        if (!std::regex_match(text, found, cut)) return v;
        std::string digits = found[1];
        digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
        const std::size_t length = std::stoul(digits);
        // Letters only, the place written in base 26 at the end: a base64 text of that length.
        std::string made(length, 'A');
        std::size_t place = sent_.size() + 1;
        for (std::size_t at = length; place > 0 && at > 0; place /= 26) made[--at] = static_cast<char>('A' + place % 26);
        sent_.emplace(made, text);
        return made;
    }
    Value read(const Value& v) const {
        if (v.is_array() || v.is_object()) {
            Value out = v;
            for (auto& item : out) item = read(item);
            return out;
        }
        if (!v.is_string()) return v;
        const auto found = sent_.find(v.get<std::string>());
        return found == sent_.end() ? v : Value(found->second);
    }

private:
    std::map<std::string, std::string> sent_;  // the text sent -> its marker
};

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
    bool knows(const std::string& model, long long recorded) const { return ids_.count({model, recorded}) > 0; }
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

// The test server in one recorded server's mode: seeded with its users and records, and with the
// fields its models had.
struct ReplayServer {
    explicit ReplayServer(const Recorded& recorded) : folder(recorded.folder()) {
        Value seed = readJson(recorded.seed());
        for (const auto& entry : fs::directory_iterator(folder / "03_fields_get")) {
            const std::string name = entry.path().filename().string();
            const std::string all = ".all.jsonrpc.json";
            if (name.size() < all.size() || name.compare(name.size() - all.size(), all.size(), all) != 0) continue;
            const Value recorded = readJson(entry.path());
            Value defined = Value::object();
            for (const auto& [field, definition] : recorded["answer"]["result"].items())
                if (!virtualGroupField(field)) defined[field] = definition;
            seed["fields"][recorded["request"]["params"]["args"][3].get<std::string>()] = defined;
        }
        const std::string path = seedDir.filePath("seed.json").toStdString();
        std::ofstream(path) << seed.dump();
        fields = seed["fields"];
        for (const auto& user : seed["users"]) uidByPassword[user["password"]] = user["id"];
        server = std::make_unique<RpcTestServer>(path);
    }
    fs::path folder;
    QTemporaryDir seedDir;
    Value fields;
    // The seed's users by password: a recording made when the server had given a user another
    // uid is sent as that user's.
    std::map<std::string, long long> uidByPassword;
    std::unique_ptr<RpcTestServer> server;
};

class OdooReplay : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        const Recorded& server = recorded(GetParam());
        if (!fs::exists(server.folder() / "index.json"))
            GTEST_SKIP() << "the recorded Odoo " << server.version << " answers are not at " << server.folder().string()
                         << " (LARKSPAN_ODOO" << server.version << "_RECORDINGS names their folder): nothing to replay";
        auto& running = servers()[server.version];
        if (!running) running = std::make_unique<ReplayServer>(server);
        replay_ = running.get();
        server_ = replay_->server.get();
        folder_ = replay_->folder;
        server_->reset();
    }
    static void TearDownTestSuite() { servers().clear(); }

    static std::map<int, std::unique_ptr<ReplayServer>>& servers() {
        static std::map<int, std::unique_ptr<ReplayServer>> running;
        return running;
    }
    const Recorded& server() const { return recorded(GetParam()); }

    std::string relation(const std::string& model, const std::string& field) const {
        const Value& definition = replay_->fields.value(model, Value::object()).value(field, Value::object());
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
        const xml_rpc::XmlRpcAnswer answer = xml_rpc::decodeXmlRpcAnswer(escapeCuts(body));
        return XmlAnswer{answer.value, answer.fault, 200};
    }

    // An XML-RPC request's method and parameters (the server's own reading of requests is not
    // the client's to have: the parameters are read as the one value of a response).
    static std::pair<std::string, Value> xmlCall(std::string body) {
        body = escapeCuts(body);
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
    Value rewrite(const Ids& ids, const std::string& model, const std::string& method, Value args) const {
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
        if (method == "load" && args.size() > 1 && args[0].is_array() && args[1].is_array()) {
            // The cells of the columns that name records by id: ".id" the model's, "x/.id" the
            // field's relation.
            for (std::size_t c = 0; c < args[0].size(); ++c) {
                const std::string column = args[0][c].is_string() ? args[0][c].get<std::string>() : "";
                const std::string suffix = "/.id";
                std::string rel;
                if (column == ".id")
                    rel = model;
                else if (column.size() > suffix.size() && column.compare(column.size() - suffix.size(), suffix.size(), suffix) == 0)
                    rel = relation(model, column.substr(0, column.size() - suffix.size()));
                if (rel.empty()) continue;
                for (auto& row : args[1]) {
                    if (!row.is_array() || c >= row.size() || !wholeNumber(row[c])) continue;
                    row[c] = ids.map(rel, Value(std::stoll(row[c].get<std::string>()))).dump();
                }
            }
        }
        return args;
    }

    static bool wholeNumber(const Value& cell) {
        if (!cell.is_string() || cell.get_ref<const std::string&>().empty() || cell.get_ref<const std::string&>().size() > 15)
            return false;
        const std::string& text = cell.get_ref<const std::string&>();
        return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
    }

    // A bill's row names its product and that product's template: a template id not met before,
    // beside a product this replay saw made, is that product's template here. 987654 is the id
    // the recordings name as one that never existed.
    void learnBillTemplates(Ids& ids, const std::string& model, const std::string& method, const Value& args) const {
        if (model != "mrp.bom" || method != "load" || args.size() < 2 || !args[0].is_array() || !args[1].is_array()) return;
        std::size_t product = args[0].size(), templ = args[0].size();
        for (std::size_t c = 0; c < args[0].size(); ++c) {
            if (args[0][c] == "product_id/.id") product = c;
            if (args[0][c] == "product_tmpl_id/.id") templ = c;
        }
        if (product == args[0].size() || templ == args[0].size()) return;
        for (const auto& row : args[1]) {
            if (!row.is_array() || row.size() <= std::max(product, templ) || !wholeNumber(row[product]) ||
                !wholeNumber(row[templ]))
                continue;
            const long long recordedProduct = std::stoll(row[product].get<std::string>());
            const long long recordedTemplate = std::stoll(row[templ].get<std::string>());
            if (recordedTemplate == 987654 || !ids.knows("product.product", recordedProduct) ||
                ids.knows("product.template", recordedTemplate))
                continue;
            const Value here = ids.map("product.product", Value(recordedProduct));
            for (const auto& stored : server_->records("product.product"))
                if (stored["id"] == here) {
                    const Value& tmpl = stored["product_tmpl_id"];
                    ids.learn("product.template", recordedTemplate, tmpl.is_array() ? tmpl[0].get<long long>() : tmpl.get<long long>());
                }
        }
    }

    // The ids the server's words hold (the ir.model.data row of an external id, a record a row
    // named): each followed as an id of its model, then left out of the texts compared.
    static std::string textIds(Ids& ids, const std::string& model, const std::string& recorded, const std::string& answered,
                               const std::string& path, std::vector<std::string>& out, std::string* answeredOut) {
        static const std::vector<std::pair<std::regex, std::string>> named = {
            {std::regex(R"(found record of different model [\w.]+ \((\d+)\))"), "ir.model.data"},
            {std::regex(R"(Unknown database identifier '(\d+)')"), ""},
        };
        std::string rec = recorded, got = answered;
        for (const auto& [pattern, idModel] : named) {
            std::smatch r, g;
            if (!std::regex_search(rec, r, pattern) || !std::regex_search(got, g, pattern)) continue;
            ids.check(idModel.empty() ? model : idModel, Value(std::stoll(r[1])), Value(std::stoll(g[1])), path, out);
            rec.replace(r.position(1), r.length(1), "<id>");
            got.replace(g.position(1), g.length(1), "<id>");
        }
        *answeredOut = got;
        return rec;
    }

    // Compares a save's answer, following the ids by position: the ids a create or a search
    // answers, a read's ids and many-to-one pairs (their names compared), the rest as compare.
    void compareResult(Ids& ids, const std::string& model, const std::string& method, const Value& recorded,
                       const Value& answered, const std::string& path, std::vector<std::string>& out) const {
        if (method == "load" && recorded.is_object() && answered.is_object()) {
            // The ids in row order, followed; the messages with the ids their words hold.
            Value rec = recorded, got = answered;
            const Value recIds = recorded.value("ids", Value()), gotIds = answered.value("ids", Value());
            if (recIds.is_array() && gotIds.is_array() && recIds.size() == gotIds.size()) {
                for (std::size_t i = 0; i < recIds.size(); ++i) ids.check(model, recIds[i], gotIds[i], path + ".ids", out);
                rec.erase("ids");
                got.erase("ids");
            }
            if (rec.value("messages", Value()).is_array() && got.value("messages", Value()).is_array() &&
                rec["messages"].size() == got["messages"].size())
                for (std::size_t i = 0; i < rec["messages"].size(); ++i) {
                    Value& r = rec["messages"][i];
                    Value& g = got["messages"][i];
                    if (!r.value("message", Value()).is_string() || !g.value("message", Value()).is_string()) continue;
                    std::string answeredText;
                    r["message"] = textIds(ids, model, r["message"], g["message"], path + ".messages", out, &answeredText);
                    g["message"] = answeredText;
                }
            compare(rec, got, path, out);
            return;
        }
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
                    // An external id's or an attachment's record is of the model the row names.
                    const Value owner = recorded[i].value("model", recorded[i].value("res_model", Value()));
                    const std::string rel = field == "id"                            ? model
                                            : field == "res_id" && owner.is_string() ? owner.get<std::string>()
                                                                                     : relation(model, field);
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

    // A recorded call as it is sent here: its user's uid here, the ids the server gave out in
    // place of the recorded ones, the pictures as texts.
    struct Sent {
        std::string at, endpoint, service, method, model, modelMethod;
        bool xml = false;
        Value args;
    };
    Sent prepare(const std::string& file, const Value& call, bool xml, Ids& ids, Pictures& pictures) const {
        Sent sent;
        sent.at = file + " call " + call.value("n", Value(0)).dump();
        sent.endpoint = call["endpoint"];
        sent.xml = xml;
        if (xml) {
            std::tie(sent.method, sent.args) = xmlCall(call["request"].get<std::string>());
            sent.service = sent.endpoint.substr(sent.endpoint.rfind('/') + 1);
        } else {
            sent.service = call["request"]["params"]["service"];
            sent.method = call["request"]["params"]["method"];
            sent.args = call["request"]["params"]["args"];
        }
        Value& args = sent.args;
        if (sent.service == "object" && args.size() > 5) {
            if (const auto user = replay_->uidByPassword.find(args[2].is_string() ? args[2].get<std::string>() : "");
                user != replay_->uidByPassword.end()) {
                args[1] = user->second;
                if (args.size() > 6 && args[6].is_object() && args[6].contains("context") && args[6]["context"].is_object() &&
                    args[6]["context"].contains("uid"))
                    args[6]["context"]["uid"] = user->second;
            }
            sent.model = args[3];
            sent.modelMethod = args[4];
            learnBillTemplates(ids, sent.model, sent.modelMethod, args[5]);
            args[5] = rewrite(ids, sent.model, sent.modelMethod, args[5]);
        }
        args = pictures.send(args);
        return sent;
    }

    // What the server answered a call: the JSON-RPC answer object, or the XML-RPC answer.
    struct Got {
        Value json;
        XmlAnswer xml;
    };
    Got send(OdooWire& wire, const Value& call, const Sent& sent) const {
        Got got;
        if (sent.xml) {
            got.xml = wire.xml(sent.endpoint, sent.method, sent.args);
        } else {
            Value body = call["request"];
            body["params"]["args"] = sent.args;
            got.json = wire.json(body);
        }
        return got;
    }

    // Compares what the server answered a call with what the recorded server did.
    void check(const Value& call, const Sent& sent, Got got, Ids& ids, const Pictures& pictures,
               std::vector<std::string>& out) const {
        Value recorded, answered;
        if (sent.xml) {
            const XmlAnswer rec = decoded(call["answer"].get<std::string>());
            got.xml.value = pictures.read(got.xml.value);
            if (rec.fault || got.xml.fault) {
                compare(xmlShape(rec), xmlShape(got.xml), sent.at, out);
                return;
            }
            recorded = rec.value;
            answered = got.xml.value;
        } else {
            got.json = pictures.read(got.json);
            if (call["answer"].contains("error") || got.json.contains("error")) {
                compare(call["answer"], got.json, sent.at, out);
                return;
            }
            recorded = call["answer"]["result"];
            answered = got.json["result"];
        }
        // The recording's server listed its databases by a filter of its own.
        if (sent.service == "db") {
            if (!answered.is_array() || answered.empty()) out.push_back(sent.at + ": no databases " + answered.dump());
            return;
        }
        compareResult(ids, sent.model, sent.modelMethod, recorded, answered, sent.at, out);
    }

    // Replays calls in order ({"n", "endpoint", "request", "answer"} each, on one protocol);
    // answers what differed, call by call.
    std::vector<std::string> replayCalls(const std::string& file, const Value& calls, bool xml, Ids& ids,
                                         Pictures& pictures) const {
        OdooWire wire(*server_);
        std::vector<std::string> out;
        for (const auto& call : calls) {
            const Sent sent = prepare(file, call, xml, ids, pictures);
            check(call, sent, send(wire, call, sent), ids, pictures, out);
        }
        return out;
    }

    // Replays a file of several calls (06_save, 09_odoo19) in order.
    std::vector<std::string> replaySave(const std::string& file, Ids& ids) const {
        Pictures pictures;
        return replayFile(file, ids, pictures);
    }
    std::vector<std::string> replayFile(const std::string& file, Ids& ids, Pictures& pictures) const {
        const Value save = readJson(folder_ / file);
        if (save.contains("calls"))
            return replayCalls(file, save["calls"], save.value("protocol", "") == "xmlrpc", ids, pictures);
        // One call alone, replayed as one call of several.
        Value call = save;
        call["n"] = 1;
        return replayCalls(file, Value::array({call}), save.value("protocol", "") == "xmlrpc", ids, pictures);
    }

    // The company's settings document a save found stored before it, stored again by the
    // administrator; the recorded id is followed to the new one.
    void storeSettingsOf(const std::string& file, Ids& ids) const {
        const Value save = readJson(folder_ / file);
        for (const auto& call : save["calls"]) {
            const Value& params = call["request"]["params"];
            if (params["service"] != "object" || params["args"][3] != "ir.attachment" || params["args"][4] != "read")
                continue;
            const Value& document = call["answer"]["result"][0];
            OdooWire wire(*server_);
            const Value made = wire.execute(server().db, 2, server().password, "ir.attachment", "create",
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

    // The calls of 09_odoo19 that follow from others (the products of batch_create_5_images).
    static bool follows(const std::string& file) { return file.rfind("09_odoo19/image_", 0) == 0; }

    fs::path folder_;
    ReplayServer* replay_ = nullptr;
    RpcTestServer* server_ = nullptr;
};

TEST_P(OdooReplay, EveryRecordedCallIsAnsweredAsOdooAnsweredIt) {
    const Value index = readJson(folder_ / "index.json");
    OdooWire wire(*server_);
    std::vector<std::string> differences;
    int replayed = 0;
    for (const auto& entry : index["files"]) {
        const std::string file = entry["file"];
        const std::string part = file.substr(0, 2);
        const bool single = entry.contains("endpoint");
        if (part != "01" && part != "02" && part != "03" && part != "04" && part != "05" && !(part == "09" && single))
            continue;
        if (follows(file)) continue;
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

TEST_P(OdooReplay, SavesAnswerAsOdooAnswered) {
    // The first save of a 12-part assembly and the second right after it, on both transports.
    for (const std::string protocol : {"", ".xmlrpc"}) {
        SCOPED_TRACE(protocol.empty() ? "JSON-RPC" : "XML-RPC");
        server_->reset();
        Ids ids;
        const auto first = replaySave("06_save/save_12_first" + protocol + ".json", ids);
        EXPECT_TRUE(first.empty()) << joined(first);
        const auto second = replaySave("06_save/save_12_second" + protocol + ".json", ids);
        EXPECT_TRUE(second.empty()) << joined(second);
    }
}

TEST_P(OdooReplay, SavesOfUsersWithoutTheRightsAreRefusedAsOdooRefusedThem) {
    // The designer (an internal user only) on the products an earlier save left: refused at the
    // first read of a bill of materials.
    Ids earlier;
    ASSERT_TRUE(replaySave("06_save/save_12_first.json", earlier).empty());
    Ids ids;
    storeSettingsOf("06_save/save_12_designer_refused.json", ids);
    const auto designer = replaySave("06_save/save_12_designer_refused.json", ids);
    EXPECT_TRUE(designer.empty()) << joined(designer);

    // The stockman (Inventory / User and Product Creation) on an empty database: on Odoo 18 the
    // client wrote the products and the drawing, and every bill of materials was refused; on
    // Odoo 19 it stopped before any write, and when the job brought a mapping of its own, at the
    // mapping it may not store.
    const std::vector<std::string> stockman =
        GetParam() == 18 ? std::vector<std::string>{"save_12_stockman_half.json"}
                         : std::vector<std::string>{"save_12_stockman_refused.json", "save_12_stockman_mapping_not_saved.json"};
    for (const auto& file : stockman) {
        SCOPED_TRACE(file);
        server_->reset();
        Ids fresh;
        storeSettingsOf("06_save/" + file, fresh);
        const auto refused = replaySave("06_save/" + file, fresh);
        EXPECT_TRUE(refused.empty()) << joined(refused);
    }
}

TEST_P(OdooReplay, WebUploadWithTheSessionIdForTokenIsRefused) {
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

TEST_P(OdooReplay, PicturesOfSeveralProductsAreKeptAsOdooKeptThem) {
    if (GetParam() < 19) GTEST_SKIP() << "recorded on Odoo 19 only";
    // A create of five products with a picture each, then the questions about those five: which
    // have a picture (refused on the product's own field, answered through its template), and
    // their sizes. Then one write of a picture to several products, a write per product, and a
    // write to their templates.
    for (const std::string protocol : {".jsonrpc", ".xmlrpc"}) {
        SCOPED_TRACE(protocol);
        server_->reset();
        Ids ids;
        Pictures pictures;
        std::vector<std::string> out = replayFile("09_odoo19/batch_create_5_images" + protocol + ".json", ids, pictures);
        std::vector<std::string> asked = {"image_domain_search" + protocol, "image_domain_via_template" + protocol,
                                          "image_read_bin_size" + protocol};
        if (protocol == ".xmlrpc") asked.push_back("image_domain_search.xmlrpc2");
        for (const auto& file : asked) {
            const auto more = replayFile("09_odoo19/" + file + ".json", ids, pictures);
            out.insert(out.end(), more.begin(), more.end());
        }
        for (const std::string writes : {"write_one_image_to_several", "write_image_per_product", "write_image_templates"}) {
            const auto more = replayFile("09_odoo19/" + writes + protocol + ".json", ids, pictures);
            out.insert(out.end(), more.begin(), more.end());
        }
        EXPECT_TRUE(out.empty()) << joined(out);
    }
}

TEST_P(OdooReplay, BillsAreLookedUpUnderTheCompaniesOfTheContextAsOdooLookedThemUp) {
    if (GetParam() < 19) GTEST_SKIP() << "recorded on Odoo 19 only";
    for (const std::string protocol : {".jsonrpc", ".xmlrpc"}) {
        SCOPED_TRACE(protocol);
        // The administrator in one company: a look-up naming another is refused.
        server_->reset();
        Ids ids;
        const auto one = replaySave("09_odoo19/bom_company_context" + protocol + ".json", ids);
        EXPECT_TRUE(one.empty()) << joined(one);

        // Given the second company too: under it alone the bill of the first is not found.
        server_->reset();
        OdooWire wire(*server_);
        const Value given = wire.execute(server().db, 2, server().password, "res.users", "write",
                                         Value::array({Value::array({2}), Value{{"company_ids", Value::array({1, 2})}}}));
        ASSERT_EQ(given.value("result", Value()), true) << given.dump();
        Ids both;
        const auto two = replaySave("09_odoo19/bom_company_context_both_companies" + protocol + ".json", both);
        EXPECT_TRUE(two.empty()) << joined(two);
    }
}

TEST_P(OdooReplay, ImportsAnswerAsOdooAnswered) {
    // Every file of 10_load on every protocol recorded, each on a fresh server, but the two calls
    // sent at once and the measurements (below): new and found keys, cells refused, a column of no
    // field, a key of another model's record, a renamed record under its old key, a bill without
    // its template, lines with one bad product, imports refused for the user's rights, another
    // company's record named by id, the groups' external ids read by a user who is no administrator.
    const Value index = readJson(folder_ / "index.json");
    std::vector<std::string> differences;
    int replayed = 0;
    for (const auto& entry : index["files"]) {
        const std::string file = entry["file"];
        if (file.rfind("10_load/", 0) != 0 || entry["protocol"].is_null() ||
            file.find("load_same_id_two_connections") != std::string::npos)
            continue;
        server_->reset();
        Ids ids;
        Pictures pictures;
        for (const auto& line : replayFile(file, ids, pictures)) differences.push_back(line);
        ++replayed;
        // Odoo logs the refusal of the external ids to a user who is no administrator.
        if (file.find("_read_group_xmlids.") != std::string::npos) {
            const Value recorded = readJson(folder_ / file);
            const Value args = recorded["protocol"] == "jsonrpc" ? recorded["request"]["params"]["args"]
                                                                  : xmlCall(recorded["request"].get<std::string>()).second;
            const std::string uid = std::to_string(replay_->uidByPassword.at(args[2].get<std::string>()));
            const std::string logged = server_->control("server_log")["lines"].dump();
            if (logged.find("INFO " + server().db + " odoo.addons.base.models.ir_model: Access Denied by ACLs for operation: "
                            "read, uid: " + uid + ", model: ir.model.data") == std::string::npos)
                differences.push_back(file + ": the server logged no refusal by its access rights: " + logged.substr(0, 600));
        }
    }
    EXPECT_GT(replayed, 20);
    EXPECT_TRUE(differences.empty()) << joined(differences);
}

TEST_P(OdooReplay, TwoImportsOfOneNewKeyAtOnceAnswerAsOdooAnswered) {
    // One new key imported on two connections at the same moment: the call whose transaction
    // began first and ended last fails on its row, the other makes the record. The call the
    // recording saw fail is held just after it began, while the other is sent and answered.
    for (const std::string protocol : {"jsonrpc", "xmlrpc"}) {
        SCOPED_TRACE(protocol);
        server_->reset();
        const std::string file = "10_load/load_same_id_two_connections." + protocol + ".json";
        const Value recorded = readJson(folder_ / file);
        const bool xml = protocol == "xmlrpc";
        const Value& calls = recorded["calls"];
        ASSERT_EQ(calls.size(), 2u);
        const auto refused = [&](const Value& call) {
            const Value result = xml ? decoded(call["answer"].get<std::string>()).value : call["answer"]["result"];
            return result.value("ids", Value()) == false;
        };
        const std::size_t late = refused(calls[0]) ? 0 : 1;
        ASSERT_TRUE(refused(calls[late]));
        ASSERT_FALSE(refused(calls[1 - late]));
        Ids ids;
        Pictures pictures;
        const Sent lateSent = prepare(file, calls[late], xml, ids, pictures);
        const Sent otherSent = prepare(file, calls[1 - late], xml, ids, pictures);
        server_->addRule({{"match", {{"model_method", "load"}}}, {"action", "stall"}, {"seconds", 1.0}, {"times", 1}});
        Got lateGot;
        std::thread held([&] {
            OdooWire wire(*server_);
            lateGot = send(wire, calls[late], lateSent);
        });
        for (int i = 0; i < 500 && server_->modelCalls("load").empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Its transaction has begun once the server took the call: what the other commits now is
        // not its to see.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        OdooWire wire(*server_);
        const Got otherGot = send(wire, calls[1 - late], otherSent);
        held.join();
        std::vector<std::string> out;
        check(calls[1 - late], otherSent, otherGot, ids, pictures, out);
        check(calls[late], lateSent, lateGot, ids, pictures, out);
        EXPECT_TRUE(out.empty()) << joined(out);
        // One product holds the code, under one external id.
        const std::string code = lateSent.args[5][1][0][1];
        std::size_t withCode = 0, keys = 0;
        for (const auto& row : server_->records("product.product")) withCode += row.value("default_code", Value()) == code;
        for (const auto& row : server_->records("ir.model.data")) keys += row.value("model", Value()) == "product.product";
        EXPECT_EQ(withCode, recorded["seen"]["products_with_the_code_after"].size());
        EXPECT_EQ(keys, recorded["seen"]["external_id_rows_after"].size());
    }
}

TEST_P(OdooReplay, MeasuredImportsAndPictureWritesAnswerAsOdooAnswered) {
    // The measurements hold sizes and times, not bodies: their calls are made again as the files
    // describe them, and what the server answered and kept is compared (their times are the
    // server's costs, which a test or a benchmark turns on: sim/odoo/README.md).
    OdooWire wire(*server_);
    const auto ok = [](const Value& answer) {
        if (!answer.contains("result")) throw std::runtime_error(answer.dump().substr(0, 2000));
        return answer["result"];
    };
    const auto as = [&](const std::string& model, const std::string& method, const Value& args,
                        const Value& kwargs = Value::object()) {
        return ok(wire.execute(server().db, 2, server().password, model, method, args, kwargs));
    };
    const std::string picture(3660, 'Q');  // the client's 256-pixel PNG, as base64 text of its length
    const Value context{{"lang", "en_US"}, {"tz", false}, {"uid", 2}, {"allowed_company_ids", Value::array({1})}};

    // One picture written to 100, 500 and 1,000 templates in one call each, and to 1,000 in ten
    // calls of 100: every template keeps it.
    const Value pictures = readJson(folder_ / "10_load" / "write_template_images_sizes.json");
    int made = 0;
    for (const auto& run : pictures["runs"]) {
        SCOPED_TRACE(run["run"].get<std::string>());
        const int count = run["templates"];
        Value vals = Value::array();
        for (int i = 0; i < count; ++i) {
            const std::string n = std::to_string(++made);
            vals.push_back(Value{{"name", "S10 image part " + n}, {"default_code", "S10-IMG-" + n}});
        }
        const Value products = as("product.product", "create", Value::array({vals}), Value{{"context", context}});
        Value templates = Value::array();
        for (const auto& row : as("product.product", "read", Value::array({products, Value::array({"product_tmpl_id"})})))
            templates.push_back(row["product_tmpl_id"][0]);
        const Value pieces = run["calls"] == 1 ? Value::array({run["write"]}) : run["pieces"];
        const std::size_t size = templates.size() / pieces.size();
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            Value piece = Value::array();
            for (std::size_t i = k * size; i < (k + 1) * size; ++i) piece.push_back(templates[i]);
            const Value answer = wire.execute(server().db, 2, server().password, "product.template", "write",
                                              Value::array({piece, Value{{"image_1920", picture}}}), Value{{"context", context}});
            EXPECT_EQ(answer.value("result", Value()), Value::parse(pieces[k]["answer"].get<std::string>())["result"])
                << answer.dump().substr(0, 500);
        }
        Value sized = context;
        sized["bin_size"] = true;
        int withPicture = 0;
        for (const auto& row : as("product.template", "read", Value::array({templates, Value::array({"image_1920"})}),
                                  Value{{"context", sized}}))
            withPicture += row["image_1920"].is_string();
        EXPECT_EQ(withPicture, run["templates_with_picture_after"]);
    }

    // 1,033 new products with a barcode each, once with one that another product holds (the
    // batch fails, and the rows are tried one by one: the refusal is told under the first row and
    // under its own), then with none.
    const Value loads = readJson(folder_ / "10_load" / "load_1033_one_refused_sizes.json");
    as("product.product", "create",
       Value::array({Value::array({Value{{"name", "S10 shop item"}, {"default_code", "S10-SHOP-1"}, {"barcode", "4006381333931"}}})}),
       Value{{"context", context}});
    Value loadContext{{"fennix-Sorvane", true}, {"lang", "en_US"},       {"tz", "UTC"},          {"uid", 2},
                      {"allowed_company_ids", Value::array({1})},       {"fennixSorvane", true}, {"mode", "update"},
                      {"noupdate", true},       {"active_test", false}};
    for (const auto& run : loads["runs"]) {
        SCOPED_TRACE(run["run"].get<std::string>());
        const int rows = run["rows"];
        Value data = Value::array();
        for (int i = 1; i <= rows; ++i) {
            char code[16];
            std::snprintf(code, sizeof code, "%04d", i);
            const bool clash = run["refused_rows"] == 1 && i == 4;
            data.push_back(Value::array({std::string("__import__.larkspan_product__S10-BIG-") + code + "__0",
                                         std::string("S10-BIG-") + code, std::string("S10 big load part ") + code,
                                         i == 1 ? picture : std::string(),
                                         clash ? std::string("4006381333931") : std::to_string(200000000000LL + i)}));
        }
        const Value answer = as("product.product", "load",
                                Value::array({Value::array({"id", "default_code", "name", "image_1920", "barcode"}), data}),
                                Value{{"context", loadContext}});
        const Value& outline = run["answer_outline"];
        if (outline["ids"] == false)
            EXPECT_EQ(answer["ids"], false) << (answer["ids"].is_array() ? answer["ids"].size() : 0u) << " products made";
        else
            EXPECT_EQ(answer["ids"].is_array() ? answer["ids"].size() : 0u, static_cast<std::size_t>(rows));
        ASSERT_EQ(answer["messages"].size(), outline["messages"].get<std::size_t>()) << answer.dump().substr(0, 1000);
        Value records = Value::array(), texts = Value::array();
        for (const auto& message : answer["messages"]) {
            records.push_back(message["record"]);
            if (std::find(texts.begin(), texts.end(), message["message"]) == texts.end()) texts.push_back(message["message"]);
        }
        EXPECT_EQ(records, outline["message_records"]);
        EXPECT_EQ(texts, outline["message_texts"]);
        EXPECT_EQ(answer["nextrow"], outline["nextrow"]);
        std::size_t withCodes = 0;
        for (const auto& row : server_->records("product.product"))
            withCodes += row.value("default_code", Value("")).get<std::string>().rfind("S10-BIG-", 0) == 0;
        EXPECT_EQ(withCodes, run["products_with_the_codes_after"].get<std::size_t>());
    }
}

INSTANTIATE_TEST_SUITE_P(Recorded, OdooReplay, ::testing::Values(18, 19),
                         [](const ::testing::TestParamInfo<int>& info) { return "Odoo" + std::to_string(info.param); });

}  // namespace
}  // namespace tabulo::rpc::testing
