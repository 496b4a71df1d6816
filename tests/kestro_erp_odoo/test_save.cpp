// The save run through plm's transaction, for plm 18, 19 and 20: products, documents, files,
// packages, extra files, printouts and bills of materials; waits, failures and the preview.
#include "odoo_fixture.h"

#include <QByteArray>

#include <algorithm>

#include "common/logging.h"
#include "kestro_erp_odoo/save.h"
#include "kestrova/filesystem/checksums.h"
#include "kestrova/web/private_files.h"

using namespace odoo_testing;

namespace {

// Each test builds one save request with structure(), runs it through a backend from login() and
// then reads the server's own records back. documentId, transactionReports and uploadRoutes look
// at what reached the server, so a test does not have to rely on the SaveResult alone.
class OdooSave : public OdooVersions {
protected:
    // An assembly ASM-1 (asm.iam, with a printout, a preview, a package and an extra file) of
    // the part P-1 twice and a bolt that has no document of its own; a drawing asm.idw that no
    // product brings.
    Value structure() {
        // The package is a folder with one file at its top and one in a subfolder, so an archive
        // that flattened or skipped subfolders would show. Calling structure() again writes the
        // same contents to the same paths, which lets a test save the structure twice.
        const auto package = files_.path() / "asm_pkg";
        files_.write("asm_pkg/holes.csv", "x,y");
        files_.write("asm_pkg/sub/notes.txt", "notes");
        // Documents and products have separate keys, and product_document joins them: "asm@@" to
        // "asm" and "p1@@" to "p1". "bolt@@" and "drw" stand in no pair, which gives a product
        // without a document and a document without a product. The relations use product keys on
        // both sides. Many expectations below depend on the order asm, p1, drw.
        return Value{
            {"documents",
             {{"asm",
               {{"engineering_code", "ASM-1"}, {"engineering_revision", 0}, {"name", "asm.iam"}, {"document_type", "3d"},
                {"INTEGRATION_FILE_PATH", files_.write("asm.iam", "ASM-bytes").string()},
                {"PREVIEW_AS_FILE", files_.write("asm.png", "PNG").string()},
                {"PDF_AS_FILE", files_.write("asm__iam.pdf", "%PDF").string()},
                {"PKG_FILES", Value::array({package.string()})},
                {"EXTRA_FILES", Value::array({{{"file_path", files_.write("asm.step", "STEP").string()}, {"doc_name", "asm"}}})}}},
              {"p1",
               {{"engineering_code", "P-1"}, {"engineering_revision", 0}, {"name", "p1.ipt"},
                {"INTEGRATION_FILE_PATH", files_.write("p1.ipt", "P1-bytes").string()}}},
              {"drw",
               {{"engineering_code", "ASM-1-D"}, {"engineering_revision", 0}, {"name", "asm.idw"}, {"document_type", "2d"},
                {"INTEGRATION_FILE_PATH", files_.write("asm.idw", "DRW-bytes").string()}}}}},
            {"products",
             {{"asm@@", {{"engineering_code", "ASM-1"}, {"engineering_revision", 0}, {"name", "Frame"}}},
              {"p1@@", {{"engineering_code", "P-1"}, {"engineering_revision", 0}, {"name", "Pin"}}},
              {"bolt@@", {{"engineering_code", "BOLT"}, {"engineering_revision", 0}, {"name", "Bolt"}}}}},
            {"product_document", {{"asm@@", "asm"}, {"p1@@", "p1"}}},
            {"relations",
             {{"asm@@", Value::array({Value::array({"p1@@", {{"product_qty", 2}}}),
                                      Value::array({"bolt@@", {{"product_qty", 4}}})})}}},
            {"unique_id", "asm@@"},
        };
    }

