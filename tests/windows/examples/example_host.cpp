// Runs the configuration-tool example (examples/c/list_adapters.c, its main renamed) against
// a simulated machine: the real DLL is loaded and redirected to the machine first, so the
// example's own LoadLibrary finds that copy.  Its standard output must equal the expected
// text that the documentation shows.
//
//   example_host MACHINE.json EXPECTED.txt
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "description/machine_file.h"
#include "host/library.h"
#include "sim/machine.h"

extern "C" int velmar3_example_main(void);

namespace {

bool ReadText(const std::string& path, std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    text.clear();
    int c;
    while ((c = std::fgetc(file)) != EOF) {
        if (c != '\r') {
            text += static_cast<char>(c);
        }
    }
    std::fclose(file);
    return true;
}

// The example's exit status and everything it wrote to standard output.
int RunExample(std::string& output) {
    char dir[MAX_PATH], path[MAX_PATH];
    GetTempPathA(sizeof dir, dir);
    GetTempFileNameA(dir, "vm3", 0, path);

    std::fflush(stdout);
    int saved = _dup(_fileno(stdout));
    int capture = _open(path, _O_WRONLY | _O_TRUNC | _O_CREAT, _S_IREAD | _S_IWRITE);
    _dup2(capture, _fileno(stdout));
    _close(capture);

    int status = velmar3_example_main();

    std::fflush(stdout);
    _dup2(saved, _fileno(stdout));
    _close(saved);
    ReadText(path, output);
    DeleteFileA(path);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: example_host MACHINE.json EXPECTED.txt\n");
        return 2;
    }
    sim::MachineConfig config;
    std::string error;
    if (!description::LoadMachineFile(argv[1], config, error)) {
        std::printf("FAIL: %s\n", error.c_str());
        return 1;
    }
    std::string expected;
    if (!ReadText(argv[2], expected)) {
        std::printf("FAIL: %s cannot be read\n", argv[2]);
        return 1;
    }

    sim::Machine machine(config);
    host::Bind(&machine);
    host::Library library;
    if (!library.Load("", error)) {
        std::printf("FAIL: %s\n", error.c_str());
        return 1;
    }
    std::string output;
    int status = RunExample(output);
    bool unloaded = library.Unload();
    host::Bind(nullptr);

    int failures = 0;
    if (status != 0) {
        std::printf("FAIL: the example exited with %d\n", status);
        ++failures;
    }
    if (output != expected) {
        std::printf("FAIL: the example printed\n%s\ninstead of\n%s\n", output.c_str(),
                    expected.c_str());
        ++failures;
    }
    for (const std::string& name : machine.LeftoverDosNames()) {
        std::printf("FAIL: DOS name left behind: %s\n", name.c_str());
        ++failures;
    }
    if (!unloaded) {
        std::printf("FAIL: velmar3.dll stayed loaded: the example did not free it\n");
        ++failures;
    }
    if (failures == 0) {
        std::printf("%s", output.c_str());
    }
    return failures == 0 ? 0 : 1;
}
