// Opens the store as a window's writer does and writes one sweep into it,
// the moment it is told to go (a byte on its standard input): for the test
// of windows that make one new store at the same moment.
//   sodrel_store_opener PATH SEGMENT
// Exit 0 when the store opened with nothing to tell and the sweep is in
// it; otherwise 1, with what a window would have told on the standard
// error.
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "history/store.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    // One byte, unbuffered: the other opener's byte is its own.
    char go = 0;
    if (read(0, &go, 1) != 1) return 2;
    std::string message;
    const auto store = history::TStore::Open(argv[1], message, std::time(nullptr));
    if (!store || !message.empty()) {
        std::fprintf(stderr, "store_opener: %s\n", message.c_str());
        return 1;
    }
    try {
        store->WriteSweep({argv[2], std::time(nullptr), 0, 1, {}, {}});
    } catch (const history::TStoreError& e) {
        std::fprintf(stderr, "store_opener: %s\n", e.what());
        return 1;
    }
    return 0;
}