    // Looks the id up by engineering code at the moment of the call, so it has to run after the
    // save that creates the document. It returns the first match, or 0 when no record has the
    // code.
    std::int64_t documentId(const std::string& code) {
        for (const auto& r : records("ir.attachment"))
            if (r.value("engineering_code", "") == code) return r["id"].get<std::int64_t>();
        return 0;
    }
    // Reads the newest transaction, so after two saves it tells of the second. Each report is a
    // pair of the document's code and revision, as in "ASM-1_0", and either false for success or
    // the text of what went wrong.
    Value transactionReports() { return records("plm.dbthread").back()["reports"]; }
    std::vector<std::string> uploadRoutes() {
        std::vector<std::string> out;
        const Value uploads = server().control("web_uploads")["uploads"];
        for (const auto& u : uploads) out.push_back(u["route"].get<std::string>());
        return out;
    }

    // The paths in structure() point into this directory, so it belongs to the fixture and stays
    // for the whole test, through every save that reads from it.
    TempDir files_;
};
// Every TEST_P below runs once for each of these numbers; a test reads its own with GetParam()
// where the versions differ.
INSTANTIATE_TEST_SUITE_P(Plm, OdooSave, ::testing::Values(18, 19, 20));

TEST_P(OdooSave, WritesProductsDocumentsFilesAndBillsInPlmsOrder) {
    auto backend = login();
    const core::SaveResult result = backend->save(structure());

    // Products come first under their product keys, and a document that no product brings follows
    // under its document key. The documents of asm@@ and p1@@ get no entry of their own, so three
    // products and three documents make four entries.
    EXPECT_EQ(result.saved.keys(), (std::vector<std::string>{"asm@@", "p1@@", "bolt@@", "drw"}));
    const std::int64_t asmDoc = documentId("ASM-1"), p1Doc = documentId("P-1"), drwDoc = documentId("ASM-1-D");
    EXPECT_EQ(result.saved.at("asm@@").document, backend->ref("document", asmDoc));
    EXPECT_EQ(result.saved.at("asm@@").action, "upload");
    EXPECT_EQ(result.saved.at("drw").document, backend->ref("document", drwDoc));
    EXPECT_FALSE(result.saved.at("drw").product.has_value());
    // A product without a document has no file to send, so its action is "jump", yet it still gets
    // a product reference, which the bill's line needs.
    EXPECT_EQ(result.saved.at("bolt@@").action, "jump");
    EXPECT_FALSE(result.saved.at("bolt@@").document.has_value());
    ASSERT_TRUE(result.saved.at("bolt@@").product.has_value());

    // New documents are checked out to their saver.
    EXPECT_EQ(backend->check_out_state(backend->ref("document", asmDoc)).status, "mine");
    // One transaction; every document reported done, the reports in one request before the bill.
    EXPECT_EQ(records("plm.dbthread").size(), 1u);
    EXPECT_EQ(transactionReports(), (Value::array({Value::array({"ASM-1_0", false}), Value::array({"P-1_0", false}),
                                                   Value::array({"ASM-1-D_0", false})})));
    const auto calls = modelCalls();
    // The count of one makes this first match the only report request. Both positions are taken as
    // offsets into the same list of calls; a bill that was never written would give the list's
    // length, and the check of the bill records further down covers that case.
    const auto report = std::find(calls.begin(), calls.end(), "plm.dbthread.notifieDoneToDbThread");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "plm.dbthread.notifieDoneToDbThread"), 1);
    EXPECT_LT(report - calls.begin(), std::find(calls.begin(), calls.end(), "mrp.bom.saveRelationNew") - calls.begin());
    // The files, the printout, the package and the extra file, through one web login.
    EXPECT_EQ(uploadRoutes(), (std::vector<std::string>{
                                  "/plm_document_upload/upload", "/plm_document_upload/upload_pdf",
                                  "/plm_document_upload/zip_archive", "/plm_document_upload/extra_file",
                                  "/plm_document_upload/upload", "/plm_document_upload/upload"}));
    // The package went up as one archive of its folder's contents.
    for (const auto& upload : server().control("web_uploads")["uploads"]) {
        if (upload["route"] != "/plm_document_upload/zip_archive") continue;
        // The server hands the uploaded bytes back as base64, so they are decoded before they are
        // written out as a zip file.
        const auto bytes = QByteArray::fromBase64(QByteArray::fromStdString(upload["files"]["file_stream"]["content_b64"]));
        const auto archive = files_.write("sent.zip", bytes.toStdString());
        // The archive is unpacked into its own folder "sent". Its entries start with "asm_pkg", so
        // unpacking straight into files_ would put them over the source folder, and the reads
        // below could then pass on the original files.
        kestrova::web::extractZipSafely(archive, files_.path() / "sent");
        EXPECT_EQ(readFile(files_.path() / "sent" / "asm_pkg" / "holes.csv"), "x,y");
        EXPECT_EQ(readFile(files_.path() / "sent" / "asm_pkg" / "sub" / "notes.txt"), "notes");
    }
    const auto routes = webRoutes();
    // Six uploads share one login, so the web session has to be kept from one file to the next
    // within a save.
    EXPECT_EQ(std::count(routes.begin(), routes.end(), "/plm_document_upload/login"), 1);
    // One bill of materials for the assembly: the part twice, the bolt four times.
    const Value boms = records("mrp.bom");
    ASSERT_EQ(boms.size(), 1u);
    EXPECT_EQ(boms[0]["product_id"], result.saved.at("asm@@").product->key());
    // The lines are cut down to product and quantity before the comparison, which leaves out ids
    // and other fields the server sets. The order still counts: P-1 with 2, then the bolt with 4,
    // as in relations.
    Value lines = Value::array();
    for (const auto& line : records("mrp.bom.line")) lines.push_back(Value::array({line["product_id"], line["product_qty"]}));
    EXPECT_EQ(lines, (Value::array({Value::array({result.saved.at("p1@@").product->key(), 2}),
                                    Value::array({result.saved.at("bolt@@").product->key(), 4})})));
    (void)p1Doc;

    // What went up comes down again into a work space.
    TempDir workspace;
    // The file in the work space takes the document's name, "asm.iam", and its contents must be
    // the bytes that were uploaded.
    const auto path = backend->download(backend->ref("document", asmDoc), workspace.path());
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(*path, workspace.path() / "asm.iam");
    EXPECT_EQ(readFile(*path), "ASM-bytes");
    EXPECT_TRUE(backend->download_problems().empty());
}

