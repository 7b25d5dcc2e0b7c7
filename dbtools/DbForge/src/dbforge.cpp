// DbForge's frame: command line, access check, the main window, the database tree, the choice
// of server, the tabs, the File and New menus and the exit sequence.
#include "dbtools/DbForge/dbforge.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/access.h"
#include "client/codepage.h"
#include "client/faultlog.h"
#include "client/menus.h"
#include "client/msgtext.h"
#include "client/records.h"
#include "client/serverlist.h"
#include "client/transport.h"
#include "dbtools/DbForge/recpict.h"
#include "dbtools/DbForge/table.h"
#include "dbtools/DbForge/src/forge_internal.h"
#include "platform/gui/events.h"
#include "platform/gui/fonts.h"
#include "platform/gui/pictures.h"
#include "suite/dvlapp.h"
#include "suite/dvldial.h"
#include "suite/dvlpaths.h"
#include "suite/dvlsrvlist.h"
#include "toolkit/qvmsg.h"

int GuRecType = DBF_NO_TYPE;
char GszRecord[DBF_NAME_MAX + 1];
int nItemSelLevel = DBF_LEVEL_NONE;
int nEditPane = 0;
std::uint8_t GstTempRec[DBF_RECORD_MAX];
int GbSingleRecordMode, GbRecordModified, FlagChange, GbDataChanged, GbNameModified;

namespace forge {

PtWidget_t* gWindow = nullptr;
bool gRecordRead = false;
std::uint8_t gReadImage[DBF_RECORD_MAX];
bool gReadImageValid = false;
std::string gNamedAtServer;
void KeepReadImage(bool valid) {
  gReadImageValid = valid;
  if (valid) std::memcpy(gReadImage, GstTempRec, sizeof gReadImage);
}
std::string gYes = "Yes", gNo = "No";
DbTreeNode* gNodes = nullptr;
unsigned gTreeBuilds = 0;  // counts the tree's rebuilds (its nodes freed and made anew)
PtTreeItem_t* server = nullptr;  // the first group's item

std::string Utf8(const char* cp866) {
  if (!cp866) return {};
  std::string out(std::strlen(cp866) * 3 + 1, '\0');
  cp866_to_unc(cp866, out.data(), static_cast<int>(out.size()));
  out.resize(std::strlen(out.c_str()));
  return out;
}

std::string Cp866(const char* utf8) {
  if (!utf8) return {};
  std::string out(std::strlen(utf8) + 1, '\0');
  unc_to_cp866(utf8, out.data(), static_cast<int>(out.size()));
  out.resize(std::strlen(out.c_str()));
  return out;
}

std::string Msg(int number) { return Utf8(GetMsg(number, nullptr)); }

int Ask(const std::string& question) {
  return PtAskQuestion(gWindow, "DbForge", question.c_str(), nullptr, gYes.c_str(), gNo.c_str(),
                       nullptr, 1);
}

int AskTwo(const std::string& question, const std::string& yes, const std::string& no, int def) {
  return PtAskQuestion(gWindow, "DbForge", question.c_str(), "helv12", yes.c_str(), no.c_str(),
                       nullptr, def);
}

void SetTag(const char* utf8) {
  if (PtWidget_t* tag = DbForgeWidget("Tag")) {
    PtSetResource(tag, Pt_ARG_TEXT_STRING, utf8, 0);
  }
}

int RecordSize(int recordType) {
  int size = ZarnSizeof(recordType);
  return size > 0 && size <= DBF_RECORD_MAX ? size : -1;
}

void SetSaveAllowed(bool allowed) {
  if (PtWidget_t* save = DbForgeWidget("SaveIt")) {
    PtSetResource(save, Pt_ARG_FLAGS, allowed ? 0 : Pt_BLOCKED | Pt_GHOST, Pt_BLOCKED | Pt_GHOST);
  }
}

bool MayBuild() {
  int level = CurrentAccessLevelAM();
  bool refused = level < 128;
  if (!refused && level < 240) {
    // The disable bits of whoever is logged in now, read where he is held: the server built,
    // else his own (none known: nobody, refused; bits that cannot be read: refused, told why).
    const UserDisableBitsHeld held = UserDisableBitsWhereHeldAM(GszUserName, GszServer);
    refused = (held.bits & 0x8) != 0;
    if (held.how != DisableBitsRead::Read) {
      DvlRefuseRightsUnread(gWindow, "DbForge", GszUserName, held.asked.c_str(), held.how,
                            nullptr, held.notHeld.empty() ? nullptr : held.notHeld.c_str());
      return false;
    }
  }
  if (refused) {
    FaultLog("DbForge", GetMsg(28030, nullptr));
    PtAskQuestion(gWindow, "DbForge", Msg(28030).c_str(), nullptr, "OK", nullptr, nullptr, 1);
  }
  return !refused;
}

bool SaveGroups() {
  if (CSQuery(14, GszServer, nullptr, 0, nullptr, nullptr, nullptr, 0, nullptr) == 1) {
    GbDataChanged = 0;
    return true;
  }
  TellFailure(28104, {Utf8(GszServer)});
  return false;
}

void TellFailure(int number, std::initializer_list<std::string> values) {
  std::string text = Msg(number);
  size_t from = 0;
  for (const std::string& v : values) {
    size_t at = text.find("%s", from);
    if (at == std::string::npos) break;
    text.replace(at, 2, v);
    from = at + v.size();
  }
  FaultLog("DbForge", Cp866(text.c_str()).c_str());
  PtAskQuestion(gWindow, "DbForge", text.c_str(), nullptr, "OK", nullptr, nullptr, 1);
}

}  // namespace forge

