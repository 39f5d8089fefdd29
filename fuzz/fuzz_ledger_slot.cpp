// A slot of the table kept in the lock file, as any user who may write the bulletin directory
// could leave it: decoded, and a slot that decodes is encoded back to the same table.
#include <cstddef>
#include <cstdint>
#include <string>

#include "game/top_ten_ledger.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size < 8192 ? size : 8192);
  Ledger ledger;
  if (!DecodeLedgerSlot(bytes, ledger)) return 0;
  if (ledger.generation == 0 || ledger.lines < 0 || ledger.lines > 10) __builtin_trap();
  Ledger again;
  if (!DecodeLedgerSlot(EncodeLedgerSlot(ledger), again)) __builtin_trap();
  if (again.generation != ledger.generation || again.lines != ledger.lines) __builtin_trap();
  for (int i = 1; i <= ledger.lines; ++i)
    if (!(again.line[i] == ledger.line[i])) __builtin_trap();
  return 0;
}