// Odoo keeps the digest of the file each document got, by which a check-in tells a file
// changed since; a document that got no file has none.
TEST_P(OdooSave, EachFileSavedHasOdoosDigestOfIt) {
    auto backend = login();
    backend->save(structure());
    // Answers come in the order of the references asked for, one for each. Document 31 is not one
    // that this save wrote; it has no file, and its place holds nullopt instead of being left out,
    // so the third answer still belongs to the drawing.
    const auto checksums = backend->file_checksums(
        {backend->ref("document", documentId("ASM-1")), backend->ref("document", 31),
         backend->ref("document", documentId("ASM-1-D"))});
    ASSERT_EQ(checksums.size(), 3u);
    EXPECT_EQ(checksums[0], kestrova::filesystem::compute_checksum("ASM-bytes"));
    EXPECT_EQ(checksums[1], std::nullopt);
    EXPECT_EQ(checksums[2], kestrova::filesystem::compute_checksum("DRW-bytes"));
    EXPECT_TRUE(backend->file_checksums({}).empty());
}

// Odoo keeps on each document the preview its file went up with and the printout its PDF route
// got (the search window shows the one and prints the other); a document sent neither has none.
TEST_P(OdooSave, EachDocumentKeepsThePreviewAndPrintoutItGot) {
    auto backend = login();
    backend->save(structure());
    const struct {
        const char* code;
        Value preview;
        // A null here stands for a field with nothing in it; only the assembly's document was
        // given PREVIEW_AS_FILE and PDF_AS_FILE.
        Value printout;
    } cases[] = {{"ASM-1", "PNG", "%PDF"}, {"P-1", nullptr, nullptr}, {"ASM-1-D", nullptr, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const std::int64_t id = documentId(c.code);
        Value row;
        for (const auto& document : records("ir.attachment"))
            if (document["id"] == id) row = document;
        ASSERT_TRUE(row.is_object()) << records("ir.attachment").dump();
        // Turns a stored binary field into its bytes: the preview "PNG" is kept as "UE5H" and
        // decodes to "PNG" again. A missing field, false or an empty string all become null, so
        // one comparison serves both filled and empty fields.
        const auto decoded = [&](const char* field) -> Value {
            const Value value = row.value(field, Value(false));
            if (!value.is_string() || value.get<std::string>().empty()) return nullptr;
            return QByteArray::fromBase64(QByteArray::fromStdString(value.get<std::string>())).toStdString();
        };
        EXPECT_EQ(decoded("preview"), c.preview);
        EXPECT_EQ(decoded("printout"), c.printout);
    }
}

TEST_P(OdooSave, WaitsUntilPlmLetsTheFileGo) {
    auto backend = login();
    // With no pause between rounds the test runs at full speed, and the rounds are still counted
    // and logged.
    backend->save_wait_seconds = 0;
    // plm first answers "wait" for P-1; asked whether the upload may go on, it says "wait" once
    // more and then "upload". The two scripted answers make the two rounds expected in the log.
    script(*backend, {{"save_actions", {{"P-1", "wait"}}}, {"can_upload", {{"P-1", Value::array({"wait", "upload"})}}}});
    auto log = std::make_shared<common::logging::MemoryHandler>();
    log->setFormatter(common::logging::Formatter("%(message)s"));
    const int level = common::logging::root().level();
    // The root logger is shared by the whole process. Its level is lowered so that debug lines
    // reach the handler, and both level and handler are put back after the save so that later
    // tests log as before.
    common::logging::root().setLevel(common::logging::DEBUG);
    common::logging::root().addHandler(log);
    const core::SaveResult result = backend->save(structure());
    common::logging::root().removeHandler(log);
    common::logging::root().setLevel(level);
    // The result keeps the action plm gave at first, even though the file did go up after the
    // wait.
    EXPECT_EQ(result.saved.at("p1@@").action, "wait");
    // Each round says its number and the whole seconds it waits, as the run's class holds them.
    std::vector<std::string> rounds;
    for (const auto& line : log->lines())
        if (line.find("the server says wait") != std::string::npos) rounds.push_back(line.substr(line.find(' ') + 1));
    EXPECT_EQ(rounds, (std::vector<std::string>{"0 the server says wait 0 s", "1 the server says wait 0 s"}));
    // What was done before the wait reached plm before the save asked to go on.
    const auto calls = modelCalls();
    const auto firstReport = std::find(calls.begin(), calls.end(), "plm.dbthread.notifieDoneToDbThread");
    // Matches on the end of the call, whichever model the method was called on. The length is
    // compared first because the subtraction is unsigned and would wrap round for a call shorter
    // than the method's name.
    const auto firstAsk = std::find_if(calls.begin(), calls.end(), [](const std::string& call) {
        const std::string method = ".clientCanIUpload";
        return call.size() > method.size() && call.compare(call.size() - method.size(), method.size(), method) == 0;
    });
    // Without this stop a missing question would sit at the end of the list, and the order check
    // after it would pass without having compared anything.
    ASSERT_NE(firstAsk, calls.end()) << testing::PrintToString(calls);
    EXPECT_LT(firstReport - calls.begin(), firstAsk - calls.begin());
    server().clearLog();
    const Value reports = transactionReports();
    // Reports follow the order of the documents, so index 1 is P-1. A wait that ends in an upload
    // is reported as false, like any other success.
    EXPECT_EQ(reports[1], (Value::array({"P-1_0", false})));
    const auto uploads = server().control("web_uploads")["uploads"];
    int p1Uploads = 0;
    for (const auto& u : uploads)
        for (const auto& f : u["fields"])
            if (f[0] == "doc_id" && f[1] == std::to_string(documentId("P-1"))) ++p1Uploads;
    EXPECT_EQ(p1Uploads, 1);
}

TEST_P(OdooSave, AFileThatNeverWentUpIsNoSuccess) {
    auto backend = login();
    // None of the ten answers is "upload", so the save runs out of tries for P-1.
    Value never = Value::array();
    for (int i = 0; i < 10; ++i) never.push_back("wait");
    script(*backend, {{"save_actions", {{"P-1", "wait"}}}, {"can_upload", {{"P-1", never}}}});
    const std::string text = errorOf([&] { backend->save(structure()); });
    // The id is looked up after the failed save: the document's record exists in plm although its
    // file never arrived.
    const std::string expected = "Wait in vain for uploading document " + std::to_string(documentId("P-1"));
    EXPECT_NE(text.find(expected), std::string::npos) << text;
    // plm learnt it, and the rest of the save went on.
    EXPECT_EQ(transactionReports()[1], (Value::array({"P-1_0", expected})));
    // A file that could not go up is collected as a failure and does not stop the save, so the
    // bill is still written. A refusal by plm, tested further down, does stop it.
    EXPECT_EQ(records("mrp.bom").size(), 1u);
}

TEST_P(OdooSave, MissingPrintoutsPackagesAndExtraFilesAreFailures) {
    auto backend = login();
    Value s = structure();
    // This path was never written, so the printout fails on the local side, while the two rules
    // make the server answer the extra file and the package with status 500. One document thus
    // meets three separate failures in one save.
    s["documents"]["asm"]["PDF_AS_FILE"] = (files_.path() / "gone.pdf").string();
    server().addRule({{"match", {{"path", "/plm_document_upload/extra_file"}}}, {"action", "http_status"}, {"status", 500}});
    server().addRule({{"match", {{"path", "/plm_document_upload/zip_archive"}}}, {"action", "http_status"}, {"status", 500}});
    auto log = std::make_shared<common::logging::MemoryHandler>();
    log->setFormatter(common::logging::Formatter("%(levelname)s %(message)s"));
    common::logging::root().addHandler(log);
    const std::string text = errorOf([&] { backend->save(s); });
    common::logging::root().removeHandler(log);
    // The package's failure is logged as an error with its trace.
    const std::string package = "ERROR Cannot upload the package of " + s["documents"]["asm"]["INTEGRATION_FILE_PATH"].get<std::string>() + ": ";
    const auto lines = log->lines();
    const auto logged = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(package, 0) == 0; });
    ASSERT_NE(logged, lines.end()) << ::testing::PrintToString(lines);
    EXPECT_NE(logged->find("\nTraceback (most recent call last):\n"), std::string::npos) << *logged;
    EXPECT_NE(logged->find("\nTransferError: Some errors"), std::string::npos) << *logged;
    EXPECT_NE(text.find("The save did not complete:"), std::string::npos) << text;
    EXPECT_NE(text.find("gone.pdf"), std::string::npos) << text;
    EXPECT_NE(text.find("Cannot upload extra file"), std::string::npos) << text;
    EXPECT_NE(text.find("due to error TransferError(\"Some errors"), std::string::npos) << "the error as %r prints it: " << text;
    // The document is reported to plm with what did not go up.
    const Value reports = transactionReports();
    // The second half of the pair is the failure text instead of false, so plm does not take the
    // document for complete even though its main file was sent.
    EXPECT_NE(reports[0][1].get<std::string>().find("gone.pdf"), std::string::npos);
}