using namespace forge;

PtWidget_t* DbForgeWindow() { return gWindow; }
PtWidget_t* DbForgeWidget(const char* name) {
  return gWindow ? ApGetWidgetPtr(gWindow, name) : nullptr;
}

int forge::ReadForgeOptions(int argc, char** argv, std::string* server, std::string* session,
                            std::string* tooLong, int* limit) {
  int opt;
  opterr = 0;
  optind = 1;
  int refused = 0;
  // A name longer than its field names another record, group or server once cut: refused whole.
  auto take = [&](char* into, std::size_t size, int message) {
    if (std::strlen(optarg) < size) {
      std::snprintf(into, size, "%s", optarg);
    } else if (!refused) {
      refused = message;
      *tooLong = optarg;
      *limit = static_cast<int>(size) - 1;
    }
  };
  char serverName[SERVER_NAME_MAX + 1] = "";
  while ((opt = getopt(argc, argv, "D:G:R:T:I:s:x:y:h:w:S:")) != -1) {
    switch (opt) {
      case 'D': take(serverName, sizeof serverName, 28008); break;
      case 'G': take(GszGroup, sizeof GszGroup, 30265); break;
      case 'R': take(GszRecord, sizeof GszRecord, 30265); break;
      case 'T': {
        // A type number beyond a byte (or no number) is no record type: refused, never
        // wrapped onto another type's record of the same name.
        char* end = nullptr;
        errno = 0;
        long type = std::strtol(optarg, &end, 10);
        if (end != optarg && !*end && errno == 0 && type >= 0 && type <= DBF_NO_TYPE) {
          GuRecType = static_cast<int>(type);
        } else if (!refused) {
          refused = 25508;
          *tooLong = optarg;
          *limit = 0;
        }
        break;
      }
      case 'I': *session = optarg; break;
      default: break;
    }
  }
  *server = serverName;
  return refused;
}

int InitDbBuild(int argc, char** argv) {
  std::string server, session, tooLong;
  int limit = 0;
  int badName = ReadForgeOptions(argc, argv, &server, &session, &tooLong, &limit);
  // The session identifier: -I, else the process id (the client library's default).
  if (std::atoi(session.c_str()) > 0)
    _GuSessionId = static_cast<std::uint16_t>(std::atoi(session.c_str()));
  char name[] = "DbForge";
  DvlAppInit(name);
  if (badName) {
    std::string text(tooLong.size() + 512, '\0');
    QvFormatMsg(text.data(), static_cast<int>(text.size()), badName, tooLong.c_str(),
                std::to_string(limit).c_str());
    FaultLog("DbForge", text.c_str());
    std::fprintf(stderr, "DbForge: %s\n", Utf8(text.c_str()).c_str());
    std::exit(1);
  }
  if (!server.empty()) std::snprintf(GszServer, sizeof GszServer, "%s", server.c_str());
  SetPictServer(GszServer);
  // The database builder: level 128 and up, and no disable bit 0x8 below level 240, read as
  // every save and build will read it: where the server built holds the user, else his own.
  bool refused = GuAccessLevel < 128;
  if (!refused && GuAccessLevel < 240) {
    const UserDisableBitsHeld held = UserDisableBitsWhereHeldAM(GszUserName, GszServer);
    refused = (held.bits & 0x8) != 0;
    if (held.how != DisableBitsRead::Read) {
      // Rights that cannot be read open nothing: the reason in the log, as for a refusal.
      FaultLog("DbForge", DvlRightsUnreadText(GszUserName, held.asked.c_str(), held.how,
                                              held.notHeld.empty() ? nullptr : held.notHeld.c_str())
                              .c_str());
      std::exit(0);
    }
  }
  if (refused) {
    FaultLog("DbForge", GetMsg(28030, nullptr));
    std::exit(0);
  }
  gYes = Msg(30219);
  gNo = Msg(30220);
  return 0;
}

bool ReadCurrentRecord() {
  int size = RecordSize(GuRecType);
  bool ok = size > 0 && GszRecord[0] &&
            CSQuery(6, GszServer, GszGroup, GuRecType, GszRecord, nullptr, nullptr, size,
                    GstTempRec) == 1;
  if (!ok) std::memset(GstTempRec, 0, sizeof GstTempRec);
  gRecordRead = ok;
  KeepReadImage(ok);
  SetSaveAllowed(ok);
  return ok;
}

