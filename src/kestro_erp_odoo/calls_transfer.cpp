// The named calls that move files: the save transaction's uploads, the download into the work
// space with the ERP's file times, previews and printouts.
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "common/logging.h"
#include "kestro_erp_odoo/calls.h"
#include "kestro_erp_odoo/calls_detail.h"
#include "kestro_erp_odoo/transfer.h"
#include "kestro_erp_odoo/versions.h"
#include "kestrova/filesystem/checksums.h"
#include "kestrova/filesystem/file_times.h"
#include "kestrova/filesystem/folders.h"
#include "kestrova/filesystem/library_paths.h"
#include "kestrova/filesystem/paths.h"
#include "kestrova/filesystem/traced_error.h"
#include "kestrova/web/client_controller.h"
#include "kestrova/web/private_files.h"
#include "tabulo/rpc/connection.h"
#include "tabulo/utils_odoo_conn/message_popup.h"

namespace kestro_erp_odoo {

using common::Value;
namespace cd = calls_detail;
namespace fs = std::filesystem;

// ---- save transaction ----------------------------------------------------------------------

Value OdooCalls::getNewThreadTransaction(const Value& uniqueDictDocuments) {
    // The documents are wrapped in a list of one, so the server method receives them as its single
    // positional argument, not spread over several.
    return activedbConnection()->callCustomMethod(DB_THREAD, "getNewThreadTransaction", Value::array({uniqueDictDocuments}));
}

// The server method gets one argument, a list of the tuple, the host name and the work space path.
// The configuration is added as a fourth item when there is one, so an empty configuration sends
// three items rather than an empty fourth.
Value OdooCalls::saveSingleLevel(const Value& tuple_info_object, const std::string& configuration) {
    Value clientList = Value::array({tuple_info_object, host_name(), pws_path()});
    if (!configuration.empty()) clientList.push_back(configuration);
    return callDocumentMethod("saveSingleLevel", Value::array({clientList}));
}

// Just the exact answer "upload" means yes. Any other answer, null included, is a no, so a reply
// that is not understood leads to no upload. The id and the thread travel as one pair in a single
// argument.
bool OdooCalls::canIUpload(const Value& ir_attachment_id, const Value& dbThread) {
    return callDocumentMethod("clientCanIUpload", Value::array({Value::array({ir_attachment_id, dbThread})})) ==
           Value("upload");
}

// Returns the run's shared client if there is one, else makes a new one. The new client is
// remembered only while shareRunClient_ is set; otherwise each call builds its own, and it lives
// as long as the caller holds the pointer. Once runClient_ is filled it is returned whatever the
// flag says.
std::shared_ptr<kestrova::web::ClientController> OdooCalls::getNewClientController() {
    if (runClient_) return runClient_;
    auto client = transfer::new_client_controller(*activedbConnection(), pws_path());
    if (shareRunClient_) runClient_ = client;
    return client;
}

// The first and last parameters are unnamed and play no part here. The document and its preview go
// up first, then the printout. A missing printout file is no exception: it comes back as a text in
// the result, and an empty list means there is nothing to report.
std::vector<std::string> OdooCalls::upload_document(const Value&, const Value& ir_attachment_id, const std::string& preview_path,
                                const std::string& print_out_path, const std::string& file_path, const Value&) {
    auto client = getNewClientController();
    client->upload_document(file_path, ir_attachment_id, std::nullopt, preview_path);
    std::error_code ec;
    // The error_code form makes an unreadable path count as "no such file" instead of throwing
    // after the document has already been uploaded.
    if (!print_out_path.empty() && fs::is_regular_file(print_out_path, ec)) {
        client->upload_pdf(print_out_path, ir_attachment_id);
        return {};
    }
    LK_WARNING("File PDF not found for uploading");
    // No printout was asked for, so the caller gets no failure text, although the warning above
    // has been logged. Just a path that was given and not found is reported.
    if (print_out_path.empty()) return {};
    return {"The PDF " + print_out_path + " of document " + cd::text(ir_attachment_id) +
            " was not found: it was not uploaded"};
}

namespace {
// Zips the folder's contents, paths relative to it; throws with libzip's words.
void odooCallsZipFolder(const fs::path& folder, const fs::path& archive) {
    std::string error;
    // ZIP_TRUNCATE empties an archive that already exists at this path, so no older entries stay
    // in it.
    zip_t* zip = kestrova::filesystem::openZipArchive(archive, ZIP_CREATE | ZIP_TRUNCATE, error);
    if (!zip) throw std::runtime_error("Cannot make " + archive.string() + ": " + error);
    // Ends the function by throwing on each use. The error text is copied before zip_discard,
    // since the string belongs to the archive handle and is gone once that is freed. Discarding
    // drops the pending entries without writing them.
    auto fail = [&](const std::string& what) {
        std::string text = what + ": " + zip_strerror(zip);
        zip_discard(zip);
        throw std::runtime_error(text);
    };
    // In the order the file system lists them, each folder before what it holds.
    std::vector<fs::path> entries;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it)
        entries.push_back(it->path());
    for (const auto& path : entries) {
        // Names inside the archive are relative to the folder and use forward slashes on every
        // platform: for the folder gear, the file gear/parts/a.txt is stored as parts/a.txt. The
        // folder's own name does not appear.
        const std::string name = fs::relative(path, folder).generic_string();
        if (fs::is_directory(path)) {
            // Folders get entries of their own, so that an empty one is not lost from the archive.
            if (zip_dir_add(zip, name.c_str(), ZIP_FL_ENC_UTF_8) < 0) fail("Cannot add " + name);
            continue;
        }
        zip_source_t* source = kestrova::filesystem::zipFileSource(zip, path);
        if (!source) fail("Cannot read " + path.string());
        // After a successful add the archive owns the source and frees it. After a failed one it
        // is still ours, so it is freed here before fail throws.
        if (zip_file_add(zip, name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            fail("Cannot add " + name);
        }
    }
    // The archive is written at this point, not while entries are added, so the files must still
    // be in place. When zip_close fails the handle remains open, and fail discards it.
    if (zip_close(zip) != 0) fail("Cannot write " + archive.string());
}
}  // namespace

// Copies the package files into a folder named after the main file, zips that folder and uploads
// the archive. Problems come back as texts instead of exceptions, so that a save can go on and
// report them; an empty list means success or no package files.
std::vector<std::string> OdooCalls::uploadToZipFrom(const Value& ir_attachment_id, const std::string& file_to_upload,
                                                    const Value& pkg_files) {
    if (!cd::truth(pkg_files)) return {};
    std::error_code ec;
    std::string folderName;
    // The archive takes the file's name without its last extension: gear.v2.asm gives gear.v2.zip.
    // A file that does not exist leaves the name empty and ends in the message below.
    if (!file_to_upload.empty() && fs::exists(file_to_upload, ec)) folderName = fs::path(file_to_upload).stem().string();
    if (folderName.empty()) {
        const std::string message = "Cannot get zip file name from " + cd::repr(file_to_upload);
        LK_WARNING(message);
        return {message};
    }
    try {
        // A private folder of its own per package, not the shared temporary folder's folder of
        // the file's name: no other user can put files into it and no earlier package of the same
        // name is mixed in, so there is nothing to remove first ("Unable to remove %r" cannot
        // arise), and the archive goes with the folder, an upload that failed included.
        kestrova::web::PrivateTempFolder work("larkspan-package-");
        const fs::path folder = work.path() / folderName;
        fs::create_directories(folder);
        for (const auto& entry : cd::list_or_empty(pkg_files)) {
            const fs::path path = cd::text(entry);
            // With the error_code form, a path that cannot be examined is neither a folder nor a
            // file and is passed over, and the other entries are still packed.
            if (fs::is_directory(path, ec))
                kestrova::web::copyTreePrivately(path, folder / path.filename());
            else if (fs::is_regular_file(path, ec))
                kestrova::web::copyFilePrivately(path, folder / path.filename());
        }
        // The archive lies beside the zipped folder, not in it; otherwise the walk over the folder
        // could pick up the archive itself.
        const fs::path archive = work.path() / (folderName + ".zip");
        odooCallsZipFolder(folder, archive);
        getNewClientController()->upload_zip_archive(archive.string(), ir_attachment_id);
        return {};
    } catch (const std::exception& error) {
        // Copying, zipping and uploading all end here when they throw. The log gets the traceback,
        // the caller just the message.
        const std::string message = "Cannot upload the package of " + file_to_upload + ": " + error.what();
        LK_ERROR(kestrova::filesystem::withTraceback(message, error));
        return {message};
    }
}

// Each record is tried on its own: of three records with the second failing, the first and third
// are uploaded and one text is returned. Getting the client is inside the try as well, so a
// connection that cannot be made is reported per record.
std::vector<std::string> OdooCalls::uploadExtraFile(const Value& extra_files, const Value& product_id,
                                                    const Value& attachment_id) {
    std::vector<std::string> failures;
    for (const auto& record : cd::list_or_empty(extra_files)) {
        try {
            getNewClientController()->upload_extra_file(cd::text(cd::member(record, "file_path", "")), product_id,
                                                        cd::text(cd::member(record, "doc_name", "")),
                                                        cd::member(record, "doc_rev", 0), attachment_id);
        } catch (const std::exception& error) {
            const std::string message = "Cannot upload extra file " + cd::repr(record) + " due to error " +
                                        kestrova::filesystem::exceptionRepr(error);
            LK_ERROR(message);
            failures.push_back(message);
        }
    }
    return failures;
}

void OdooCalls::notifieDoneToDbThread(const Value& unique_key, const Value& dbThread, const Value& exception) {
    // The server method takes a list of reports, so the single report [key, thread, exception] is
    // wrapped as a list of one. notifieDoneToDbThreads calls the same method with a ready list.
    activedbConnection()->callCustomMethod(
        DB_THREAD, "notifieDoneToDbThread", Value::array({Value::array({Value::array({unique_key, dbThread, exception})})}));
}

void OdooCalls::notifieDoneToDbThreads(const Value& reports) {
    // With nothing to report, the server is not called. Otherwise reports must already be a list
    // of [key, thread, exception] triples, as it is sent without further wrapping.
    if (!cd::truth(reports)) return;
    activedbConnection()->callCustomMethod(DB_THREAD, "notifieDoneToDbThread", Value::array({reports}));
}

Value OdooCalls::saveRelationNew(const Value& root_document_id, const Value& parent_product_id,
                                 const Value& parent_ir_attachment_id, const Value& child_tuple_ids) {
    // The server method gets one argument of two items: the three parent ids as a list, then the
    // child tuples as they came in.
    return activedbConnection()->callCustomMethod(
        BOM_TABLE_NAME, "saveRelationNew",
        Value::array({Value::array({Value::array({root_document_id, parent_product_id, parent_ir_attachment_id}),
                                    child_tuple_ids})}));
}

Value OdooCalls::uploadProductAttachment(const Value& attachment_data) {
    // Empty data creates no record and answers null, so a caller has to be ready for a missing id.
    if (!cd::truth(attachment_data)) return nullptr;
    return activedbConnection()->create(DOCUMENT_TABLE_NAME, attachment_data);
}

// ---- download into the work space ---------------------------------------------------------

std::string OdooCalls::downloadDocument(const Value& attachemnt_id, int numberOfSymultaneousProcessDownload,
                                        bool force_pws_root, const std::string& pws_path_given) {
    const std::string folder = pws_path_given.empty() ? pws_path() : pws_path_given;
    // The folder is made before the server is asked for the file structure, as its path is part of
    // that request and the files are to land there.
    kestrova::filesystem::checkCreateDir(folder);
    Value entries = cd::list_or_empty(server_api().get_file_structure(attachemnt_id, host_name(), folder));
    Value ids = Value::array();
    for (const auto& entry : entries) ids.push_back(cd::member(entry, "id"));
    // One query covers all the entries, in place of one per file.
    const Value saves = lastCadSaves(ids);
    for (auto& entry : entries) {
        if (!entry.is_object()) continue;
        const std::string key = cd::text(cd::member(entry, "id"));
        const Value save = cd::member(saves, key);
        // The time of the last CAD save is preferred, and the record's own write_date stands in
        // where no save is known. It must be set before threadedDownload, which gets the entries
        // as they are then.
        entry["erp_file_time"] = cd::truth(save) ? save : cd::member(entry, "write_date", "");
    }
    auto client = getNewClientController();
    // force_pws_root keeps the download in the work space folder itself, even for an older version
    // that would otherwise go into a freeze folder.
    const std::string target = force_pws_root ? folder : checkCreateFreezeFolder(attachemnt_id, folder, entries);
    try {
        std::string path = client->threadedDownload(attachemnt_id, entries, numberOfSymultaneousProcessDownload, target);
        _download_errors = client->downloadErrors;
        return path;
    } catch (...) {
        // The errors are taken over on this path too, so that after a throw _download_errors tells
        // about this download and not an earlier one.
        _download_errors = client->downloadErrors;
        throw;
    }
}

std::string OdooCalls::checkCreateFreezeFolder(const Value& attachemnt_id, const std::string& download_pws_path,
                                               const Value& ir_attachment_to_download) {
    for (const auto& entry : cd::list_or_empty(ir_attachment_to_download)) {
        if (cd::member(entry, "id") != attachemnt_id) continue;
        // Any value but true counts as an older version. Such a document goes into a subfolder
        // named by its id, for example 42 under the work space, so it does not overwrite the
        // current version's file. If no entry matches, the work space path is returned as it is.
        if (cd::member(entry, "is_last_version") == Value(true)) continue;
        const std::string freeze = (fs::path(download_pws_path) / cd::text(attachemnt_id)).string();
        kestrova::filesystem::checkCreateDir(freeze);
        return freeze;
    }
    return download_pws_path;
}

Value OdooCalls::lastCadSaves(const Value& attachment_ids) {
    Value ids = Value::array();
    // Empty ids are dropped, and if none remain the answer is an empty object with no query made.
    for (const auto& id : cd::list_or_empty(attachment_ids))
        if (cd::truth(id)) ids.push_back(id);
    Value saves = Value::object();
    if (ids.empty()) return saves;
    const Value rows = activedbConnection()->readSearch(
        "plm.cad.open", Value::array({"document_id", "write_date"}),
        Value::array({Value::array({"document_id", "in", ids}), Value::array({"operation_type", "=", "save"})}),
        "create_date desc");
    for (const auto& row : cd::list_or_empty(rows)) {
        const std::string key = cd::text(cd::m2o_id(cd::member(row, "document_id")));
        // The rows come newest first, so the first row for a document is its latest save and later
        // ones are ignored. With rows for 7, 5 and 7 again, the third changes nothing. Without the
        // sort order above, the kept time would be arbitrary. The keys are ids as text, so lookups
        // must go through cd::text too.
        if (!saves.contains(key)) saves[key] = cd::member(row, "write_date");
    }
    return saves;
}

void OdooCalls::updateFilesTime(const Value& attachment_ids) {
    const Value saves = lastCadSaves(attachment_ids);
    auto rpc = activedbConnection();
    // The clock difference held by the connection goes along with each ERP time when it is set on
    // a local file.
    const kestrova::filesystem::ClockOffset offset =
        std::chrono::duration_cast<std::chrono::microseconds>(rpc->deltaTime());
    const Value records = rpc->read(DOCUMENT_TABLE_NAME, Value::array({"name", "write_date"}), _ids(attachment_ids));
    const std::string folder = pws_path();
    for (const auto& record : cd::list_or_empty(records)) {
        const std::string name = cd::text(cd::member(record, "name", ""));
        const fs::path path = fs::path(folder) / name;
        std::error_code ec;
        // A name from the server is a plain file name: it never leads out of the work space.
        if (!kestrova::filesystem::paths::isPlainFileName(name) || !fs::is_regular_file(path, ec)) {
            LK_WARNING("Cannot find file " + cd::repr(Value(path.string())) + " to update write time.");
            continue;
        }
        const Value save = cd::member(saves, cd::text(cd::member(record, "id")));
        const Value when = cd::truth(save) ? save : cd::member(record, "write_date", "");
        // With neither a save nor a write_date the file keeps the time it has.
        if (cd::truth(when))
            kestrova::filesystem::setFileTimeFromErp(path.string(), cd::text(when), offset);
    }
}

// ---- previews, related and recent documents -----------------------------------------------

Value OdooCalls::getHtmlDocument(const Value& attachment_ids, bool with_tooltip) {
    const Value ids = cd::list_or_empty(attachment_ids);
    if (ids.empty()) return Value::array();
    auto& api = server_api();
    // Two ways to the same result: one request for all documents where the server offers it, else
    // one call each. A batched request that throws is logged and falls through to the single
    // calls, so the caller still gets its previews.
    if (api.batched_html()) {
        try {
            return api.html_documents(ids, with_tooltip);
        } catch (const std::exception& error) {
            LK_ERROR("getHtmlDocuments refused, one call per document: " + kestrova::filesystem::exceptionRepr(error));
        }
    }
    Value triples = Value::array();
    for (const auto& id : ids) {
        try {
            // The last argument is forceRaise_error: it asks for failures as exceptions, which the
            // catch below turns into a placeholder for that one document while the others go on.
            const Value answer = callDocumentMethod("getHtmlDocument", Value::array({id}), Value::object(),
                                                    Value::object(), false, true);
            // A short or odd answer is filled up with empty strings, so each triple holds an id,
            // the HTML and the tooltip, in that order. getDocumentTooltip relies on the third
            // place.
            triples.push_back(Value::array({id, answer.is_array() && !answer.empty() ? answer[0] : Value(""),
                                            answer.is_array() && answer.size() > 1 ? answer[1] : Value("")}));
        } catch (const std::exception& error) {
            LK_ERROR(error.what());
            // The tooltip is shown as rich text: the server's words in it are text, not markup.
            triples.push_back(Value::array(
                {id, "<div>no data</div>", "<div>" + tabulo::utils_odoo_conn::escapeHtml(error.what()) + "</div>"}));
        }
    }
    return triples;
}

std::string OdooCalls::getDocumentTooltip(const Value& attachment_id) {
    const Value triples = getHtmlDocument(Value::array({attachment_id}), true);
    // The shape is checked because a batched answer is passed on as the server gave it. Anything
    // without a third item yields an empty tooltip.
    if (triples.empty() || !triples[0].is_array() || triples[0].size() < 3) return "";
    return cd::text(triples[0][2]);
}

Value OdooCalls::getHtmlImages(const Value& product_product_ids) {
    return callDocumentMethod("getAttachedHtmlDoucment", Value::array({product_product_ids}));
}
Value OdooCalls::getTemplateHtmlImages(const Value& product_template_ids) {
    return callDocumentMethod("getAttachedHtmlDoucmentTemplate", Value::array({product_template_ids}));
}

Value OdooCalls::getHtmlDocumentFromCheckOut(const Value& plm_checkout_ids) {
    const Value rows = activedbConnection()->read(PLM_CHECKOUT_TABLE_NAME, Value::array({"documentid"}),
                                                  _ids(plm_checkout_ids), Value::object(), false, "");
    Value ids = Value::array();
    for (const auto& row : cd::list_or_empty(rows)) {
        const Value id = cd::m2o_id(cd::member(row, "documentid"));
        // Several checkouts can point to one document, so each id is kept once, in the order first
        // met. Rows without a document are left out.
        if (cd::truth(id) && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
    return getHtmlDocument(ids);
}

Value OdooCalls::getRelatedDocuments(const Value& product_ids) {
    return activedbConnection()->readSearch(PRODUCT_TABLE_NAME, Value::array({"linkeddocuments"}),
                                            Value::array({Value::array({"id", "in", product_ids})}));
}

Value OdooCalls::getLinkedDocumentIds(const Value& product_id) {
    const Value rows = getRelatedDocuments(Value::array({product_id}));
    if (!rows.is_array() || rows.empty()) return Value::array();
    // One id was asked for, so the first row is the product's. An unknown product gives no rows
    // and ends in the empty list above.
    return cd::list_or_empty(cd::member(rows[0], "linkeddocuments"));
}

Value OdooCalls::getRecentDocumentIds(const Value& limit) {
    _clientOnly("Recent files");
    // A limit that cannot be read as a number becomes 30, the same as the default when the call is
    // made by name without a limit.
    const auto number = versions::read_version(limit).value_or(30);
    Value ids = Value::array();
    for (const auto& row : cd::list_or_empty(server_api().get_recent_documents(number)))
        ids.push_back(cd::member(row, "document_id"));
    return ids;
}

std::string OdooCalls::getPdfAttachment(const Value& attachment_id) {
    const std::string nameField = configuration()->odoo_document_file_name();
    const Value rows = activedbConnection()->readSearch(DOCUMENT_TABLE_NAME, Value::array({"printout", nameField}),
                                                        Value::array({Value::array({"id", "=", attachment_id})}));
    for (const auto& row : cd::list_or_empty(rows)) {
        const Value printout = cd::member(row, "printout");
        // A record without a printout is passed over, which leads to the empty path at the end.
        // Callers must take an empty string as "no PDF".
        if (!cd::truth(printout)) continue;
        std::string name = kestrova::filesystem::paths::baseName(cd::text(cd::member(row, nameField, "")));
        // Cuts at the first dot, not the last: hinge.left.asm becomes hinge. A name without a dot
        // stays whole, and one that starts with a dot becomes empty and is replaced just below.
        name = name.substr(0, name.find('.'));
        // A file name from the server is a plain name: "..", a device name or nothing at all
        // gives the PDF a name of ours, in its folder.
        if (!kestrova::filesystem::paths::isPlainFileName(name)) name = "document";
        // A folder of its own per printout: two documents whose names share a stem (hinge.left
        // and hinge.right) keep one PDF each. In the process's private temporary folder, as
        // every temporary file: the printouts stay there after the print.
        const fs::path folder = kestrova::filesystem::privateTempFolder() /
                                ("larkspan-printout-" + cd::text(attachment_id) + "-" +
                                 kestrova::filesystem::randomName(8));
        fs::create_directories(folder);
        // Replaces the permissions so that just the owner can enter the folder. It is done before
        // the PDF is written, so the file is never in a more open folder.
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
        const fs::path path = folder / (name + ".pdf");
        // The printout field holds the PDF as Base64 text, so it is decoded on the way to the
        // file.
        kestrova::filesystem::unpackFile_old(cd::text(printout), path.string(), kestrova::filesystem::PackedContent::Base64Text);
        return path.string();
    }
    return "";
}

}  // namespace kestro_erp_odoo