TEST_P(OdooSave, AFailedSaveClosesItsTransactionForWhatItDidNotComeTo) {
    auto backend = login();
    Value s = structure();
    // The part's document is held by another user: plm refuses it.
    s["documents"]["p1"]["engineering_code"] = "HELD";
    s["products"]["p1@@"]["engineering_code"] = "HELD";
    const std::string text = errorOf([&] { backend->save(s); });
    EXPECT_NE(text.find("Checked out by Bob Builder"), std::string::npos) << text;
    const Value reports = transactionReports();
    ASSERT_EQ(reports.size(), 3u) << reports.dump();
    // What was done and what the save did not come to go to plm together.
    const auto calls = modelCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "plm.dbthread.notifieDoneToDbThread"), 1);
    // The three reports show the three outcomes in document order: the assembly was done before
    // the refusal, HELD was refused, and the drawing was never reached, so its text gives the stop
    // as the reason.
    EXPECT_EQ(reports[0], (Value::array({"ASM-1_0", false})));
    EXPECT_EQ(reports[1][0], "HELD_0");
    EXPECT_EQ(reports[2][0], "ASM-1-D_0");
    EXPECT_EQ(reports[2][1].get<std::string>().rfind("The save stopped before this document: ", 0), 0u);
    EXPECT_TRUE(records("mrp.bom").empty());
}

