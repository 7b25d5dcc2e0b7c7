// Group files of a test's plant written by code, through the server's own file code: the one
// writer behind the test trees' WritePlant.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "client/RecordHeader.h"
#include "server/Zarn/dbfiles.h"
#include "server/Zarn/model.h"

namespace plant_files {

// One record to write; what is not given stays zero.
struct Record {
  std::string group;
  uint8_t type;
  std::string name;
  unsigned index = 0;     // requested index; 0 takes the next free one
  double value = 0;
  uint32_t flags = 0;
  uint16_t ioServer = 0;  // not 0: the record starts with "value invalid"
};

// Loads the record types of defaultDir and builds the database of server in memory with the
// records, group by group, type by type; the caller saves and frees it. Wrap the call in
// ASSERT_NO_FATAL_FAILURE.
inline void Build(const char* server, const std::string& defaultDir, const std::string& dbDir,
                  const std::vector<Record>& records) {
  ASSERT_EQ(InitDatabase(server), 0);
  SetDatabaseDirs(defaultDir, dbDir);
  ASSERT_GT(LoadRecTypes((defaultDir + "/RecTypes.dat").c_str()), 0);
  for (const Record& p : records) {
    DbGroup* g = AddGroup(p.group.c_str());
    ASSERT_TRUE(g);
    DbItem* item = FindItem(g, p.type);
    if (!item) item = AddItem(g, p.type, GetGlobRecordSize(p.type));
    ASSERT_TRUE(item);
    std::vector<uint8_t> data(size_t(item->dataSize), 0);
    RecordData d(data.data(), data.size());
    d.Put<double>(RecHead::Value, p.value);
    d.Put<uint32_t>(RecHead::Flags, p.flags);
    d.Put<uint16_t>(CommonRec::IoServerId, p.ioServer);
    ASSERT_TRUE(AddRecord(item, p.name.c_str(), p.index, g->number, data.data(), data.size()));
  }
}

}  // namespace plant_files
