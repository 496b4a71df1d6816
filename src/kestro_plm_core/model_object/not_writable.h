#pragma once
// A file the CAD could not write where it goes because the file is read-only or its folder
// cannot be written: told in the user's words, not as the CAD's automation error.
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

namespace kestro_plm_core::model_object {

// Raised where the CAD failed to write a file the user cannot write, or where a file cannot be
// written where it goes because another file holds its name there: its text names the file, what
// stops it and what to do, and is meant to be shown as it is.
class NotWritable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Why `target` cannot be written, in the user's words, as the reason of a sentence about it: "the
// file is read-only" when it is there and read-only, "its folder <folder> cannot be written" when
// the folder is missing, read-only or refuses a new file. None when it can be written: the CAD
// then failed for a reason of its own.
std::optional<std::string> whyNotWritable(const std::string& target);

// The words added to the files a download into `folder` could not bring, when that folder cannot
// be written: what to mend; empty when it can be written (the files failed otherwise).
std::string folderRefusalAdvice(const std::string& folder);

// Called where the CAD failed (`cadError`) to write `target`: raises NotWritable when the target
// cannot be written, the CAD's own words going to the log; returns otherwise, for the caller to
// raise the CAD's error as it came.
void raiseWhenNotWritable(const std::string& target, const std::exception& cadError);

}  // namespace kestro_plm_core::model_object
