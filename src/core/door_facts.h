// The door's facts the platform needs, from the door's own readers.
#pragma once

#include "platform/config/door_facts.h"

DoorFacts DoorFactsForPlatform();