// The list of all three reports is refused as a whole because it holds P-1_0, so the other two can
// reach plm only through requests that leave it out. The save therefore has to send again after
// the refusal without reporting a document twice.
TEST_P(OdooSave, AReportPlmRefusesIsNamedAndTheOthersStillGo) {
    auto backend = login();
    // plm refuses any request that reports the part's document, the list holding it included.
    server().addRule({{"match", {{"model_method", "notifieDoneToDbThread"}, {"model_args__contains", "\"P-1_0\""}}},
                      {"action", "fault"},
                      {"kind", "user_error"},
                      {"message", "P-1 is not in this transaction"}});
    const std::string text = errorOf([&] { backend->save(structure()); });
    EXPECT_NE(text.find("plm refused the report of document P-1_0: "), std::string::npos) << text;
    EXPECT_NE(text.find("P-1 is not in this transaction"), std::string::npos) << text;
    // plm holds the reports of the documents around it, once each and in order, and nothing else;
    // the save stopped before the bill of materials.
    EXPECT_EQ(transactionReports(),
              (Value::array({Value::array({"ASM-1_0", false}), Value::array({"ASM-1-D_0", false})})));
    EXPECT_TRUE(records("mrp.bom").empty());
}

TEST_P(OdooSave, LeavesReferencesAndKeptBillsAlone) {
    auto backend = login();
    backend->save(structure());
    const Value firstBom = records("mrp.bom")[0];
    Value s = structure();
    s["keep_bom"] = Value::array({"asm@@"});
    // A reference gives an existing product and document for a key, and it wins over the P-1
    // entries that the structure still carries. The part is then neither saved nor uploaded, and
    // the result names 21 and 31 with the action "jump".
    s["references"] = {{"p1@@", Value::array({backend->ref("product", 21).to_value(), backend->ref("document", 31).to_value()})}};
    // The first save did write a bill, so its calls are dropped here; the loop below must see only
    // the second save.
    server().clearLog();
    const core::SaveResult result = backend->save(s);
    EXPECT_EQ(result.saved.at("p1@@").product, backend->ref("product", 21));
    EXPECT_EQ(result.saved.at("p1@@").document, backend->ref("document", 31));
    EXPECT_EQ(result.saved.at("p1@@").action, "jump");
    // Whole records are compared, so a changed field in the bill would fail the test just as a
    // second bill would.
    EXPECT_EQ(records("mrp.bom"), (Value::array({firstBom})));
    for (const auto& call : modelCalls()) EXPECT_NE(call, "mrp.bom.saveRelationNew");
    // The reference's document is not in the transaction.
    EXPECT_EQ(records("plm.dbthread").back()["documents"], (Value::array({"ASM-1_0", "ASM-1-D_0"})));
}

