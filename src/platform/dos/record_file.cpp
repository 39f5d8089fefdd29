// Files of fixed-size records, with the run time's I/O result.
#include "platform/dos/record_file.h"

#include "platform/dos/io_result.h"

uint8_t dos_file_mode = 2;

namespace {

// An operation runs only while no result is pending; false when it must not.
bool may_run() {
  return dos_in_out_res == 0;
}

bool fail(int err) {
  if (err != kDosOk) dos_in_out_res = err;
  return err != kDosOk;
}

bool must_be_open(const RecordFile& f) {
  return !fail(f.open ? kDosOk : kRtFileNotOpen);
}

}  // namespace

// Binding opens nothing and cannot fail, so it runs even while a result is pending.
void record_assign(RecordFile& f, std::string_view path) {
  f.handle = kNoHandle;
  f.record_size = 0;
  f.open = false;
  f.name.assign(path);
}

void record_reset(RecordFile& f, uint16_t record_size) {
  if (!may_run()) return;
  if (f.open) record_close(f);
  if (!may_run()) return;
  if (record_size == 0 && fail(kDosInvalidAccess)) return;
  uint16_t handle = kNoHandle;
  if (fail(dos_open(f.name, dos_file_mode, handle))) return;
  f.handle = handle;
  f.record_size = record_size;
  f.open = true;
}

int32_t record_count(RecordFile& f) {
  if (!may_run() || !must_be_open(f)) return 0;
  uint32_t here = 0, end = 0, back = 0;
  if (fail(dos_seek(f.handle, 0, 1, here))) return 0;
  if (fail(dos_seek(f.handle, 0, 2, end))) return 0;
  if (fail(dos_seek(f.handle, int32_t(here), 0, back))) return 0;
  return int32_t(end / f.record_size);
}

void record_seek(RecordFile& f, int32_t record) {
  if (!may_run() || !must_be_open(f)) return;
  int64_t offset = int64_t(record) * f.record_size;
  if (offset < 0 || offset > INT32_MAX) {
    fail(kDosSeekError);
    return;
  }
  uint32_t position = 0;
  fail(dos_seek(f.handle, int32_t(offset), 0, position));
}

void record_read(RecordFile& f, void* record) {
  if (!may_run() || !must_be_open(f)) return;
  uint16_t done = 0;
  if (fail(dos_read(f.handle, record, f.record_size, done))) return;
  if (done < f.record_size) fail(kRtReadPastEnd);
}

void record_close(RecordFile& f) {
  if (!may_run() || !must_be_open(f)) return;
  int err = dos_close(f.handle);
  f.handle = kNoHandle;
  f.open = false;
  fail(err);
}
