// Test support for the engine's tests: a fresh temporary drive C:, a fresh engine, and small
// helpers to look at the files of a fileblock byte by byte.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "isam/engine.h"
#include "isam/fileblock.h"
#include "platform/dosfs.h"
#include "tools/testing/temp_dir.h"

namespace tv::isam::testing {

class EngineTest : public ::testing::Test {
protected:
    EngineTest() { IsamUnitInit(); }
    ~EngineTest() override {
        IsamUnitInit();
        dos::SetFaultHook({});
        SetSaveModeHook(nullptr);
    }
    // Starts the engine with network type `net`; the test fails when it does not start.
    void Start(uint8_t net = kNetSingleUser) {
        ASSERT_GE(BTInitIsam(net, kBufferHeapLimited), 8) << engine().IsamError;
    }
    static KeyDescrSet Keys(std::initializer_list<KeyDescr> keys) {
        KeyDescrSet set{};
        int k = 1;
        for (const KeyDescr& d : keys) set[k++] = d;
        return set;
    }
    int16_t Error() const { return engine().IsamError; }

    tv::testing::TempDir dir;
};

}  // namespace tv::isam::testing
