// A small stand-in program for the tests: exits with the code it is given, optionally after a pause.
// Usage: zu_probe EXITCODE [MILLISECONDS]
#include <chrono>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv) {
    const int code = argc > 1 ? std::atoi(argv[1]) : 0;
    if (argc > 2) std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[2])));
    return code;
}
