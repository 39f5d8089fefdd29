// A fresh call state in a temporary node directory with a headless console and virtual clock.
#pragma once

#include <gtest/gtest.h>

#include "core/door_state.h"
#include "node_dir.h"
#include "platform/console/console.h"
#include "platform/machine/clock.h"
#include "platform/machine/machine.h"
#include "sharefile/shared_text_file.h"

class DoorFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    machine_reset();
    WallTime start;
    start.year = 2026;
    start.month = 12;
    start.day = 22;
    start.hour = 12;
    clock_use_virtual(start);
    console_reset_headless();
    ResetDoorState();
    AssignShared(door.dropFile, "HXDOORS.DAT");
    AssignShared(door.limitFile, "HXQUORVX.LMT");
  }
  void TearDown() override { clock_use_real(); }

  NodeDir node;
};