namespace {

int FollowTick(PtWidget_t*, void*, PtCallbackInfo_t*) {
  FollowServerRecord();
  return Pt_CONTINUE;
}

int WindowOp(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* ev = info ? static_cast<PhWindowEvent_t*>(info->cbdata) : nullptr;
  if (!ev) return Pt_CONTINUE;
  if (ev->event_f == Ph_WM_HELP) DovrelHelp("Developers Guide/dbforge.html");
  else if (ev->event_f == Ph_WM_CLOSE) ExitSequence();
  return Pt_CONTINUE;
}

int TreeSel(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  if (GbSingleRecordMode || !info || !info->cbdata) return Pt_CONTINUE;
  if (HoldTreeClick()) return Pt_CONTINUE;
  auto* cb = static_cast<PtTreeCallback_t*>(info->cbdata);
  auto* item = static_cast<PtTreeItem_t*>(cb->item);
  auto* node = item ? static_cast<DbTreeNode*>(PtTreeItemData(item)) : nullptr;
  if (!node) return Pt_CONTINUE;
  // What was clicked, copied before the saves below: saving a renamed record rebuilds the
  // tree, which frees every node and item.
  const int level = node->level;
  const int recordType = node->recordType;
  char group[84] = "", record[84] = "";
  if (level == DBF_LEVEL_RECORD) {
    std::snprintf(group, sizeof group, "%s", node->parent->parent->name);
    std::snprintf(record, sizeof record, "%s", node->name);
  } else if (level == DBF_LEVEL_TYPE) {
    std::snprintf(group, sizeof group, "%s", node->parent->name);
  } else {
    std::snprintf(group, sizeof group, "%s", node->name);
  }
  const unsigned builds = gTreeBuilds;
  if (GbRecordModified) {
    CheckSaveRecord();
    if (GbRecordModified) {
      // The save was asked for and did not go through (told already, or cancelled): the
      // record and its edits stay current. A record renamed and not yet saved has no item
      // of its name: no other record stays marked as the one shown.
      PtWidget_t* tree = DbForgeWidget("DbList");
      if (PtTreeItem_t* own = FindListItem(GszGroup, GuRecType, GszRecord))
        PtTreeSelect(tree, own);
      else
        PtTreeClearSelection(tree);
      return Pt_CONTINUE;
    }
  }
  if (FlagChange) {
    chk_saveDB();
    if (FlagChange) {
      // Table rows not written (told already) or the question closed: the table and its rows
      // stay, and so does the item they belong to.
      PtWidget_t* tree = DbForgeWidget("DbList");
      const char* record = nItemSelLevel == DBF_LEVEL_RECORD ? GszRecord : nullptr;
      if (PtTreeItem_t* own = FindListItem(GszGroup, GuRecType, record)) PtTreeSelect(tree, own);
      else PtTreeClearSelection(tree);
      return Pt_CONTINUE;
    }
  }
  if (gTreeBuilds != builds) {
    // The tree was rebuilt: the clicked item is found again by its names and selected.
    PtTreeItem_t* again = nullptr;
    if (level == DBF_LEVEL_RECORD || level == DBF_LEVEL_TYPE) {
      again = FindListItem(group, recordType, level == DBF_LEVEL_RECORD ? record : nullptr);
    } else {
      for (DbTreeNode* n = gNodes; n && !again; n = n->next)
        if (n->level == level && std::strcmp(n->name, group) == 0) again = n->item;
    }
    if (!again) return Pt_CONTINUE;  // gone meanwhile: the saved record stays selected
    PtWidget_t* tree = DbForgeWidget("DbList");
    PtTreeShow(tree, again);
    PtTreeSelect(tree, again);
  }
  GszGroup[0] = GszRecord[0] = '\0';
  GuRecType = DBF_NO_TYPE;
  nItemSelLevel = level;
  if (level == DBF_LEVEL_RECORD) {
    std::snprintf(GszGroup, sizeof GszGroup, "%.80s", group);
    GuRecType = recordType;
    std::snprintf(GszRecord, sizeof GszRecord, "%.80s", record);
    bool read = ReadCurrentRecord();
    SetTag(Utf8(GszRecord).c_str());
    GbNameModified = 0;
    if (nEditPane == DBF_PANE_TABLE) nEditPane = 0;
    if (read) {
      DisplayPicture(GuRecType, nEditPane);
    } else {
      // Nothing of another record is offered for saving under this name.
      FaultLog("DbForge", "Error reading record");
      ClearPane();
    }
  } else {
    std::snprintf(GszGroup, sizeof GszGroup, "%.80s", group);
    if (level == DBF_LEVEL_TYPE) GuRecType = recordType;
    ClearPane();
    SetTag(" ");
    GbNameModified = 0;
    if (level == DBF_LEVEL_TYPE && nEditPane == DBF_PANE_TABLE) DisplayPictureTable(GuRecType);
  }
  return Pt_CONTINUE;
}

int ServerSel(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* cb = info ? static_cast<PtListCallback_t*>(info->cbdata) : nullptr;
  if (!cb || !cb->item || !cb->item_len) return Pt_CONTINUE;
  std::string name(cb->item, cb->item_len);
  std::string chosen = Cp866(name.c_str());
  if (chosen == GszServer) return Pt_CONTINUE;
  // A name typed longer than a server name is no server's: cut, it would name another server,
  // whose database would be shown and changed for it. Told; the server in force stays.
  if (chosen.size() >= sizeof GszServer) {
    if (PtWidget_t* box = DbForgeWidget("ServerSel"))
      PtSetResource(box, Pt_ARG_TEXT_STRING, Utf8(GszServer).c_str(), 0);
    TellFailure(28008, {name});
    return Pt_CONTINUE;
  }
  // Edits belong to the server they were read from: offered for saving there first (the one
  // record of single-record mode too); a save that does not go through, or the question
  // cancelled, keeps the server (and the edits).
  if (GbRecordModified) {
    CheckSaveRecord();
    if (GbRecordModified) {
      if (PtWidget_t* box = DbForgeWidget("ServerSel"))
        PtSetResource(box, Pt_ARG_TEXT_STRING, Utf8(GszServer).c_str(), 0);
      return Pt_CONTINUE;
    }
  }
  if (FlagChange) {
    chk_saveDB();
    if (FlagChange) {  // rows not written: the server (and the rows) stay
      if (PtWidget_t* box = DbForgeWidget("ServerSel"))
        PtSetResource(box, Pt_ARG_TEXT_STRING, Utf8(GszServer).c_str(), 0);
      return Pt_CONTINUE;
    }
  }
  // Records written on the server being left reach its disk only by its own save of the
  // groups: asked now, for that server (never sent to the one chosen). A save that does not
  // go through, or the question cancelled or closed, keeps the server; the flag then belongs
  // to the server chosen.
  if (GbDataChanged) {
    static const std::string cancel = Msg(30240);
    int answer = PtAskQuestion(gWindow, "DbForge", Msg(30230).c_str(), nullptr, gYes.c_str(),
                               gNo.c_str(), cancel.c_str(), 1);
    bool stay = answer != 1 && answer != 2;
    if (answer == 1) stay = !MayBuild() || !SaveGroups();
    if (stay) {
      if (PtWidget_t* box = DbForgeWidget("ServerSel"))
        PtSetResource(box, Pt_ARG_TEXT_STRING, Utf8(GszServer).c_str(), 0);
      return Pt_CONTINUE;
    }
    GbDataChanged = 0;
  }
  // The record image and the pane are the other server's: no save writes them here, and the
  // pane goes before the layouts it was drawn from.
  ClearPane();
  gRecordRead = false;
  KeepReadImage(false);
  SetSaveAllowed(false);
  if (!GbSingleRecordMode) {
    // The new tree shows nothing selected, and nothing is: a delete or copy never acts on the
    // names of what was selected on the server left. A copy made there keeps its own source
    // in its clipboard.
    GszGroup[0] = GszRecord[0] = '\0';
    GuRecType = DBF_NO_TYPE;
    nItemSelLevel = DBF_LEVEL_NONE;
    GbNameModified = 0;
    SetTag(" ");
  }
  std::snprintf(GszServer, sizeof GszServer, "%s", chosen.c_str());
  SetPictServer(GszServer);
  BuildDynTree();
  if (GbSingleRecordMode) {
    // The one record, as the server now chosen holds it: never the other server's image.
    if (PtTreeItem_t* item = FindListItem(GszGroup, GuRecType, GszRecord))
      PtTreeSelect(DbForgeWidget("DbList"), item);
    if (ReadCurrentRecord()) DisplayPicture(GuRecType, nEditPane);
    else FaultLog("DbForge", "Error reading record");
  }
  return Pt_CONTINUE;
}

int SetPic(PtWidget_t* tab, void*, PtCallbackInfo_t*) {
  const char* data = static_cast<const char*>(PtGetData(tab, Pt_ARG_USER_DATA, nullptr));
  const char* hash = data ? std::strchr(data, '#') : nullptr;
  if (!hash) return Pt_CONTINUE;
  int number = std::atoi(hash + 1);
  if (FlagChange) {
    chk_saveDB();
    if (FlagChange) return Pt_CONTINUE;  // rows not written: the table and its rows stay
  }
  if (number == 30232) {
    if (GbSingleRecordMode) {
      ClearPane();
      return Pt_CONTINUE;
    }
    // The table takes the record image for its rows: the form's edits are offered for saving
    // first, as on leaving the record; one not saved (refused, or the question cancelled)
    // keeps the form and its edits.
    if (GbRecordModified && nEditPane != DBF_PANE_TABLE) {
      CheckSaveRecord();
      if (GbRecordModified) return Pt_CONTINUE;
    }
    nEditPane = DBF_PANE_TABLE;
    DisplayPictureTable(GuRecType);
    return Pt_CONTINUE;
  }
  if (number < 30201 || number > 30203) return Pt_CONTINUE;
  const bool tableShown = nEditPane == DBF_PANE_TABLE;
  nEditPane = number - 30201;
  if (nItemSelLevel != DBF_LEVEL_RECORD && !GbSingleRecordMode) {
    // No record to draw the section for: a table shown goes (its rows were offered for saving
    // above) and the pane stays empty until a record is chosen, which shows this section.
    if (tableShown) ClearPane();
    return Pt_CONTINUE;
  }
  if (!gRecordRead) {
    // Left the table with a row chosen (the table cleared the image), or the record of
    // single-record mode not read from the server now chosen: the row's record is taken as
    // pasted onto the row, else as the server holds it. Not read: no form of another
    // record's image.
    int position = GbSingleRecordMode ? -1 : isNewPoint(GszRecord);
    if (position >= 0 && PastedImage(AreaPoint[position])) {
      gRecordRead = true;
      KeepReadImage(false);
      SetSaveAllowed(true);
    } else if (!ReadCurrentRecord()) {
      FaultLog("DbForge", "Error reading record");
      ClearPane();
      return Pt_CONTINUE;
    }
  }
  DisplayPicture(GuRecType, nEditPane);
  return Pt_CONTINUE;
}

int FileMenu(PtWidget_t* button, void*, PtCallbackInfo_t*) {
  const char* tag = DvlDialogMenu(button, nullptr, nullptr, "@File.dial");
  if (!tag) return Pt_CONTINUE;
  switch (tag[0]) {
    case 'B': case 'R':
      if (!MayBuild()) break;
      if (CSQuery(13, GszServer, nullptr, 0, nullptr, nullptr, nullptr, 0, nullptr) != 1)
        TellFailure(28104, {Utf8(GszServer)});
      break;
    case 'S':
      if (!MayBuild()) break;
      if (nEditPane == DBF_PANE_TABLE && FlagChange && save_DB()) FlagChange = 0;
      SaveGroups();
      break;
    case 'E': ExitSequence(); break;
    default: break;
  }
  return Pt_CONTINUE;
}

int NewMenu(PtWidget_t* button, void*, PtCallbackInfo_t*) {
  if (GbSingleRecordMode) return Pt_CONTINUE;
  const char* tag = DvlDialogMenu(button, nullptr, nullptr, "@New.dial");
  if (tag && tag[0] == '0') DoNewGroup();
  else if (tag && tag[0] == '1') DoNewRecord();
  return Pt_CONTINUE;
}

int EditButton(PtWidget_t*, void* data, PtCallbackInfo_t*) {
  reinterpret_cast<void (*)()>(data)();
  return Pt_CONTINUE;
}

int cb_resize(PtWidget_t*, void*, PtCallbackInfo_t*) {
  TableResize();
  FitFormToPane();
  return Pt_CONTINUE;
}

int SaveItCB(PtWidget_t*, void*, PtCallbackInfo_t*) {
  DoSaveIt();
  return Pt_CONTINUE;
}

// The Tag field names the record: a character without a code in the database's code page is
// refused as in every text of the record, and so is a name longer than the server keeps one
// (80 characters), which cut to that length would be another record's name for the save to
// write. Told in a box; the field keeps the name it had.
int TagVerify(PtWidget_t* tag, void* data, PtCallbackInfo_t* info) {
  Cp866TextVerify(tag, data, info);
  auto* cb = info ? static_cast<PtTextCallback_t*>(info->cbdata) : nullptr;
  if (!cb || !cb->doit || !cb->text) return Pt_CONTINUE;
  const std::string name = Cp866(cb->text);
  if (name.size() <= static_cast<std::size_t>(DBF_NAME_MAX)) return Pt_CONTINUE;
  cb->doit = 0;
  std::string text(name.size() + 512, '\0');
  QvFormatMsg(text.data(), static_cast<int>(text.size()), 30265, name.c_str(),
              std::to_string(DBF_NAME_MAX).c_str());
  PtAskQuestion(gWindow, "DbForge", Utf8(text.c_str()).c_str(), nullptr, "OK", nullptr, nullptr, 1);
  return Pt_CONTINUE;
}

int ChangeTag(PtWidget_t* tag, void*, PtCallbackInfo_t*) {
  if (GbSingleRecordMode || nItemSelLevel != DBF_LEVEL_RECORD) return Pt_CONTINUE;
  std::string name = Cp866(PtGetString(tag, Pt_ARG_TEXT_STRING));
  if (name == GszRecord) return Pt_CONTINUE;
  // The name the record has at the server: a Tag typed back to it renames nothing.
  if (!GbNameModified) gNamedAtServer = GszRecord;
  std::snprintf(GszRecord, sizeof GszRecord, "%s", name.c_str());
  GbNameModified = name != gNamedAtServer ? 1 : 0;
  GbRecordModified = 1;
  return Pt_CONTINUE;
}

std::string TypeLabel(int recordType, bool* found) {
  char* name = RecordTypeName(GszServer, recordType);
  *found = name != nullptr;
  if (!name) return {};
  std::string s(name);
  std::free(name);
  while (!s.empty() && (s.back() == ';' || s.back() == ' ')) s.pop_back();
  static const char* const kBuiltIn[] = {"Numeric", "Logical", "Text", "Accumulator", "Status",
                                         "Telemetry"};
  for (int i = 0; i < 6; ++i)
    if (s == kBuiltIn[i]) return Msg(30151 + i);
  return Utf8(s.c_str());
}

void FreeNodes() {
  while (gNodes) {
    DbTreeNode* next = gNodes->next;
    delete gNodes;
    gNodes = next;
  }
  server = nullptr;
}

DbTreeNode** gTail = &gNodes;
DbTreeNode* AddNode(PtWidget_t* tree, int level, DbTreeNode* parent, const char* name,
                    int recordType, const std::string& label, PtTreeItem_t* after) {
  auto node = new DbTreeNode;
  node->level = level;
  node->parent = parent;
  std::snprintf(node->name, sizeof node->name, "%s", name);
  node->recordType = recordType;
  node->item = PtTreeAllocItem(tree, label.c_str(), -1, -1);
  PtTreeItemSetData(node->item, node);
  if (after) PtTreeAddAfter(tree, node->item, after);
  else PtTreeAddFirst(tree, node->item, parent ? parent->item : nullptr);
  *gTail = node;
  gTail = &node->next;
  return node;
}

}  // namespace

