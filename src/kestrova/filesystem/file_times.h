#pragma once
// File times against the ERP's clock, the read-only state of files, and the older operations
// that read and stamp file times on this PC's wall clock.
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "kestrova/filesystem/date_time.h"

namespace kestrova::filesystem {

// A date handed to the stamping operations: nothing (the empty value), a date-time, or text in
// "%Y-%m-%d %H:%M:%S". An empty text counts as nothing.
using ErpTime = std::variant<std::monostate, UtcDateTime, std::string>;
using LocalTimeStamp = std::variant<std::monostate, LocalDateTime, std::string>;

// The file's modification time cut to the whole second, as a UTC date, plus the offset; none
// when nothing is at the path. The PC's time zone takes no part.
std::optional<std::chrono::sys_seconds> fileTimeAsErp(const std::string& file_path, ClockOffset deltaTime = {});
// Sets the file's access and modification times to the ERP date less the offset, so that
// fileTimeAsErp with the same offset reads the date again. Text is read by its first 19
// characters. Nothing happens for an empty date. Throws filesystem_error for a missing file
// and std::invalid_argument for text that does not parse.
void setFileTimeFromErp(const std::string& file_path, const ErpTime& erpTime, ClockOffset deltaTime = {});

// Owner read and write when `writable`, owner read only otherwise (the read-only attribute on
// Windows); nothing happens when nothing is at the path.
void setFileWritable(const std::string& file_path = "", bool writable = false);
// setFileWritable on toDir joined with nameFile when something is there. A failure is logged
// "Unable to set the readable flag <writable>, exception: <error>" when `logException`, else
// raised again.
void setStatus(const std::string& toDir = "", const std::string& nameFile = "", bool writable = false,
               bool logException = true);
// Whether the file may be written: it exists and its permission bits do not make it
// read-only. Answers by the file's own bits, not by what this process may do. A test for
// reading would call every file of the work space writable, and the check-in, which stops on a
// writable file the user has not checked out, would then stop on every one of them.
bool isWritable(const std::string& file_path);

// The same local date and time with the fraction of a second dropped.
LocalDateTime cleanTime(LocalDateTime tmpTime);
// The file's modification time as a local date to the second; 1905-01-01 01:01:01 when
// nothing is at the path.
LocalDateTime getLastUpdateTimeNotCorrected(const std::string& file_path);
// getLastUpdateTimeNotCorrected plus the offset.
LocalDateTime getLastUpdateTime(const std::string& file_path, std::chrono::microseconds deltaTime);
// For every entry of a folder, in listing order: its getLastUpdateTime as "%Y-%m-%d %H:%M:%S",
// and its name.
std::pair<std::vector<std::string>, std::vector<std::string>> listDirDocs(const std::string& toDir,
                                                                           std::chrono::microseconds deltaTime);
// Stamp a file with a date read as this PC's local time less the offset (text parsed whole).
void updateFileTime(const LocalTimeStamp& timeStamp, ClockOffset deltatime, const std::string& toFile);
void setupTimeOnFile(const LocalTimeStamp& timeStamp, const std::string& toFile, ClockOffset deltaTime = {});

// Shows a folder (the folder holding it, for a file) in the file manager; failures are logged.
void openFolder(const std::string& folderPath);

}  // namespace kestrova::filesystem
