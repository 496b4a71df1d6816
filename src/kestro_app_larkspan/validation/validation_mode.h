#pragma once
// The unattended validation run: started with "--validation" and a job file whose key is
// accepted, it logs in with the job's account, optionally links CAD properties to ERP fields
// as an administrator does in the Mapping dialog, reads the document active in the job's CAD,
// runs the save form's Upload with the default choices, reads and closes every window that
// opens meanwhile, puts the user's stored login (see stored_login.h) and the company mapping it
// wrote (see settings_put_back.h) back and writes a JSON result with an exit code (0 passed, 1 failed).
// Besides what the result always holds, "settings_left" (only when there are any) lists the
// attachments of company settings a validation run wrote that are left on the server because
// someone else wrote them since: the upload passed, so "ok" does not say it.
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/value.h"
#include "kestro_app_larkspan/application/tray_app.h"
#include "kestro_app_larkspan/validation/stored_login.h"

class QTimer;
class QWidget;

namespace kestro_plm_core::model_object {
class Structure;
}

namespace kestro_app_larkspan::validation_mode {

inline constexpr char ARGUMENT[] = "--validation";
// The exit code of a validation run whose job was not run (no path, not readable, refused):
// no result is written and the tray does not start.
inline constexpr int JOB_NOT_RUN = 2;
// The SHA-256 digest of the key an accepted job carries (a build setting).
std::string KEY_HASH();

// The text after the first "--validation"; none when there is none.
std::optional<std::string> job_path(const std::vector<std::string>& argv);
// The job when the file is readable, private to the user, an object and carries the right
// key; else none, with a warning.
std::optional<common::Value> load_job(const std::string& path);
// None when the tray is to start (no "--validation" among the arguments), else the run's exit
// code, JOB_NOT_RUN when the job was not run (why is written on stderr). Puts a stored login a
// dead run left behind back first.
std::optional<int> main(const ApplicationClass& application_class,
                        std::optional<std::vector<std::string>> argv = std::nullopt);
int run(const ApplicationClass& application_class, const common::Value& job);
// Says that the process ends as soon as a run has answered, without freeing what it holds (the
// program's entry ends a validation run so): the run then leaves the structure it read to the
// system rather than taking it apart node by node before it answers.
void setProcessEndsAfterRun(bool ends);

// What a window says, as one text.
std::string window_text(QWidget* widget);

// Reads and closes every visible top-level window but those excluded: at once when asked
// (`check`), and every second while an event loop runs, until `stop`.
class WindowWatch {
public:
    explicit WindowWatch(const std::vector<QWidget*>& exclude = {});
    ~WindowWatch();
    WindowWatch(const WindowWatch&) = delete;
    WindowWatch& operator=(const WindowWatch&) = delete;
    void check();
    void stop();
    std::vector<std::string> windows;

private:
    std::set<const QWidget*> _exclude;
    std::unique_ptr<QTimer> _timer;
};

// Links the job's pairs in a hidden Mapping dialog and saves the mapping; fills "mapping".
void map_properties(Larkspan& client, const std::string& cad, const common::Value& pairs,
                             common::Value& result);
// The result's rows: one per product of the uploaded tree.
common::Value rows(kestro_plm_core::model_object::Structure& structure);

}  // namespace kestro_app_larkspan::validation_mode