int PointCount() {
  std::uint16_t count = 0;
  if (CSQuery(12, GszServer, nullptr, 0, nullptr, &count, nullptr, 0, nullptr) != 1) return 0;
  return count;
}

int PointCountOfType(const char* group, int recordType) {
  std::uint16_t count = 0;
  if (CSQuery(44, GszServer, group, recordType, nullptr, &count, nullptr, 0, nullptr) != 1) return 0;
  return count;
}

namespace {
// The type menu's selector for the types a group holds records of.
constexpr int kTypesOfTheGroup = 1;
}  // namespace

void BuildDynTree() {
  PtWidget_t* tree = DbForgeWidget("DbList");
  char count[16];
  std::snprintf(count, sizeof count, "%05d", PointCount());
  if (PtWidget_t* label = DbForgeWidget("Count")) PtSetResource(label, Pt_ARG_TEXT_STRING, count, 0);
  BuildZozodizServerList();
  if (!tree) return;
  PtTreeRemoveAll(tree);
  FreeNodes();
  ++gTreeBuilds;
  gTail = &gNodes;
  if (GbSingleRecordMode) {
    DbTreeNode* g = AddNode(tree, DBF_LEVEL_GROUP, nullptr, GszGroup, 0, Utf8(GszGroup), nullptr);
    server = g->item;
    bool found = false;
    std::string label = TypeLabel(GuRecType, &found);
    if (!found) return;
    DbTreeNode* t = AddNode(tree, DBF_LEVEL_TYPE, g, GszGroup, GuRecType, label, nullptr);
    AddNode(tree, DBF_LEVEL_RECORD, t, GszRecord, GuRecType, Utf8(GszRecord), nullptr);
    return;
  }
  bool known = false;
  for (ServerListEntry* e = _GstServerList; e; e = e->next)
    if (std::strcmp(e->name, GszServer) == 0) known = true;
  if (!known) return;
  char* groups = GroupMenu(GszServer, MENU_SELECT_ALL);
  PtTreeItem_t* lastGroup = nullptr;
  for (int gi = 0, gn = MenuItemCount(groups); gi < gn; ++gi) {
    std::string gname = GetMenuItem(groups, gi);
    DbTreeNode* g = AddNode(tree, DBF_LEVEL_GROUP, nullptr, gname.c_str(), 0, Utf8(gname.c_str()),
                            lastGroup);
    if (!server) server = g->item;
    lastGroup = g->item;
    // The types the group holds records of (any selector but 255 with a group name): a type
    // it does not hold has no item here; a new record of one is begun from "New record",
    // whose menu offers every type.
    char* types = RecordTypeMenu(GszServer, gname.c_str(), kTypesOfTheGroup);
    PtTreeItem_t* lastType = nullptr;
    for (int ti = 0, tn = MenuItemCount(types); ti < tn; ++ti) {
      char* tag = GetMenuTag(types, ti);
      int type = tag ? std::atoi(tag) : 0;
      bool found = false;
      char label[160];
      std::snprintf(label, sizeof label, "%s [ %u ]", TypeLabel(type, &found).c_str(),
                    static_cast<unsigned>(PointCountOfType(gname.c_str(), type)));
      DbTreeNode* t = AddNode(tree, DBF_LEVEL_TYPE, g, gname.c_str(), type, label, lastType);
      lastType = t->item;
      char* records = RecordMenu(GszServer, gname.c_str(), type, MENU_SELECT_ALL);
      PtTreeItem_t* lastRecord = nullptr;
      for (int ri = 0, rn = MenuItemCount(records); ri < rn; ++ri) {
        std::string rname = GetMenuItem(records, ri);
        lastRecord = AddNode(tree, DBF_LEVEL_RECORD, t, rname.c_str(), type, Utf8(rname.c_str()),
                             lastRecord)->item;
      }
      std::free(records);
    }
    std::free(types);
  }
  std::free(groups);
}

