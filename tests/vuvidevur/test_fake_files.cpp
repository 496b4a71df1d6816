// The in-memory backend: downloads into a work space, and attachments.
#include <gtest/gtest.h>

#include "fake_helpers.h"

using namespace fake_testing;
namespace fs = std::filesystem;

namespace {

// Links child under parent by editing the stored record itself, with no check by the backend. That
// lets the tests build loops and repeated children. The parent must exist, since document_record
// gives null for an unknown key and the result is dereferenced; the children list holds bare keys,
// not references.
void below(FakeBackend& backend, const core::ErpRef& parent, const core::ErpRef& child) {
    (*backend.document_record(key(parent)))["children"].push_back(key(child));
}

}  // namespace

// The structure is ASM with P and S below it, S again below P, and ASM again below S. The walk has
// to remember what it has visited, or the loop would never end.
TEST(FakeDownload, WritesTheDocumentAndEverythingBelowIt) {
    TempDir dir;
    FakeBackend backend;
    const auto root = backend.add_document("ASM", 0, "asm.iam", "root v1");
    const auto part = backend.add_document("P", 0, "p.ipt", "part v1");
    const auto twice = backend.add_document("S", 0, "s.ipt", "shared");
    below(backend, root, part);
    below(backend, root, twice);
    below(backend, part, twice);
    below(backend, twice, root);  // a loop
    // Neither db nor anna exists yet, so the download has to create more than one level of
    // folders.
    const fs::path workspace = dir.path() / "db" / "anna";

    EXPECT_EQ(backend.download(root, workspace), workspace / "asm.iam");  // the folder is made
    EXPECT_EQ(read(workspace / "asm.iam"), "root v1");
    EXPECT_EQ(read(workspace / "p.ipt"), "part v1");
    EXPECT_EQ(read(workspace / "s.ipt"), "shared");
    EXPECT_TRUE(backend.download_problems().empty());

    // A second download keeps the root's file in the work space, and writes the rest again.
    dir.write("db/anna/asm.iam", "edited here");
    // The part is edited like the root, to show that only the root's file is spared without force.
    dir.write("db/anna/p.ipt", "edited here");
    EXPECT_EQ(backend.download(root, workspace), workspace / "asm.iam");
    EXPECT_EQ(read(workspace / "asm.iam"), "edited here");
    EXPECT_EQ(read(workspace / "p.ipt"), "part v1");
    // The third argument forces the download: now the local edit of the root is lost too.
    EXPECT_EQ(backend.download(root, workspace, true), workspace / "asm.iam");
    EXPECT_EQ(read(workspace / "asm.iam"), "root v1");
}

// Names that cannot be written as a plain file inside the work space are skipped and noted, while
// the rest of the structure is still downloaded.
TEST(FakeDownload, NeverWritesOutsideTheWorkSpaceNorOverTheRoot) {
    TempDir dir;
    FakeBackend backend;
    const auto root = backend.add_document("ASM", 0, "asm.iam", "root");
    // The names cover parent and sub folders, a drive prefix, an absolute path, a backslash, names
    // of dots only and a Windows device name. The ones ending in a dot or a space matter because
    // Windows drops such endings, so "asm.iam." would land on the root's own file.
    const std::vector<std::string> unsafe{"../escape.ipt", "sub/dir.ipt", "..", "C:evil.ipt",
                                          (dir.path() / "abs.ipt").string(), "a\\b.ipt",
                                          "asm.iam.", "ASM.iam ", "...", "nul.ipt"};
    // All of these share one code and revision. add_document still makes a record for each, so
    // each name is met on its own during the walk.
    for (const auto& name : unsafe) below(backend, root, backend.add_document("U", 0, name, "bad"));
    // Differs from the root's name only in case, which is the same file on a file system that
    // ignores case. It is a plain name, so it gets a problem text of its own.
    below(backend, root, backend.add_document("SAME", 0, "ASM.IAM", "not the root"));
    below(backend, root, backend.add_document("OK", 0, "ok.ipt", "fine"));
    const fs::path workspace = dir.path() / "ws";

    // The second round repeats the download over existing files with force, which must loosen none
    // of the rules about names.
    for (bool force : {false, true}) {
        SCOPED_TRACE(force);
        EXPECT_EQ(backend.download(root, workspace, force), workspace / "asm.iam");
        EXPECT_EQ(read(workspace / "asm.iam"), "root");
        EXPECT_EQ(read(workspace / "ok.ipt"), "fine");
        EXPECT_FALSE(fs::exists(dir.path() / "escape.ipt"));
        EXPECT_FALSE(fs::exists(dir.path() / "abs.ipt") && read(dir.path() / "abs.ipt") == "bad");
        EXPECT_FALSE(fs::exists(workspace / "sub"));
        const auto problems = backend.download_problems();
        // Ten refused names and the one that equals the root's make 11. The second round finds 11
        // again and not 22, so the problems are those of the latest download. They stand in the
        // order of the walk, which fixes the first and the last below.
        ASSERT_EQ(problems.size(), unsafe.size() + 1);
        EXPECT_EQ(problems[0], "../escape.ipt: not a plain file name, not written");
        EXPECT_EQ(problems.back(), "ASM.IAM: has the name of the document downloaded, not written over it");
    }
    // A bad name on the root cannot be skipped like that of a child, because its path is the
    // return value; the whole call fails instead.
    const auto bad_root = backend.add_document("BAD", 0, "../up.iam", "x");
    EXPECT_EQ(error_of([&] { backend.download(bad_root, workspace); }),
              "Cannot download fake:document:" + std::to_string(key(bad_root)) + ": '../up.iam' is not a plain file name");
}

