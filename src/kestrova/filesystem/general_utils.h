#pragma once
// Every operation of the file utilities in one include, for code that uses many of them.
// The PDF library (qpdf) and the barcode generator (zint) are linked when the program is built, not
// loaded when these utilities are: a program without them does not build, so the records "Unable
// to import library fitz" and "Unable to import library barcode" of a missing library cannot arise.
#include "kestrova/filesystem/atomic_file.h"
#include "kestrova/filesystem/barcode.h"
#include "kestrova/filesystem/checksums.h"
#include "kestrova/filesystem/constants.h"
#include "kestrova/filesystem/custom_modules.h"
#include "kestrova/filesystem/date_time.h"
#include "kestrova/filesystem/file_times.h"
#include "kestrova/filesystem/folders.h"
#include "kestrova/filesystem/logs.h"
#include "kestrova/filesystem/paths.h"
#include "kestrova/filesystem/privacy.h"
#include "kestrova/filesystem/process_manager.h"
#include "kestrova/filesystem/resources.h"
#include "kestrova/filesystem/stored_options.h"
#include "kestrova/filesystem/traced_error.h"
