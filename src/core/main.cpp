// hxquorvx: the door's entry point.
#include "core/call_flow.h"
#include "core/door_facts.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  platform_start(argc, argv, DoorFactsForPlatform());
  RunCall();
}
