// The load and fault runs of the board, at any size: the small ones in the suite, the large ones
// in the soak.
#pragma once

// n callers entering at the same moment while a host reads the bulletins in a loop.
void RunNodesEnteringTogether(int nodes);
// SIGKILL at random moments of the bulletin write, tries times; then one clean call.
void RunKillsDuringTheWrite(int tries);
// Callers dropping the line at random byte offsets of their call, half of them near the entry;
// rounds of `nodes` callers until `disconnects` have dropped.
void RunDisconnects(int nodes, int disconnects);
