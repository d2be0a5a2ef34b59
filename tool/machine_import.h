// velmar3 machine import: a machine file from what lspci printed on a real machine.
#pragma once

#include <string>
#include <vector>

namespace tool {

struct ImportOptions {
    std::string dump;     // lspci -xxx (or -x) output, "-" for standard input
    std::string listing;  // lspci -vv output, for the register sizes; "" for none
    std::string output;   // the machine file to write, "" or "-" for standard output
};

// The machine file's text, or with an output file a line saying what went there.  Throws
// BadInput for a dump or listing it cannot take, RunFailed when the file cannot be written.
std::string RunMachineImport(const ImportOptions& options);

// lspci's "-vv LISTING" spelled as the option the parser knows ("--listing LISTING"), in
// the words of machine import only.
void SpellImportWords(std::vector<std::string>& words);

}  // namespace tool
