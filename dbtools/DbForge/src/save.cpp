// Saving the record being edited: the lock tries, the write by name, the rename through the Tag
// field and the question on leaving an edited record.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "client/faultlog.h"
#include "client/records.h"
#include "client/serverlist.h"
#include "client/transport.h"
#include "dbtools/DbForge/dbforge.h"
#include "dbtools/DbForge/src/forge_internal.h"

using namespace forge;

int DoSaveIt() {
  if (nItemSelLevel != DBF_LEVEL_RECORD && !GbSingleRecordMode) return 0;
  int size = RecordSize(GuRecType);
  // A record whose read failed has no image to save.
  if (size < 4 || !GszRecord[0] || !gRecordRead) return 0;
  GbRecordModified = 0;
  GbDataChanged = 1;
  // The lock is tried five times; the write goes out also without it.
  std::uint16_t index = 0;
  bool locked = false;
  for (int i = 0; i < 5 && !locked; ++i) {
    std::uint16_t got = 0;
    locked = CSQuery(10, GszServer, GszGroup, GuRecType, GszRecord, &got, nullptr, size,
                     nullptr) == 1;
    if (locked) index = got;
    else usleep(10000);
  }
  std::uint16_t type = static_cast<std::uint16_t>(GuRecType);
  std::memcpy(GstTempRec, &index, 2);
  std::memcpy(GstTempRec + 2, &type, 2);
  std::uint16_t written = index;
  int status = CSQuery(8, GszServer, GszGroup, GuRecType, GszRecord, &written, nullptr, size,
                       GstTempRec);
  if (status != 1) {
    FaultLog("DbForge", "Error writing to record");
    return status;
  }
  if (GbNameModified) {
    GbNameModified = 0;
    BuildDynTree();
    if (PtTreeItem_t* item = FindListItem(GszGroup, GuRecType, GszRecord)) {
      PtWidget_t* tree = DbForgeWidget("DbList");
      PtTreeShow(tree, item);
      PtTreeSelect(tree, item);
    }
    if (nEditPane < DBF_PANE_TABLE) DisplayPicture(GuRecType, nEditPane);
  }
  return status;
}

void CheckSaveRecord() {
  // The text names the record where it holds "%s"; it is never used as a format.
  std::string question = Msg(30231);
  size_t at = question.find("%s");
  if (at != std::string::npos) question.replace(at, 2, Utf8(GszRecord));
  if (Ask(question) == 2) {
    GbRecordModified = 0;
    return;
  }
  DoSaveIt();
}