PtTreeItem_t* FindListItem(const char* group, int recordType, const char* record) {
  for (DbTreeNode* n = gNodes; n; n = n->next) {
    if (n->level != DBF_LEVEL_RECORD || n->recordType != recordType) continue;
    DbTreeNode* g = n->parent ? n->parent->parent : nullptr;
    if (!g || std::strcmp(g->name, group) != 0) continue;
    if (record && *record) {
      if (std::strcmp(n->name, record) == 0) return n->item;
    } else {
      return n->parent->item;
    }
  }
  return nullptr;
}

namespace {

PhArea_t AreaOf(const char* name) {
  PhArea_t a{};
  if (PtWidget_t* w = DbForgeWidget(name)) PtWidgetArea(w, &a);
  return a;
}

void Place(const char* name, int x, int y, int w, int h) {
  PtWidget_t* widget = DbForgeWidget(name);
  if (!widget) return;
  const PhPoint_t pos{static_cast<short>(x), static_cast<short>(y)};
  const PhDim_t dim{static_cast<unsigned short>(std::max(1, w)), static_cast<unsigned short>(std::max(1, h))};
  PtSetResource(widget, Pt_ARG_POS, &pos, 0);
  PtSetResource(widget, Pt_ARG_DIM, &dim, 0);
}

// The frame as the picture places it, taken once: the server box keeps its margin from the
// window's right edge, the tree and the record pane take the window's height below the rows,
// the pane and its tabs the width beside the tree.
struct FrameLayout {
  bool taken = false;
  PhArea_t server{}, tree{}, tab{}, pane{};
  int serverMargin = 0, paneMargin = 0, bottomMargin = 0, serverFrom = 0, tabGap = 0;
};
FrameLayout gFrame;
constexpr const char* kTabs[] = {"TAB1", "TAB2", "TAB3", "TAB4"};
// The least width of the server box: a server's name whole beside its button.
constexpr int kLeastServerBox = 150;

void TakeFrameLayout() {
  PhArea_t window{};
  PtWidgetArea(gWindow, &window);
  gFrame.server = AreaOf("ServerSel");
  gFrame.tree = AreaOf("DbList");
  gFrame.tab = AreaOf("TAB1");
  gFrame.pane = AreaOf("RecordData");
  gFrame.serverMargin = window.size.w - (gFrame.server.pos.x + gFrame.server.size.w);
  gFrame.paneMargin = window.size.w - (gFrame.pane.pos.x + gFrame.pane.size.w);
  gFrame.bottomMargin = window.size.h - (gFrame.pane.pos.y + gFrame.pane.size.h);
  const PhArea_t count = AreaOf("Count"), second = AreaOf("TAB2");
  gFrame.serverFrom = count.pos.x + count.size.w + 8;
  gFrame.tabGap = second.pos.x - (gFrame.tab.pos.x + gFrame.tab.size.w);
  gFrame.taken = true;
}

// The window laid out to its size (never less than its least size).
void LayOutWindow() {
  if (!gWindow || !gFrame.taken) return;
  PhArea_t window{};
  PtWidgetArea(gWindow, &window);
  const int w = window.size.w, h = window.size.h;
  const FrameLayout& f = gFrame;
  const int server = std::clamp(w - f.serverMargin - f.serverFrom, kLeastServerBox, int(f.server.size.w));
  Place("ServerSel", w - f.serverMargin - server, f.server.pos.y, server, f.server.size.h);
  const int below = h - f.bottomMargin;
  Place("DbList", f.tree.pos.x, f.tree.pos.y, f.tree.size.w, below - f.tree.pos.y);
  const int paneWidth = w - f.paneMargin - f.pane.pos.x;
  // The tabs share the pane's width, the last to its edge.
  const int tab = (paneWidth - 3 * f.tabGap) / 4;
  for (int i = 0; i < 4; ++i) {
    const int x = f.tab.pos.x + i * (tab + f.tabGap);
    Place(kTabs[i], x, f.tab.pos.y, i < 3 ? tab : f.pane.pos.x + paneWidth - x, f.tab.size.h);
  }
  Place("RecordData", f.pane.pos.x, f.pane.pos.y, paneWidth, below - f.pane.pos.y);
}

int WindowResized(PtWidget_t*, void*, PtCallbackInfo_t*) {
  LayOutWindow();
  return Pt_CONTINUE;
}

// The room a tree keeps when the window is as small as it goes: a few of its rows.
constexpr int kLeastTreeHeight = 120;

}  // namespace

