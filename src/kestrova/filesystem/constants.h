#pragma once
// Values the file utilities share, fixed when the program starts.
#include <string>

namespace kestrova::filesystem {

// The ERP's date-time text format; the ERP keeps date-times in UTC.
inline constexpr const char* DEFAULT_SERVER_DATETIME_FORMAT = "%Y-%m-%d %H:%M:%S";
// The platform's flag for starting a process without a console (Windows' DETACHED_PROCESS,
// which windows.h defines as a macro of the same value: the name is shielded here so a file
// that includes windows.h first still compiles).
#pragma push_macro("DETACHED_PROCESS")
#undef DETACHED_PROCESS
inline constexpr unsigned DETACHED_PROCESS = 8;
#pragma pop_macro("DETACHED_PROCESS")
// The application name the configuration-folder operations use when none is given.
inline constexpr const char* DEFAULT_APPLICATION_NAME = "KestroApplication";
// The maker's name: a level of the machine-wide configuration folders of every application.
inline constexpr const char* MAKER_NAME = "Kestrova";

// The process's working folder as it was when the program started; later changes of the
// working folder do not change it.
const std::string& CURR_DIR();

}  // namespace kestrova::filesystem
