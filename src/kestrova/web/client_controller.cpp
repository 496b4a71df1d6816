/*
 * Moves documents between the local work space and an Odoo server through one HTTP session.
 * authenticate comes first: it gains the session cookie and the token that later requests carry.
 * The upload methods build form fields and file parts and leave sending and the status check to
 * upload(). threadedDownload runs download() on worker threads, and a fetched file is followed by
 * its package, through downloadZipArchive and unpackPackage. The workers share the session, the
 * token and the settings, so none of these may be changed while a run is on.
 */
#include "kestrova/web/client_controller.h"


#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <queue>
#include <random>
#include <thread>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestrova/filesystem/atomic_file.h"
#include "kestrova/filesystem/file_times.h"
#include "kestrova/filesystem/folders.h"
#include "kestrova/filesystem/paths.h"
#include "kestrova/web/private_files.h"

namespace kestrova::web {

namespace fs = std::filesystem;

namespace {

std::string repr(const common::Value& value) { return common::pycompat::repr(value); }
std::string repr(const std::string& text) { return common::pycompat::repr(text); }

// A form value as text: numbers in decimal, flags as "True"/"False"; none for null.
std::optional<std::string> formText(const common::Value& value) {
    if (value.is_null()) return std::nullopt;
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return value.get<bool>() ? "True" : "False";
    if (value.is_number_float()) return common::pycompat::floatRepr(value.get<double>());
    // Integers end up here, and arrays and objects go as JSON text. Strings were taken out above
    // because dump() would put quotes around them.
    return value.dump();
}

std::string fileNameOf(const std::string& path) { return filesystem::paths::baseName(path); }

// The name a file from the server is given in a folder: the last level of what the server
// sent (a server may send the path the file had on its writer's machine), which must be a plain
// file name. A name with a level that climbs ("../x") is refused whole: it says the server
// meant a place outside the folder.
std::string plainNameFromServer(const std::string& sent) {
    const std::string name = filesystem::paths::baseName(sent);
    bool climbs = false;
    // Both separators split the name, whatever the platform. "a/../b.txt" has the levels "a", ".."
    // and "b.txt" and is refused although its last level is plain. After the last level `start` is
    // one past the size, which ends the loop.
    for (size_t start = 0; start <= sent.size();) {
        const size_t end = std::min(sent.find_first_of("/\\", start), sent.size());
        if (sent.compare(start, end - start, "..") == 0) climbs = true;
        start = end + 1;
    }
    if (climbs || !filesystem::paths::isPlainFileName(name))
        throw TransferError("Refused the file name " + repr(sent) + " from the server: it is not a plain file name");
    return name;
}

template <class T>
T valueOr(const common::Value& map, const char* key, T fallback) {
    if (!map.is_object()) return fallback;
    auto it = map.find(key);
    if (it == map.end() || it->is_null()) return fallback;
    // A value of another type counts as absent: Odoo sends false for an empty text field, and a
    // caller asking for a string then gets its fallback.
    try {
        return it->get<T>();
    } catch (const std::exception&) {
        return fallback;
    }
}

bool truth(const common::Value& map, const char* key) {
    if (!map.is_object()) return false;
    auto it = map.find(key);
    return it != map.end() && common::pycompat::truthy(*it);
}

filesystem::ErpTime erpTimeOf(const common::Value& info) {
    if (!info.is_object()) return std::monostate{};
    auto it = info.find("erp_file_time");
    if (it == info.end() || it->is_null()) return std::monostate{};
    std::string text;
    if (it->is_string()) {
        text = it->get<std::string>();
    } else if (it->is_object() && it->contains("_isoformat") && (*it)["_isoformat"].is_string()) {
        text = (*it)["_isoformat"].get<std::string>();
    } else if (it->is_boolean() && !it->get<bool>()) {
        return std::monostate{};
    } else {
        text = it->dump();
    }
    // Index 10 is just past the date, so "YYYY-MM-DDTHH:MM:SS" becomes "YYYY-MM-DD HH:MM:SS". A
    // bare date has ten characters and is left as it is.
    if (text.size() > 10 && text[10] == 'T') text[10] = ' ';
    if (text.empty()) return std::monostate{};
    return text;
}

// One finished task of a download run.
struct Finished {
    // Tasks finish in no fixed order, so the index leads back to the entry. Either `error` is set
    // or `result` holds the id and local path; the exception pointer carries a failure from the
    // worker to the calling thread.
    size_t index = 0;
    std::pair<common::Value, std::string> result;
    std::exception_ptr error;
};

}  // namespace

ClientController::ClientController(std::string server_, bool verify_ssl_, std::string pwsPath_)
    : server(std::move(server_)), session(std::make_unique<Session>()), verify_ssl(verify_ssl_), pwsPath(std::move(pwsPath_)) {}

ClientController::~ClientController() = default;

// Every request starts here, so the TLS settings and timeouts are the same for all; callers add
// the query, form or files. The route is appended as it stands and begins with a slash, so
// `server` is expected without one at its end.
Request ClientController::request(const std::string& method, const std::string& route) const {
    Request r;
    r.method = method;
    r.url = server + route;
    r.verifyTls = verify_ssl;
    r.caFile = caFile;
    r.timeouts = timeouts;
    return r;
}

std::optional<std::string> ClientController::authenticate(const std::string& login, const std::string& password,
                                                          const std::string& db) {
    // An empty token means logged out. Setting it before the first request keeps a failed login
    // from leaving the former login's token in place.
    csrf_token = std::string();
    Request page = request("GET", "/web/login");
    page.query = {{"db", db}};
    session->send(page);  // only for the session cookie: any status will do

    // This goes through the same session as the page request, so the cookie gained there, for the
    // database named there, is sent along.
    Request module = request("POST", "/plm_document_upload/login");
    module.form = {{"login", login}, {"password", password}, {"db", db}};
    const Response answer = session->send(module);
    if (answer.status == 404)
        throw TransferError("Some errors during calling plm document upload login [" + std::to_string(answer.status) + "]");
    if (answer.status != 200)
        throw TransferError("Some errors during calling plm document upload login [" + std::to_string(answer.status) +
                            "] [" + repr(answer.body) + "]");
    LK_INFO("Plm login autenticated!");
    const std::string* token = answer.header("x-csrf-token");
    // A login answered without the header is still a success and leaves no value, which differs
    // from the empty string of a logged-out controller.
    csrf_token = token ? std::optional<std::string>(*token) : std::nullopt;
    return csrf_token;
}

// Only the token is forgotten: no request is sent, and the session object is kept for the next
// login.
void ClientController::logout() { csrf_token = std::string(); }

// No value means logged in without a token, text means logged in with one, and only the empty
// string means logged out. Testing csrf_token for a value alone would therefore give the wrong
// answer in two of the three cases.
bool ClientController::isAutenticated() const { return !csrf_token || !csrf_token->empty(); }

void ClientController::upload(const std::string& route,
                              std::vector<std::pair<std::string, std::optional<std::string>>> fields,
                              std::vector<FilePart> files, const std::string& refusal) {
    Request r = request("POST", route);
    // A field without a value is left out of the form, while an empty string is sent as an empty
    // field. A null doc_rev, for example, does not reach the server at all.
    for (auto& [name, value] : fields)
        if (value) r.form.emplace_back(name, *value);
    r.files = std::move(files);
    const Response answer = session->send(r);
    // `refusal` needs two slots, filled in this order: the status, then the quoted body of the
    // answer.
    if (answer.status != 200)
        throw TransferError(common::pycompat::percentFill(
            refusal, {std::to_string(answer.status), repr(answer.body)}));
}

namespace {
// A token given by the caller wins over the controller's own. Empty ones count as missing, so
// upload() then drops the csrf_token field.
std::optional<std::string> tokenToSend(const std::optional<std::string>& given, const std::optional<std::string>& own) {
    if (given && !given->empty()) return given;
    if (own && !own->empty()) return own;
    return std::nullopt;
}
}  // namespace

void ClientController::upload_document(const std::string& file_path, const common::Value& ir_id,
                                       const std::optional<std::string>& token, const std::string& preview_path) {
    // An empty path is an error here, while the other upload methods log a warning and return.
    if (file_path.empty())
        throw TransferError("Unable to upload document ID " + repr(ir_id) + " and fileName " + repr(file_path));
    LK_INFO("Start sending file " + repr(file_path) + " with document " + repr(ir_id));
    std::string content = filesystem::readFileContent(file_path);
    // Checked before the request is built, so the server is never sent a document without content.
    if (content.empty()) throw TransferError("Cannot pack an empty document " + repr(file_path));
    std::vector<FilePart> files{{"mod_file", "mod_file", std::move(content)}};
    // The preview is optional: a path that names no regular file is passed over and the document
    // goes alone.
    if (!preview_path.empty() && fs::is_regular_file(preview_path))
        files.push_back({"preview", "preview", filesystem::readFileContent(preview_path)});
    upload("/plm_document_upload/upload",
           {{"doc_id", formText(ir_id)},
            {"filename", fileNameOf(file_path)},
            {"hostpws", pwsPath},
            {"hostname", hostName()},
            {"csrf_token", tokenToSend(token, csrf_token)}},
           std::move(files), "Some errors during calling plm document upload  [%r] [%r]");
}

void ClientController::upload_pdf(const std::string& file_path, const common::Value& doc_id,
                                  const std::optional<std::string>& token) {
    // Nothing is sent and nothing is thrown, so the caller has only the log to tell this from a
    // finished upload.
    if (file_path.empty()) {
        LK_WARNING("Unable to upload the PDF file " + repr(file_path));
        return;
    }
    LK_INFO("Start sending pdf file " + repr(file_path) + " with document " + repr(doc_id));
    upload("/plm_document_upload/upload_pdf",
           {{"doc_id", formText(doc_id)},
            {"filename", fileNameOf(file_path)},
            {"csrf_token", tokenToSend(token, csrf_token)}},
           {{"file_stream", "file_stream", filesystem::readFileContent(file_path)}},
           "Some errors during calling plm document upload_pdf  [%r] [%r]");
}

void ClientController::upload_zip_archive(const std::string& file_path, const common::Value& attachment_id) {
    if (file_path.empty()) {
        LK_WARNING("Unable to upload the zip file " + repr(file_path));
        return;
    }
    LK_INFO("Start sending zip file " + repr(file_path) + " with document " + repr(attachment_id));
    // There is no token parameter here, so the controller's own token is the only one that can be
    // sent.
    upload("/plm_document_upload/zip_archive",
           {{"attachment_id", formText(attachment_id)},
            {"filename", fileNameOf(file_path)},
            {"csrf_token", tokenToSend(std::nullopt, csrf_token)}},
           {{"file_stream", "file_stream", filesystem::readFileContent(file_path)}},
           "Some errors during calling plm document upload_zip_archive  [%r] [%r]");
}

void ClientController::upload_extra_file(const std::string& file_path, const common::Value& product_id,
                                         const std::string& doc_name, const common::Value& doc_rev,
                                         const common::Value& related_attachment_id) {
    if (file_path.empty()) {
        LK_WARNING("Unable to upload the extra file " + repr(file_path));
        return;
    }
    LK_INFO("Start sending extra file " + repr(file_path) + " with related document " +
            repr(related_attachment_id));
    // doc_name is a plain string and is sent even when empty, whereas a null product, revision or
    // related attachment is left out by upload().
    upload("/plm_document_upload/extra_file",
           {{"product_id", formText(product_id)},
            {"filename", fileNameOf(file_path)},
            {"doc_name", doc_name},
            {"doc_rev", formText(doc_rev)},
            {"related_attachment_id", formText(related_attachment_id)},
            {"csrf_token", tokenToSend(std::nullopt, csrf_token)}},
           {{"file_stream", "file_stream", filesystem::readFileContent(file_path)}},
           "Some errors during calling plm document upload_extra_file  [%r] [%r]");
}

// ---- downloads ---------------------------------------------------------------------------

std::string ClientController::threadedDownload(const common::Value& parent_id, const common::Value& infos,
                                               int workers, const std::string& force_download_path) {
    // Becomes the local path of the entry whose id equals parent_id. It stays empty when no entry
    // has that id or when that entry's download failed, in which case downloadErrors names it.
    std::string result;
    // Cleared before the argument checks, so that even a refused or empty run shows no errors of
    // the run before.
    downloadErrors.clear();
    if (workers < 1) throw std::invalid_argument("max_workers must be greater than 0");
    const std::vector<common::Value> entries =
        infos.is_array() ? infos.get<std::vector<common::Value>>() : std::vector<common::Value>{};
    if (entries.empty()) return result;

    std::atomic<size_t> next{0};
    std::mutex mutex;
    std::condition_variable ready;
    std::queue<Finished> finished;
    std::vector<std::thread> pool;
    // More threads than entries would find nothing to do: 8 workers and 3 entries make 3 threads.
    const size_t count = std::min<size_t>(static_cast<size_t>(workers), entries.size());
    for (size_t w = 0; w < count; ++w) {
        pool.emplace_back([&] {
            // The atomic counter hands out each index once. With 5 entries and 2 threads the
            // indices 0 to 4 are shared out as the threads come free, and a thread that draws 5 or
            // more ends.
            for (size_t i = next++; i < entries.size(); i = next++) {
                Finished done;
                done.index = i;
                // An exception that left the thread's function would end the whole program, so
                // each one is caught and handed over as data.
                try {
                    done.result = download(entries[i], force_download_path);
                } catch (...) {
                    done.error = std::current_exception();
                }
                std::lock_guard lock(mutex);
                finished.push(std::move(done));
                ready.notify_one();
            }
        });
    }
    // Each entry yields exactly one Finished, whether it worked or failed, so counting to the
    // number of entries neither misses a result nor waits for one that will not come.
    // downloadErrors is touched only on this thread and needs no lock.
    for (size_t taken = 0; taken < entries.size(); ++taken) {
        Finished done;
        {
            std::unique_lock lock(mutex);
            // The predicate covers a result pushed before this wait began, as well as a wake-up
            // without a result.
            ready.wait(lock, [&] { return !finished.empty(); });
            done = std::move(finished.front());
            finished.pop();
        }
        const common::Value& entry = entries[done.index];
        if (!done.error) {
            if (done.result.first == parent_id) result = done.result.second;
            continue;
        }
        std::string text;
        try {
            std::rethrow_exception(done.error);
        } catch (const std::exception& e) {
            text = e.what();
        } catch (...) {
            text = "unknown error";
        }
        LK_ERROR(repr(entry) + " generated an exception: " + text);
        // An entry that is no object has no file name to show, so its whole text stands in for it.
        const std::string name = entry.is_object() ? valueOr<std::string>(entry, "file_name", "") : repr(entry);
        downloadErrors.emplace_back(name, text);
    }
    // The workers hold references to this function's locals, and destroying a thread that was not
    // joined ends the program, so all are joined before returning.
    for (auto& t : pool) t.join();
    return result;
}

std::pair<common::Value, std::string> ClientController::download(const common::Value& info,
                                                                 const std::string& force_path) {
    const bool collectable = truth(info, "collectable");
    const common::Value id = info.is_object() && info.contains("id") ? info["id"] : common::Value(false);
    const std::string fileName = valueOr<std::string>(info, "file_name", "");
    const bool writable = truth(info, "writable");

    const fs::path folder = force_path.empty() ? fs::path(pwsPath) : fs::path(force_path);
    // A name that is not plain throws here, before any request is made or any file touched.
    const std::string localPath = (folder / plainNameFromServer(fileName)).string();

    std::error_code ec;
    // A file that is not collectable is fetched only when it is missing; one already here is
    // returned as a success. symlink_status does not follow links, so a link whose target is gone
    // also counts as present.
    if (!collectable && fs::exists(fs::symlink_status(localPath, ec))) {
        LK_WARNING("ir_attachment " + formText(id).value_or("None") + " Not collectable");
        return {id, localPath};
    }

    const std::string idText = formText(id).value_or("None");
    // The work space keeps every file read-only but those checked out to the user. A copy here
    // that can be written, where the server hands this document read-only, is the user's work on
    // another document of the same file name (most often the new revision they hold, met in an
    // older structure that still names the revision before it): written over, it was lost, and
    // the CAD went on showing a revision the disk no longer held. It is kept, and said.
    const fs::file_status here = fs::status(localPath, ec);
    // Only a writable local file under a read-only server copy is kept. A missing file is not a
    // regular one and passes, and an entry the server marks writable replaces the copy that is
    // here.
    if (!writable && !ec && fs::is_regular_file(here) && !filesystem::paths::isReadOnly(here))
        throw TransferError("kept as it is in the work space: the file there can be written (checked out to you), and "
                            "Odoo's read-only copy of document " + idText + " was not written over it");

    Request get = request("GET", "/web/content/" + idText);
    // Written beside the local file and renamed onto it once whole: a download that fails
    // leaves the old file as it was, its permission included, so no flag is lifted first and
    // none has to be set back.
    PrivateFileWriter writer(localPath);
    // The first callback sees the status before any content and stops the transfer unless it is
    // 200, so an error page never reaches the writer. The status is noted here for the message,
    // which prefers it to the one in the answer.
    long refused = 0;
    const Response answer = session->stream(get, BodySink{[&](long status, const HeaderList&) {
                                                              if (status != 200) refused = status;
                                                              return status == 200;
                                                          },
                                                          [&](std::string_view chunk) { writer.write(chunk); }});
    if (refused || answer.status != 200)
        throw TransferError("Errors during download " + idText + ". EX: " + std::to_string(refused ? refused : answer.status));
    writer.commit();

    filesystem::setFileTimeFromErp(localPath, erpTimeOf(info), deltaTime);
    // The next run depends on this flag: a copy left read-only may be replaced by the check above,
    // while a writable one is kept unless the server marks the entry writable.
    filesystem::setFileWritable(localPath, writable);
    // Failures with the package are logged in there and not thrown, so the document itself still
    // counts as downloaded.
    downloadZipArchive({id});
    return {id, localPath};
}

void ClientController::downloadZipArchive(const std::vector<common::Value>& ids) {
    for (const auto& id : ids) {
        const std::string idText = formText(id).value_or("None");
        // The try block is inside the loop, so a package that fails to arrive or unpack does not
        // keep the remaining ids from their turn.
        try {
            // Each archive in a private folder of its own, removed after its copy: nothing a
            // former run left is ever copied into the work space again (asked for by issue 13).
            PrivateTempFolder temp("package-");
            Request get = request("GET", "/plm_document_upload/get_zip_archive");
            get.query = {{"ir_attachment_id", idText}};
            if (csrf_token) get.query.emplace_back("csrf_token", *csrf_token);
            // Declared after `temp` and so destroyed before it: the writer is done with its file
            // by the time the folder is removed, on every way out of this block.
            std::unique_ptr<PrivateFileWriter> writer;
            std::string archive;
            long status = 0;
            bool noName = false;
            // The headers decide among three cases: a status other than 200, a 200 without a
            // file_name header, which means there is no package, and a named archive. Only the
            // last returns true and creates the writer, which the chunk callback then uses without
            // a check.
            session->stream(get, BodySink{[&](long s, const HeaderList& headers) {
                                              status = s;
                                              if (s != 200) return false;
                                              const std::string* name = findHeader(headers, "file_name");
                                              if (!name || name->empty()) {
                                                  noName = true;
                                                  return false;
                                              }
                                              archive = (temp.path() / plainNameFromServer(*name)).string();
                                              writer = std::make_unique<PrivateFileWriter>(archive);
                                              return true;
                                          },
                                          [&](std::string_view chunk) { writer->write(chunk); }});
            if (status != 200) {
                LK_WARNING("No package archive for " + idText + ": the server answered " + std::to_string(status));
                continue;
            }
            if (noName || !writer) {
                LK_DEBUG(idText + " has no package files");
                continue;
            }
            // The archive has its final name only after the commit, so it has to come before the
            // unpacking.
            writer->commit();
            unpackPackage(archive, temp.path().string());
        } catch (const std::exception& e) {
            LK_ERROR(e.what());
        }
    }
}

void ClientController::unpackPackage(const std::string& archive, const std::string& privateDir) {
    // A folder of its own beside the archive, whose name is longer than the archive's: an
    // archive named without an extension has its own name as its stem.
    const fs::path extractTo = fs::path(privateDir) / ("." + fs::path(archive).filename().string() + ".unpacked");
    // Everything is unpacked in the private folder before the first copy, so an archive that makes
    // the extraction throw leaves the work space as it was.
    extractZipSafely(archive, extractTo);
    std::vector<fs::path> names;
    // Only the top level is listed; a folder found there is copied as a whole further down.
    for (const auto& entry : fs::directory_iterator(extractTo)) names.push_back(entry.path());
    for (const auto& item : names) {
        const fs::path target = fs::path(pwsPath) / item.filename();
        // Links are not followed, so a link in the package is neither a folder nor a regular file
        // here and is passed over.
        const auto status = fs::symlink_status(item);
        if (fs::is_directory(status)) {
            // A package folder is never merged into one that exists. The throw ends the loop, and
            // since the listing has no fixed order, some of the other items may have been copied
            // by then; they stay in the work space.
            if (fs::exists(fs::symlink_status(target)))
                throw TransferError("Cannot copy the package folder " + repr(item.filename().string()) +
                                    ": " + repr(target.string()) + " exists already");
            copyTreePrivately(item, target);
        } else if (fs::is_regular_file(status)) {
            copyFilePrivately(item, target);
        }
    }
}

}  // namespace kestrova::web
