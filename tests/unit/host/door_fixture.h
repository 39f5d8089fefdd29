// A fresh call in a temporary node directory, its host files bound.
#pragma once

#include "call/call_state.h"
#include "fresh_call.h"
#include "node_dir.h"
#include "platform/console/console.h"
#include "sharefile/shared_text_file.h"

class DoorFixture : public FreshCallTest {
 protected:
  void SetUp() override {
    FreshCallTest::SetUp();
    AssignShared(door.dropFile, "HXDOORS.DAT");
    AssignShared(door.limitFile, "HXQUORVX.LMT");
  }

  NodeDir node;
};