TEST_P(OdooSave, PreviewsTheBillsTheSaveWouldWrite) {
    auto backend = login();
    // Below 20 both the preview and the next product code are refused with an error, and the rest
    // of the test does not apply.
    if (GetParam() < 20) {
        EXPECT_EQ(errorOf([&] { backend->save_preview(structure()); }),
                  "Checking the structure before saving needs plm on Odoo 20 or later; this server is Odoo " +
                      std::to_string(GetParam()));
        EXPECT_THROW(backend->next_product_code(), core::ErpNotSupported);
        return;
    }
    core::SavePreview before = backend->save_preview(structure());
    // Only products with an entry in relations get a bill, so the part and the bolt have none.
    // Nothing has been saved yet, and the assembly's entry therefore has no existing bill.
    ASSERT_EQ(before.boms.keys(), (std::vector<std::string>{"asm@@"}));
    EXPECT_FALSE(before.boms.at("asm@@").bom.has_value());
    const core::SaveResult saved = backend->save(structure());
    Value s = structure();
    // Against the saved bill this raises P-1 from 2 to 3 and leaves the bolt out. The preview
    // should then give one row tied to P-1's existing line and one line to be removed.
    s["relations"]["asm@@"] = Value::array({Value::array({"p1@@", {{"product_qty", 3}}})});
    server().clearLog();
    const core::SavePreview after = backend->save_preview(s);
    const auto& bom = after.boms.at("asm@@");
    EXPECT_EQ(bom.product, saved.saved.at("asm@@").product);
    EXPECT_EQ(bom.document, saved.saved.at("asm@@").document);
    ASSERT_TRUE(bom.bom.has_value());
    EXPECT_EQ(bom.bom_type, "normal");
    ASSERT_EQ(bom.rows.size(), 1u);
    EXPECT_EQ(bom.rows[0].product, saved.saved.at("p1@@").product);
    EXPECT_TRUE(bom.rows[0].line.has_value());
    EXPECT_EQ(bom.lines_removed.size(), 1u);  // the bolt's line
    // Read-only: nothing but the question went to the server.
    EXPECT_EQ(modelCalls(), (std::vector<std::string>{"plm.client.get_bom_state"}));
    // The codes are asked for after the check of the calls, since they would add calls of their
    // own. Prefix "ASM" with four digits gives ASM0001, and asking again moves on to ASM0002, so
    // each call uses up a number.
    EXPECT_EQ(backend->next_product_code("ASM", 4), "ASM0001");
    EXPECT_EQ(backend->next_product_code("ASM", 4), "ASM0002");
}