void forge::KeepLeastSize() {
  if (!gWindow || !gFrame.taken) return;
  const FrameLayout& f = gFrame;
  // The rows above: the buttons and counter, the server box at its least width; the tabs'
  // texts whole; what the record pane shows (the form's fields, or the table's columns).
  int tab = 0;
  for (const char* name : kTabs)
    if (PtWidget_t* t = DbForgeWidget(name)) {
      const char* text = PtGetString(t, Pt_ARG_TEXT_STRING);
      const char* font = PtGetString(t, Pt_ARG_TEXT_FONT);
      if (text) tab = std::max(tab, PfTextWidth(font && *font ? font : "helv12", text, static_cast<int>(std::strlen(text))) + 16);
    }
  int paneWidth = 0, paneHeight = 0;
  PaneLeastSize(&paneWidth, &paneHeight);
  paneWidth = std::max(paneWidth, 4 * tab + 3 * f.tabGap);
  std::vector<PtWidget_t*> rows;
  for (const char* name : {"File", "New", "Copy", "Paste", "Delete", "LA1", "Count", "LA6", "Tag", "SaveIt"})
    if (PtWidget_t* w = DbForgeWidget(name)) rows.push_back(w);
  PhDim_t least{1, 1};
  PtWindowShownSize(gWindow, rows.data(), static_cast<int>(rows.size()), &least);
  const int w = std::max({int(least.w), f.serverFrom + kLeastServerBox + f.serverMargin,
                          f.pane.pos.x + paneWidth + f.paneMargin});
  const int h = std::max({int(least.h), f.tree.pos.y + kLeastTreeHeight + f.bottomMargin,
                          f.pane.pos.y + paneHeight + f.bottomMargin});
  const PhDim_t size{static_cast<unsigned short>(w), static_cast<unsigned short>(h)};
  PtWindowLeastSize(gWindow, &size);
}

