// File names handed to libzip and qpdf: archives and PDFs in folders whose names are not ASCII
// (a user's name in another script) are written and read back through the same helpers the
// program uses, which take the wide names on Windows.
#include <gtest/gtest.h>
#include <zip.h>

#include <fstream>
#include <string>

#include "kestrova/filesystem/library_paths.h"
#include "kestrova/filesystem/pdf_document.h"
#include "support.h"

namespace kestrova::testing {
namespace {

namespace fs = std::filesystem;
using filesystem::openZipArchive;
using filesystem::zipFileSource;

// A folder "Zeichnungen Größe 図面" in a temporary folder.
fs::path nonAsciiFolder(const TempDir& dir) {
    const fs::path folder = dir.path() / "Zeichnungen Gr\xc3\xb6\xc3\x9f" "e \xe5\x9b\xb3\xe9\x9d\xa2";
    fs::create_directories(folder);
    return folder;
}

TEST(LibraryPaths, ZipArchiveOfANonAsciiFolderIsWrittenAndReadBack) {
    TempDir dir;
    const fs::path folder = nonAsciiFolder(dir);
    const fs::path member = folder / "Teil \xc3\xbc.txt";
    std::ofstream(member, std::ios::binary) << "the part's text";
    const fs::path archive = folder / "Paket \xc3\xa4.zip";

    std::string error;
    zip_t* zip = openZipArchive(archive, ZIP_CREATE | ZIP_TRUNCATE, error);
    ASSERT_NE(zip, nullptr) << error;
    zip_source_t* source = zipFileSource(zip, member);
    ASSERT_NE(source, nullptr) << zip_strerror(zip);
    ASSERT_GE(zip_file_add(zip, "part.txt", source, ZIP_FL_OVERWRITE), 0) << zip_strerror(zip);
    ASSERT_EQ(zip_close(zip), 0);

    zip = openZipArchive(archive, ZIP_RDONLY, error);
    ASSERT_NE(zip, nullptr) << error;
    zip_file_t* file = zip_fopen(zip, "part.txt", 0);
    ASSERT_NE(file, nullptr) << zip_strerror(zip);
    std::string text(64, '\0');
    text.resize(static_cast<std::size_t>(zip_fread(file, text.data(), text.size())));
    zip_fclose(file);
    zip_discard(zip);
    EXPECT_EQ(text, "the part's text");
}

TEST(LibraryPaths, ZipFailuresAreNamedInLibzipsWords) {
    TempDir dir;
    const fs::path folder = nonAsciiFolder(dir);
    std::string error;
    EXPECT_EQ(openZipArchive(folder / "missing \xc3\xb6.zip", ZIP_RDONLY, error), nullptr);
    EXPECT_EQ(error, "No such file");

    std::ofstream(folder / "not a zip.zip", std::ios::binary) << "plain text, no archive";
    error.clear();
    EXPECT_EQ(openZipArchive(folder / "not a zip.zip", ZIP_RDONLY, error), nullptr);
    EXPECT_EQ(error, "Not a zip archive");
}

TEST(LibraryPaths, PdfOfANonAsciiFolderIsReadByQpdf) {
    TempDir dir;
    const fs::path pdf = nonAsciiFolder(dir) / "Zeichnung \xc3\xa9.pdf";
    filesystem::PdfDocument written;
    written.newPage(0, 595, 842);
    written.save(pdf.string());
    EXPECT_EQ(filesystem::PdfDocument::open(pdf.string()).pageCount(), 1);
}

}  // namespace
}  // namespace kestrova::testing
