// The host descriptor behind a DOS handle, for the file services kept beside the handle table.
#pragma once

#include <cstdint>

// -1 when the handle is not open.
int dos_handle_fd(uint16_t handle);
