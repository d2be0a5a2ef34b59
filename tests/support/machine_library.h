// The library loaded afresh against a simulated machine described in JSON, for tests of
// what the library does across calls, at unload and at the operating-system boundary.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "description/machine_file.h"
#include "host/library.h"
#include "host/platform.h"
#include "sim/machine.h"

// Native tests name the shared object they load; under Windows the DLL beside the program.
#ifndef VELMAR3_LIBRARY_PATH
#define VELMAR3_LIBRARY_PATH ""
#endif

namespace testing_support {

// An EEPROM description with a good checksum, configuration bytes 1 0 0 0 and three good
// copies of one node address.
inline constexpr char kEeprom[] = R"({"items":[
  {"config_area":[{"config":[1,0,0,0]},{"checksum":"auto"},{"end":true}]},{"end":true},
  {"at":"0x80"},{"node_address":"02a0c9000101","check":"auto"},
  {"node_address":"02a0c9000101","check":"auto"},{"node_address":"02a0c9000101","check":"auto"},
  {"end":true}]})";

class MachineLibrary : public ::testing::Test {
  protected:
    // Builds the machine and loads the library against it.
    void Start(const std::string& machineJson) {
        Build(machineJson);
        Load();
    }
    void Build(const std::string& machineJson) {
        sim::MachineConfig config;
        std::string error;
        ASSERT_TRUE(description::ParseMachine(machineJson, "test machine", config, error)) << error;
        machine = std::make_unique<sim::Machine>(config);
        machine->SetRecording({.journal = true, .trace = true});  // the tests read both
    }
    // Loads the library with platform (default: the machine itself) behind it.
    void Load(host::Platform* platform = nullptr) {
        host::Bind(platform ? platform : machine.get());
        std::string error;
        ASSERT_TRUE(library.Load(VELMAR3_LIBRARY_PATH, error)) << error;
    }
    void TearDown() override {
        EXPECT_TRUE(library.Unload());
        host::Bind(nullptr);
    }
    const host::Exports& lib() const { return library.exports(); }

    std::string FindAdapter(char** returned = nullptr) {
        char* text = nullptr;
        EXPECT_EQ(lib().FindAdapter(0, nullptr, &text), 1);
        if (returned) {
            *returned = text;
        }
        return text ? text : "(null)";
    }

    // Journal entries whose call begins with prefix.
    std::vector<sim::OsCall> Calls(const std::string& prefix) const {
        std::vector<sim::OsCall> out;
        for (const sim::OsCall& c : machine->journal()) {
            if (c.call.rfind(prefix, 0) == 0) {
                out.push_back(c);
            }
        }
        return out;
    }

    std::unique_ptr<sim::Machine> machine;
    host::Library library;
};

}  // namespace testing_support