int SetupDbBuild(PtWidget_t* window, void*, PtCallbackInfo_t*) {
  gWindow = window;
  DvlInitContainerText(window);
  PtAddCallback(window, Pt_CB_WINDOW, WindowOp, nullptr);
  PtSetResource(window, Pt_ARG_WINDOW_MANAGED_FLAGS, 0, Ph_WM_CLOSE);
  PtSetResource(window, Pt_ARG_WINDOW_NOTIFY_FLAGS, Ph_WM_CLOSE | Ph_WM_HELP,
                Ph_WM_CLOSE | Ph_WM_HELP);
  // The launcher's shutdown ends the program as its frame's close does.
  DvlCloseOnSignal(window);
  // Made small, the server box, the tabs and the record pane were cut off: the frame follows
  // the window's size, and the window keeps what the pane shows whole.
  TakeFrameLayout();
  PtAddCallback(window, Pt_CB_RESIZE, WindowResized, nullptr);
  LayOutWindow();
  KeepLeastSize();
  struct { const char* name; long type; PtCallbackF_t fn; } callbacks[] = {
      {"DbList", Pt_CB_TREE_SELECTION, TreeSel}, {"ServerSel", Pt_CB_SELECTION, ServerSel},
      {"TAB1", Pt_CB_ACTIVATE, SetPic},          {"TAB2", Pt_CB_ACTIVATE, SetPic},
      {"TAB3", Pt_CB_ACTIVATE, SetPic},          {"TAB4", Pt_CB_ACTIVATE, SetPic},
      {"File", Pt_CB_ACTIVATE, FileMenu},        {"New", Pt_CB_ACTIVATE, NewMenu},
      {"SaveIt", Pt_CB_ACTIVATE, SaveItCB},      {"Tag", Pt_CB_TEXT_CHANGED, ChangeTag},
      {"Tag", Pt_CB_MODIFY_VERIFY, TagVerify},
      {"RecordData", Pt_CB_RESIZE, cb_resize},
  };
  for (const auto& c : callbacks)
    if (PtWidget_t* w = DbForgeWidget(c.name)) PtAddCallback(w, c.type, c.fn, nullptr);
  struct { const char* name; void (*fn)(); } edits[] = {
      {"Copy", Copy}, {"Paste", Paste}, {"Delete", Delete}};
  for (const auto& e : edits)
    if (PtWidget_t* w = DbForgeWidget(e.name))
      PtAddCallback(w, Pt_CB_ACTIVATE, EditButton, reinterpret_cast<void*>(e.fn));
  if (PtWidget_t* list = DbForgeWidget("ServerSel")) {
    DvlInitServerList(list);
    int pos = PtListItemPos(list, Utf8(GszServer).c_str());
    if (pos > 0) PtSetResource(list, Pt_ARG_CBOX_SEL_ITEM, pos, 0);
  }
  // The record form follows the server's copy of its record.
  PtArg_t timer[2];
  PtSetArg(&timer[0], Pt_ARG_TIMER_INITIAL, 1000, 0);
  PtSetArg(&timer[1], Pt_ARG_TIMER_REPEAT, 1000, 0);
  if (PtWidget_t* follow = PtCreateWidget(PtTimer, window, 2, timer))
    PtAddCallback(follow, Pt_CB_TIMER_ACTIVATE, FollowTick, nullptr);
  SetSaveAllowed(false);
  if (GszRecord[0] && GuRecType != DBF_NO_TYPE && ReadCurrentRecord()) {
    nItemSelLevel = DBF_LEVEL_RECORD;
    SetTag(Utf8(GszRecord).c_str());
    GbSingleRecordMode = 1;
    if (PtWidget_t* tag = DbForgeWidget("Tag")) {
      PtSetResource(tag, Pt_ARG_TEXT_FLAGS, 0, Pt_EDITABLE);
    }
  } else {
    GszGroup[0] = GszRecord[0] = '\0';
    GuRecType = DBF_NO_TYPE;
  }
  BuildDynTree();
  if (GbSingleRecordMode) {
    if (PtTreeItem_t* item = FindListItem(GszGroup, GuRecType, GszRecord)) {
      PtTreeShow(DbForgeWidget("DbList"), item);
      PtTreeSelect(DbForgeWidget("DbList"), item);
    }
    DisplayPicture(GuRecType, 0);
  }
  return Pt_CONTINUE;
}

void ExitSequence(bool exitAtEnd) {
  // Edits not yet written are offered for saving first; one that does not go through keeps
  // the program open with them.
  if (GbRecordModified) {
    CheckSaveRecord();
    if (GbRecordModified) return;
  }
  if (FlagChange) chk_saveDB();
  if (FlagChange) return;
  if (GbDataChanged && Ask(Msg(30230)) == 1 && MayBuild()) SaveGroups();
  if (exitAtEnd) PtExit(0);
}
