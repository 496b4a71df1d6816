// Options of the jemalloc allocator the Linux program is linked with, read at its first
// allocation (the MALLOC_CONF environment variable still adds to them).
//
// Transparent huge pages are left to the system's setting (jemalloc asks for none itself).
// Asking for them (thp:always) was meant to save page faults while a structure is read and
// uploaded, but measured side by side on the validation run at 1,000 parts it saves no
// processor time that the run's spread does not hide, and it holds the unused part of the
// last huge page of each arena: about 5.5 MB more at the peak (98 MB against 92.5 MB).
//
// narenas:1, one arena for every thread (each keeps its own cache of small blocks in front of
// it): the program's few threads seldom allocate at once, so further arenas save no time.
extern "C" {
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): the allocator's own hook.
__attribute__((used)) const char* malloc_conf = "narenas:1";
}
