// Options of the jemalloc allocator the Linux program is linked with, read at its first
// allocation (the MALLOC_CONF environment variable still adds to them).
//
// thp:always backs the heap with transparent huge pages. Reading a structure and uploading it
// touch tens of megabytes of fresh heap in a few hundred milliseconds; page by page that is one
// fault per 4 KiB (about 18,000 in the validation run at 1,000 parts, a sixth of its processor
// time), against one per 2 MiB here. The price is the unused part of the last huge page of each
// arena, hence
//
// narenas:1, one arena for every thread (each keeps its own cache of small blocks in front of
// it): the program's few threads seldom allocate at once, and each further arena would hold a
// partly used huge page of its own. Together about 4 MB at the run's peak, a constant rather
// than a share of the data.
extern "C" {
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): the allocator's own hook.
__attribute__((used)) const char* malloc_conf = "thp:always,narenas:1";
}