TEST(FakeDownload, AFileThatCannotBeWrittenEndsTheDownloadAndKeepsWhatWasWritten) {
    TempDir dir;
    FakeBackend backend;
    const auto root = backend.add_document("ASM", 0, "asm.iam", "root");
    below(backend, root, backend.add_document("P", 0, "p.ipt", "part"));
    below(backend, root, backend.add_document("Q", 0, "q.ipt", "next"));
    const fs::path workspace = dir.path() / "ws";
    fs::create_directories(workspace / "p.ipt");  // something that is no file stands in its place
    // Only the fact that it throws is checked; which exception a directory in the file's place
    // causes is left open.
    EXPECT_ANY_THROW(backend.download(root, workspace));
    EXPECT_EQ(read(workspace / "asm.iam"), "root") << "the file written before stays";
    EXPECT_FALSE(fs::exists(workspace / "q.ipt")) << "nothing is written after the failure";
    EXPECT_TRUE(backend.download_problems().empty()) << "the failure is the call's, not a problem noted";
    // The obstacle is an empty directory, so a plain remove is enough. The repeated download then
    // completes the structure, which shows that the failure left nothing behind that blocks a
    // later one.
    fs::remove(workspace / "p.ipt");
    EXPECT_EQ(backend.download(root, workspace, true), workspace / "asm.iam");
    EXPECT_EQ(read(workspace / "p.ipt"), "part");
    EXPECT_EQ(read(workspace / "q.ipt"), "next");
}

// Two moments of failure are told apart: the root is checked before the disk is touched, the
// documents below it only when the walk gets to them.
TEST(FakeDownload, AForeignRootFailsBeforeAnyFileAndAnUnknownDocumentBelowWhereItIsMet) {
    TempDir dir;
    FakeBackend backend;
    {
        // A work space that cannot be made (below a file): the platform's error, no ERP error.
        TempDir other;
        // An ordinary file used as the parent folder, so the work space below it cannot be
        // created.
        const auto file = other.write("plain", "x");
        FakeBackend own;
        EXPECT_THROW(own.download(own.add_document("A"), file / "ws"), std::filesystem::filesystem_error);
    }
    // First a reference of another ERP, then an unknown key of this one. Both fail early enough
    // that the folder is still empty afterwards.
    EXPECT_THROW(backend.download(core::ErpRef("odoo", "document", 1), dir.path()), core::ErpServerError);
    EXPECT_THROW(backend.download(core::ErpRef("fake", "document", 7), dir.path()), core::ErpServerError);
    EXPECT_TRUE(fs::is_empty(dir.path()));
    // The walk writes each document as it reaches it: an unknown key among the root's children
    // fails there, after the root and the child before it, and nothing after it is written.
    const auto root = backend.add_document("ASM", 0, "asm.iam", "root");
    below(backend, root, backend.add_document("P", 0, "p.ipt", "part"));
    (*backend.document_record(key(root)))["children"].push_back(99);
    // The children are now P, 99 and Q in that order, which lets the files on disk show how far
    // the walk got.
    below(backend, root, backend.add_document("Q", 0, "q.ipt", "next"));
    EXPECT_EQ(error_of([&] { backend.download(root, dir.path()); }), "fake:document:99 does not exist");
    EXPECT_EQ(read(dir.path() / "asm.iam"), "root");
    EXPECT_EQ(read(dir.path() / "p.ipt"), "part");
    EXPECT_FALSE(fs::exists(dir.path() / "q.ipt"));
}