// Needs no server or version, since the request is built from the structure alone. "a2" is the
// same product as "a" and has the same children, so the two relations become one question, under
// the key "a".
TEST(OdooSaveRequest, AsksOneBillPerProduct) {
    const Value s{{"products", {{"a", {{"engineering_code", "A"}}}, {"b", {{"engineering_code", "B"}, {"engineering_revision", 2}}}}},
                  {"same_product", {{"a2", "a"}}},
                  {"relations", {{"a", Value::array({Value::array({"b", nullptr})})}, {"a2", Value::array({Value::array({"b", nullptr})})}}}};
    const auto [keys, request] = kestro_erp_odoo::save::bom_state_request(s);
    EXPECT_EQ(keys, (Value::array({Value::array({"a", Value::array({"b"})})})));
    // What the structure leaves out is filled in: "A" has no revision and gets 0 while "B" keeps
    // its 2, a product without a document is sent as an empty code with revision 0, and null
    // attributes become an empty object. The entries of keys and request belong together by
    // position.
    EXPECT_EQ(request, (Value::array({{{"product", Value::array({"A", 0})},
                                       {"document", Value::array({"", 0})},
                                       {"children", Value::array({{{"product", Value::array({"B", 2})},
                                                                   {"document", Value::array({"", 0})},
                                                                   {"attributes", Value::object()}}})}}})));
}

}  // namespace
