// Entry of the larkspan executable.
#include <cstdio>
#include <cstring>

#include "common/build_info.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s %s\n", LARKSPAN_PRODUCT_NAME, LARKSPAN_VERSION);
            return 0;
        }
    }
    std::fprintf(stderr, "usage: larkspan --version\n");
    return 2;
}
