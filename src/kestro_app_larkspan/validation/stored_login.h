#pragma once
// The user's stored login while validation runs hold the job's in its place. Several runs may go
// at once under one home: each keeps what the user had (the file's content, or that there was
// none) in a backup of its own, held by a lock while the run lives, in a folder of the runs' own
// beside the stored login (see run_folder.h). A run that starts while others hold the stored
// login finds a job's login in the file: it keeps what they keep. The last run to let go puts
// the user's login back; a run that died leaves its backup, put back by the next start when no
// run holds the stored login any more.
#include <memory>
#include <string>

namespace kestro_app_larkspan::validation_mode {

// The folder of the runs' backups of the stored login, beside the stored login file.
std::string storedLoginRunsFolder(const std::string& loginFile);
// The single backup an earlier version kept beside the stored login file; still put back.
std::string storedLoginBackupPath(const std::string& loginFile);

class StoredLoginHold {
public:
    // Takes hold of the stored login for a run, before the job's login replaces it (a run that
    // died is put back first when no other run holds it). Throws, keeping nothing and changing
    // nothing, when the stored login file exists but cannot be read, or when the runs' folder is
    // not the user's own.
    static std::unique_ptr<StoredLoginHold> take(const std::string& loginFile);
    // Without putBack, the backup stays for the next start to put back.
    ~StoredLoginHold();
    StoredLoginHold(const StoredLoginHold&) = delete;
    StoredLoginHold& operator=(const StoredLoginHold&) = delete;

    // Lets go of the stored login: when no other run holds it, the file holds again what the
    // user had (it is removed when there was none). Throws a file-system failure, the backup
    // then kept.
    void putBack();

    struct State;

private:
    explicit StoredLoginHold(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// Puts back the stored login that runs which died left (their backups, or the single backup of
// an earlier version), unless a run holds it now. Answers whether it put something back.
bool restoreStoredLogin(const std::string& loginFile);

}  // namespace kestro_app_larkspan::validation_mode
