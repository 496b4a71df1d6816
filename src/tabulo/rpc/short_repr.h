#pragma once
// The shortened text form of a failed call's arguments, for the error log line: texts cut to
// 200 characters, lists to 6 items, maps to 4 entries, nesting to 6 levels. Secrets and file
// contents are never written: values under secret-looking keys are masked, file contents and
// binary data are written as their size only.
#include <string>
#include <string_view>

#include "common/value.h"

namespace tabulo::rpc::detail {

// The settings of the shortened text form, fixed from the start: how deep, how many items and
// entries, how long a text, a long integer and any other value may be written.
struct ShortReprSettings {
    int maxlevel = 6;
    size_t maxlist = 6;
    size_t maxtuple = 6;
    size_t maxdict = 4;
    size_t maxstring = 200;
    size_t maxlong = 40;
    size_t maxother = 200;
};
// The one setting both transports write their failed calls' arguments with.
inline constexpr ShortReprSettings _SHORT{};

// The pair (positional arguments, named arguments) as "(<args>, <kwargs>)". With
// `maskAllTexts` every text is masked (a method that carries a secret by position).
std::string shortArguments(const common::Value& args, const common::Value& kwargs, bool maskAllTexts = false);

// Whether a method's positional texts may be secrets ("change_password", "..._token").
bool methodCarriesSecrets(std::string_view method);

// Code-point helpers over UTF-8 texts.
size_t codePointCount(std::string_view text);
std::string codePointSlice(std::string_view text, size_t from, size_t to);

}  // namespace tabulo::rpc::detail
