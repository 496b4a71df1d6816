#pragma once
// Small helpers the engine's command files share (not for use outside the engine).
#include <string>
#include <vector>

#include "common/logging.h"
#include "common/value.h"

namespace kestro_plm_core::client::engine_detail {

// The engine's logger.
common::logging::Logger& engineLog();
// Whether a value counts as no value: none, false or the empty text.
bool isBlank(const common::Value& value);
// A value as plain text: a text as it is, none as "", anything else as JSON.
std::string asText(const common::Value& value);
// The text with each "%r" filled in turn with the printable form of a value, as Python's %r
// writes it (7 for a number, '7' for a text). Placeholders beyond the values stay.
std::string fillRepr(const std::string& text, const std::vector<common::Value>& values);
// What a command that works on the file's document in the ERP (check-in and check-out, new
// revision, related documents) says beside its own words when the file has none there: which
// step writes it.
std::string noDocumentStep();
// The lines joined by the separator.
std::string joined(const std::vector<std::string>& lines, const std::string& separator);
// The files whose save into Odoo stopped after Odoo made their documents (a clone's), kept in the
// user's settings until a save of the file goes through: Check out on such a file, its document
// the user's, saves it again whole. Paths compare as Windows compares them.
void noteStoppedSave(const std::string& path);
bool saveStopped(const std::string& path);
void forgetStoppedSave(const std::string& path);

}  // namespace kestro_plm_core::client::engine_detail
