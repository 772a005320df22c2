// Core-test support: each test starts from a fresh library state whose
// charset directory is a new, empty temporary folder.
#pragma once

#include <gtest/gtest.h>

#include "LunZAV43.h"
#include "fixture.h"
#include "frame/frame.h"

class FreshCharsetDir : public ::testing::Test {
protected:
    void SetUp() override {
        frameResetForTesting();
        ZAV_setCharsetPath(dir.path().c_str());
    }
    void TearDown() override { frameResetForTesting(); }
    fixture::TempDir dir;
};