// An attachment is an ordinary document with attached_to set, so it can be read, listed and
// downloaded like the others.
TEST(FakeAttachments, ReplaceKeepsOneAttachmentPerOwnerAndFile) {
    TempDir dir;
    FakeBackend backend;
    login(backend);
    const auto owner = backend.add_document("ASM");
    const auto other = backend.add_document("OTHER");
    const auto file = dir.write("report.pdf", "v1");

    const auto first = backend.attach_file(owner, file);
    // The code is the file name without its extension. Although a user is logged in, the
    // attachment is checked out to nobody, unlike a document made by a save.
    EXPECT_EQ(backend.read_document(first, {"document_code", "document_file_name", "checked_out_by", "attached_to"}),
              (Value{{"document_code", "report"}, {"document_file_name", "report.pdf"}, {"checked_out_by", nullptr},
                     {"attached_to", owner.to_value()}}));
    // The same file on another owner: replacing looks at the owner as well as the file name, so
    // this must neither remove the first attachment nor be removed later.
    const auto elsewhere = backend.attach_file(other, file, true);
    // Without replace, a second attachment of the same name is added beside the first.
    const auto second = backend.attach_file(owner, file, false);
    EXPECT_EQ(backend.related_documents(owner), (std::vector<core::ErpRef>{first, second}));

    dir.write("report.pdf", "v2");
    // Replacing removes both earlier ones of this owner, not just the latest, and makes a new
    // record, so references kept from before no longer resolve.
    const auto replaced = backend.attach_file(owner, file, true);
    EXPECT_EQ(backend.related_documents(owner), (std::vector<core::ErpRef>{replaced}));
    EXPECT_THROW(backend.read_document(first, {}), core::ErpServerError);
    EXPECT_EQ(backend.related_documents(other), (std::vector<core::ErpRef>{elsewhere}));

    // The attachment comes along: free in the check-in analysis, downloaded with its owner.
    EXPECT_EQ(backend.analyse_check_in(owner).info.back().ref, replaced);
    EXPECT_TRUE(backend.analyse_check_out(owner).items.back().allowed);
    backend.download(owner, dir.path() / "ws");
    EXPECT_EQ(read(dir.path() / "ws" / "report.pdf"), "v2");
}

TEST(FakeAttachments, FailuresChangeNothing) {
    TempDir dir;
    FakeBackend backend;
    const auto owner = backend.add_document("ASM");
    const auto file = dir.write("a.pdf", "x");
    backend.attach_file(owner, file);
    // Two documents at this point, the owner and its attachment. Both failing calls must leave
    // that number alone, the first even though it asks to replace.
    const std::size_t before = backend.document_count();
    EXPECT_THROW(backend.attach_file(owner, dir.path() / "missing.pdf", true), std::filesystem::filesystem_error);
    EXPECT_THROW(backend.attach_file(core::ErpRef("fake", "document", 99), file), core::ErpServerError);
    EXPECT_EQ(backend.document_count(), before);
    // A product (or template) owner is neither looked up nor changed.
    const auto made = backend.attach_file(core::ErpRef("fake", "product_template", 1234), file);
    // The reference is stored as given: no template 1234 was ever created here.
    EXPECT_EQ(backend.read_document(made, {"attached_to"})["attached_to"]["kind"], "product_template");
}
