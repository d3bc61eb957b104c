// The journal ordalis-slow-device keeps with --journal=FILE, read back: each
// write that reached a backing file with its bytes, each range it zeroed, and
// each flush's start and end, in the order the layer met them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace ordalis::bench {

// One record, as the layer writes it: type (1 byte), seconds on the steady
// clock (double), flush id (u64), offset (i64), size (u64), the path's length
// (u32), the path, then for a write its bytes.
struct JournalRecord {
  char type = 0;           // 'W' a write, 'Z' a range zeroed, 'B' a flush begins, 'E' it ends
  double seconds = 0;      // std::chrono::steady_clock, as the process reading it sees it
  std::uint64_t flush = 0; // which flush, for 'B' and 'E'
  std::int64_t offset = 0;
  std::uint64_t size = 0;
  std::string path;        // in the layer, "/stick.img"
  long bytes_at = -1;      // where a write's bytes start in the journal file
};

// Every whole record of the file, in order; a record cut short at the end (a
// layer that did not end cleanly) is left out. False when it cannot be read.
inline bool ReadJournal(const std::string& file, std::vector<JournalRecord>& records) {
  std::FILE* in = std::fopen(file.c_str(), "rb");
  if (in == nullptr) return false;
  for (;;) {
    JournalRecord record;
    std::uint32_t path_size = 0;
    if (std::fread(&record.type, 1, 1, in) != 1 || std::fread(&record.seconds, sizeof record.seconds, 1, in) != 1 ||
        std::fread(&record.flush, sizeof record.flush, 1, in) != 1 ||
        std::fread(&record.offset, sizeof record.offset, 1, in) != 1 ||
        std::fread(&record.size, sizeof record.size, 1, in) != 1 ||
        std::fread(&path_size, sizeof path_size, 1, in) != 1 || path_size > 4096) {
      break;
    }
    record.path.resize(path_size);
    if (path_size > 0 && std::fread(record.path.data(), 1, path_size, in) != path_size) break;
    if (record.type == 'W') {
      record.bytes_at = std::ftell(in);
      if (std::fseek(in, static_cast<long>(record.size), SEEK_CUR) != 0) break;
      // fseek goes past the end without a word: the end is checked by a read.
      if (record.size > 0) {
        if (std::fseek(in, -1, SEEK_CUR) != 0) break;
        char last = 0;
        if (std::fread(&last, 1, 1, in) != 1) break;
      }
    }
    records.push_back(std::move(record));
  }
  std::fclose(in);
  return true;
}

}  // namespace ordalis::bench
