// Link resolution and the update period: every database link of the mimic is bound to its
// record through the update manager, and the window's 100 ms timer flashes objects and, once
// per update period, reads the changed records, applies the links and redraws the changed
// areas. Also the window's raw event handler.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "client/DatabaseMsgHeader.h"
#include "client/RecordHeader.h"
#include "client/faultlog.h"
#include "client/RequestType.h"
#include "client/records.h"
#include "client/serverlist.h"
#include "client/transport.h"
#include "client/updm.h"
#include "mimic/objects/dynvalues.h"
#include "mimic/objects/gobdraw.h"
#include "mimic/viewer/panelview.h"
#include "mimic/viewer/pvfields.h"
#include "toolkit/qvaltu.h"
#include "toolkit/qvnames.h"

int GnUpdateCounter = 0;
int GnHiFlashCounter = 0, GnLoFlashCounter = 0;
int GbHiFlashState = 0, GbLoFlashState = 0;
uint16_t KeyCode = 0, KeyMod = 0;

namespace {

// While the links are bound: per server, the generation of its record set asked before its
// first record was found by names (null otherwise).
std::unordered_map<std::string, std::uint32_t>* gBindGenerations = nullptr;
// Per server, the generation of its record set under which its lost links were last looked
// for by their names: a record deleted for good is asked about again only once records were
// added or deleted there, not at every period.
std::unordered_map<std::string, std::uint32_t> gLostLookedFor;

int gSkipTicks = 0;     // timer ticks to pass over
int gTimerBusy = 0;
int gExposeBusy = 0;
int16_t gRepeatCounter = 0;

bool IsIndirect(const DynRec* link, const DynDbLink* db) {
  return db->record_type == RecType::IndirectAddress && db->indirect_type != 0 &&
         link->indirect != nullptr;
}

UpdmRecNode* Watched(const DynRec* link) { return static_cast<UpdmRecNode*>(link->watched); }

// What a link takes from its record once bound to it (at the start, to another record an
// indirect address names, or found again after it was deleted and made anew): its state
// names, the momentary setting, the units of alternative-units fields and of dials and bars,
// whether it inverts, and the first application of a balloon switch.
void SetUpForRecord(DynLinkNode* node, DynRec* link, const uint8_t* rec);

// Marks a dial or bar to be computed again.
void MarkForRecalculation(Gob* gob) {
  if (GobDialData* dial = GobDial(gob)) {
    dial->flags |= DIAL_NEW_NEEDLE | DIAL_NEW_BANDS | DIAL_NEW_TICKS;
    gob->flags &= ~static_cast<uint16_t>(GOB_DRAWN);
  } else if (GobBarData* bar = GobBar(gob)) {
    bar->flags |= BAR_NEW_VALUE | BAR_NEW_BANDS | BAR_NEW_TICKS;
    gob->flags &= ~static_cast<uint16_t>(GOB_DRAWN);
  }
}

bool UsesAltUnits(const DynRec* link) {
  for (const DynField* f = link->fields; f != nullptr; f = f->next)
    if ((f->e.flag_mask & kDynFieldAltUnits) && f->e.units_index != 0) return true;
  return false;
}

// Applies a name pattern to a name of at most max characters. False when the pattern makes a
// name longer than that: no record has such a name, and the name as it stood (or cut) would be
// another record's.
bool ReplaceName(char* name, size_t max, const char* rule) {
  if (rule[0] == '\0') return true;
  char whole[256];
  std::snprintf(whole, sizeof whole, "%s", name);
  if (!Qv_replace_name(whole, rule, static_cast<int>(sizeof whole - 1))) {
    // Not applied: refused when the rule matches (a rule without a comma always does, a rule
    // "old,new" when the name holds old) and its result would not fit even the copy; left
    // as it stood only when the rule does not match.
    const char* comma = std::strchr(rule, ',');
    if (comma == nullptr) return false;
    const std::string old_text(rule, static_cast<size_t>(comma - rule));
    return old_text.empty() || std::strstr(name, old_text.c_str()) == nullptr;
  }
  if (std::strlen(whole) > max) return false;
  std::memcpy(name, whole, std::strlen(whole) + 1);
  return true;
}

// The viewer's -D, -G and -R patterns applied to a link's server, group and record names (the
// default server and the -G and -R patterns for a link that asks for them). False when a name
// cannot be formed.
bool ApplyPatterns(DynDbLink* db, int defaultServer) {
  bool formed = true;
  if (defaultServer)
    std::snprintf(db->server, sizeof db->server, "%s", GszServer);
  else
    formed = ReplaceName(db->server, sizeof db->server - 1, SrvrReplacementStr);
  formed = ReplaceName(db->group, sizeof db->group - 1, GrpReplacementStr) && formed;
  formed = ReplaceName(db->record, 80, RecReplacementStr) && formed;
  return formed;
}

// The embedded trend of a type-210 link in the inside of its rectangle or bevelled box.
void StartEmbeddedTrend(DynRec* link, Gob* gob) {
  if (gob == nullptr) return;
  if (gob->type != GT_Rect && gob->type != GT_Bevel) {
    std::printf("Embedded trend attached to wrong GOB type\n");
    return;
  }
  const GobBoxData* box = GobBox(gob);
  const int lw = box->shape.width;
  const int x = box->x1 + lw, y = box->y1 + lw;
  const int width = box->x2 - box->x1 - 2 * lw + 1, height = box->y2 - box->y1 - 2 * lw + 1;
  char file[82], options[kDynRecMaxData];
  std::snprintf(file, sizeof file, "%.81s", reinterpret_cast<const char*>(link->data));
  std::snprintf(options, sizeof options, "%.*s", kDynRecMaxData - 82,
                reinterpret_cast<const char*>(link->data + 82));
  StartTrend(file, 0, x, y, height, width, options);
}

void ResolveLink(DynLinkNode* node, DynRec* link) {
  link->h.flags &= ~(DYN_MOMENTARY | DYN_HAS_INVERT | DYN_RECORD_LOST | DYN_INDIRECT_CHANGED);
  if (link->h.type != DYN_DB_LINK) {
    link->h.flags |= DYN_NOT_LIVE;
    if (link->h.type == DYN_EMBEDDED_TREND) StartEmbeddedTrend(link, node->spGob);
    return;
  }
  DynDbLink* db = DynDbLinkOf(link);
  link->indirect = nullptr;
  if (!ApplyPatterns(db, link->h.flags & DYN_DEFAULT_SERVER)) {
    // Shown as a record that is not found: never as the record the unchanged name names.
    link->watched = nullptr;
    link->h.flags |= DYN_UNAVAILABLE;
    char text[300];
    std::snprintf(text, sizeof text, "%s.%s: the name patterns make a name too long", db->group,
                  db->record);
    FaultLog(GszAppName, text);
    return;
  }
  if (db->record_type == RecType::IndirectAddress && db->indirect_type != 0)
    CreateIndirectLink(link);
  AddToUpdmList(node, link);
  ChangeGob(link, node->spGob);
}

void GetZarnData() {
  for (ServerListEntry* e = _GstServerList; e != nullptr; e = e->next) {
    if (e->updmFirst == nullptr) continue;
    if (UpdmDoGet(e) < 0) UpdmSetInvalid(e);
  }
}

// Shows an indirect link's copy as a record that cannot be read (stars, white, an empty
// gauge), from the data of the record it showed last, and follows that record no longer: the
// address names another one now. With none shown yet only an empty head is known: the fields
// past it (a scale's end, a limit, a band's colour) stay as drawn, not read as zeros.
void ShowUnaddressed(DynLinkNode* node, DynRec* target, UpdmRecNode* last) {
  target->h.flags |= DYN_UNAVAILABLE;
  UpdmRecNode none{};
  target->watched = last != nullptr ? last : &none;
  ChangeGob(target, node->spGob);
  target->watched = nullptr;
  if (node->spGob) AddAreaToList(&node->spGob->extent, &GstPV.drawing);
}

// Re-binds the indirect links whose address changed. 1 when one was. An address that cannot
// be read, or names no record, leaves the copy shown as unreadable and is read again the next
// periods until it names a record.
int RebindIndirectLinks() {
  int rebound = 0;
  for (DynLinkNode* node = GstPV.links; node != nullptr; node = node->next)
    for (DynRec* link = node->first; link != nullptr; link = link->next) {
      if (!(link->h.flags & DYN_INDIRECT_CHANGED) || link->indirect == nullptr) continue;
      link->h.flags &= ~DYN_INDIRECT_CHANGED;
      UpdmRecNode* watched = Watched(link);
      if (watched == nullptr) continue;
      DynDbLink* db = DynDbLinkOf(link);
      auto* target = static_cast<DynRec*>(link->indirect);
      DynDbLink* tdb = DynDbLinkOf(target);
      UpdmRecNode* last = Watched(target);
      RecordAddress address{};
      if (ReadIndirectAddressInfo(db->server, db->group, db->record, UpdmNodeIndex(watched),
                                  &address) != 1) {
        link->h.flags |= DYN_INDIRECT_CHANGED;
        if (last != nullptr) ShowUnaddressed(node, target, last);
        continue;
      }
      if (last != nullptr && std::strcmp(address.server, tdb->server) == 0 &&
          std::strcmp(address.group, tdb->group) == 0 &&
          std::strcmp(address.record, tdb->record) == 0 && address.recordType == tdb->record_type)
        continue;
      static_assert(sizeof(RecordAddress) == 180);
      std::memcpy(tdb, &address, sizeof address);
      if (!AddToUpdmList(node, target)) {
        std::printf("ERROR ADDING REC %s TO UPDM LIST\n", tdb->record);
        link->h.flags |= DYN_INDIRECT_CHANGED;
        if (last != nullptr) ShowUnaddressed(node, target, last);
        continue;
      }
      ChangeGob(target, node->spGob);
      if (node->spGob) AddAreaToList(&node->spGob->extent, &GstPV.drawing);
      rebound = 1;
    }
  return rebound;
}

// The whole record just read (the record buffer) kept with its node, in place of the copy of
// the record the node's index held before.
void KeepWholeRecord(UpdmRecNode* node, int size) {
  std::free(node->userData);
  node->userData = std::malloc(static_cast<size_t>(size));
  if (node->userData != nullptr) std::memcpy(node->userData, GstDbRec, static_cast<size_t>(size));
}

// A lost link's record read anew by its names into the node its names have in the list (the
// node's index was the deleted record's). True when the record was found.
bool ReadLostRecord(const DynDbLink* db, UpdmRecNode* listed) {
  const int size = ZarnSizeof(db->record_type);
  uint16_t index = 0;
  if (size <= 0 ||
      CSQuery(REQ_READ_RECORD, db->server, db->group, db->record_type, db->record, &index, nullptr,
              size, nullptr) != DB_STATUS_DONE ||
      index == 0 || GstDbRec == nullptr)
    return false;
  std::memcpy(listed->head, GstDbRec, static_cast<size_t>(std::min(size, UPDM_HEAD_SIZE)));
  std::memcpy(listed->head, &index, 2);
  KeepWholeRecord(listed, size);
  listed->updateFlag = UPDM_CHANGED;
  return true;
}

// Looks for a lost link's record by its names: each node once a period (found: whether its
// record was). True when the link follows its record again.
bool FindLostRecord(DynLinkNode* node, DynRec* link,
                    std::unordered_map<const UpdmRecNode*, bool>* found) {
  DynDbLink* db = DynDbLinkOf(link);
  ServerListEntry* entry = LocateServer(db->server);
  UpdmRecNode* listed =
      entry ? UpdmFindRec(entry, db->group, db->record_type, db->record) : nullptr;
  if (listed == nullptr) {
    const bool bound = AddToUpdmList(node, link) != 0;
    if (!bound) link->h.flags |= DYN_RECORD_LOST | DYN_UNAVAILABLE;
    return bound;
  }
  auto [at, fresh] = found->try_emplace(listed, false);
  if (fresh) at->second = ReadLostRecord(db, listed);
  if (!at->second) return false;
  link->watched = listed;
  link->h.flags &= ~(DYN_RECORD_LOST | DYN_UNAVAILABLE);
  SetUpForRecord(node, link, static_cast<const uint8_t*>(listed->userData));
  return true;
}

void RedrawWholeWindow() {
  McStart();
  DrawGobsForExtent(nullptr, 0);
  const PhRect_t whole = PvWindowRect();
  McStop(&whole);
}

}  // namespace

// ---- binding the links ----

int AddToUpdmList(DynLinkNode* node, DynRec* link) {
  DynDbLink* db = DynDbLinkOf(link);
  if (db == nullptr) return 0;
  std::uint32_t generation = 0;
  if (gBindGenerations) {
    auto [at, fresh] = gBindGenerations->try_emplace(db->server, 0);
    if (fresh) at->second = UpdmRecordSetGeneration(db->server);
    generation = at->second;
  }
  UpdmRecNode* watched = UpdmAddRecToList(db->server, db->group, db->record_type, db->record);
  link->watched = watched;
  if (watched == nullptr) {
    link->h.flags |= DYN_UNAVAILABLE;
    return 0;
  }
  // Made now by its names (a node listed already in this binding was too).
  if (watched->namesFound == 0) watched->namesFound = generation;
  link->h.flags &= ~(DYN_UNAVAILABLE | DYN_RECORD_LOST);
  SetUpForRecord(node, link, GstDbRec);
  return 1;
}

namespace {

void SetUpForRecord(DynLinkNode* node, DynRec* link, const uint8_t* rec) {
  DynDbLink* db = DynDbLinkOf(link);
  const uint8_t unitsBefore = db->units_index;
  // Bound to another record, or to this one made anew: the state names taken before are not
  // its own.
  PvForgetRecordTexts(link);
  if (db->record_type == RecType::Logical && rec != nullptr) {
    if (PvMomentarySetting(rec) == 1)
      link->h.flags |= DYN_MOMENTARY;
    else
      link->h.flags &= ~DYN_MOMENTARY;
  }
  link->h.flags &= ~DYN_NOT_LIVE;
  if ((db->record_type == RecType::Numeric || db->record_type == RecType::Accumulator) &&
      rec != nullptr) {
    char units[NumericRec::UnitsSize + 1];
    std::memcpy(units, rec + NumericRec::Units, NumericRec::UnitsSize);
    units[NumericRec::UnitsSize] = '\0';
    db->units_index = static_cast<uint8_t>(qv_get_altu_ndx(units));
  }
  for (DynField* f = link->fields; f != nullptr; f = f->next) {
    if (f->e.dyn_type == DYN_INVERT) link->h.flags |= DYN_HAS_INVERT;
    if (f->e.dyn_type == DYN_BALLOON_SWITCH && rec != nullptr)
      DynBalloonInfoChange(link, f, rec);
    if ((f->e.flag_mask & kDynFieldAltUnits) &&
        (db->record_type == RecType::Numeric || db->record_type == RecType::Accumulator)) {
      f->e.units_index = db->units_index;
      Gob* gob = node ? node->spGob : nullptr;
      if (GobDialData* dial = GobDial(gob)) dial->units_index = db->units_index;
      if (GobBarData* bar = GobBar(gob)) bar->units_index = db->units_index;
    }
  }
  // A record made anew in other units: the scales of a dial or bar are laid out again.
  if (db->units_index != unitsBefore && node != nullptr && node->spGob != nullptr) {
    node->spGob->flags |= GOB_DAMAGED;
    MarkForRecalculation(node->spGob);
  }
}

}  // namespace

int PvRefindWatched(DynRec* link, bool* reached) {
  if (reached) *reached = false;
  UpdmRecNode* watched = Watched(link);
  DynDbLink* db = DynDbLinkOf(link);
  if (watched == nullptr || db == nullptr) return 0;
  uint16_t index = 0;
  int status = CSQuery(REQ_READ_RECORD, db->server, db->group, db->record_type, db->record,
                       &index, nullptr, 0, nullptr);
  if (status == DB_RESULT_SEND_FAILED || status == DB_RESULT_NOT_LOCATED) return 1;
  if (reached) *reached = true;
  if (status != DB_STATUS_DONE || index == 0) return 0;
  if (index == UpdmNodeIndex(watched)) return 1;
  const int size = ZarnSizeof(db->record_type);
  if (size <= 0 || CSQuery(REQ_READ_RECORD, db->server, db->group, db->record_type, db->record,
                           &index, nullptr, size, nullptr) != DB_STATUS_DONE ||
      GstDbRec == nullptr)
    return 0;
  std::memcpy(watched->head, GstDbRec, static_cast<size_t>(std::min(size, UPDM_HEAD_SIZE)));
  std::memcpy(watched->head, &index, 2);
  // The copy of the full record was the other record's.
  KeepWholeRecord(watched, size);
  return 2;
}

DynRec* CreateIndirectLink(DynRec* link) {
  DynDbLink* db = DynDbLinkOf(link);
  if (db == nullptr) return nullptr;
  DynRec* copy = AllocDynRec();
  std::memcpy(copy, link, sizeof *copy);
  copy->watched = nullptr;
  copy->indirect = nullptr;
  DynDbLink* cdb = DynDbLinkOf(copy);
  RecordAddress address{};
  const bool addressed =
      ReadIndirectAddressInfo(db->server, db->group, db->record, 0, &address) == 1;
  // An address that names no record yet leaves the copy with the names it holds (none when it
  // cannot be read), never the address record's, whose bytes are not laid out as the fields
  // are: the copy shows as unreadable, and the address is read again each period until it
  // names a record.
  std::memcpy(cdb, &address, sizeof address);
  if (!addressed) {
    if (cdb->record_type == 0) cdb->record_type = db->indirect_type;
    copy->h.flags |= DYN_UNAVAILABLE;
    link->h.flags |= DYN_INDIRECT_CHANGED;
  }
  cdb->indirect_type = 0;
  cdb->indirect_word = 0;
  // The copy takes the field entries over.
  db->field_count = 0;
  db->units_index = 0;
  link->fields = nullptr;
  link->indirect = copy;
  copy->next = link->next;
  link->next = copy;
  return copy;
}

void ResolveZarnLinks() {
  // The clock while the links are bound.
  if (GstPV.window) PtSetResource(GstPV.window, Pt_ARG_CURSOR_TYPE, Ph_CURSOR_WAIT, 0);
  std::unordered_map<std::string, std::uint32_t> generations;
  gBindGenerations = &generations;
  gLostLookedFor.clear();
  for (DynLinkNode* node = GstPV.links; node != nullptr; node = node->next) {
    for (DynRec* link = node->first; link != nullptr; link = link->next)
      PvTakeTemplates(link, node->spGob);
    // The chain grows while it is walked (indirect links go in after theirs): those are bound
    // by their own link.
    for (DynRec* link = node->first; link != nullptr; link = link->next) {
      ResolveLink(node, link);
      if (link->indirect != nullptr) {
        auto* target = static_cast<DynRec*>(link->indirect);
        target->h.flags &= ~(DYN_MOMENTARY | DYN_HAS_INVERT);
        if (link->h.flags & DYN_INDIRECT_CHANGED) {
          ShowUnaddressed(node, target, nullptr);
        } else {
          AddToUpdmList(node, target);
          ChangeGob(target, node->spGob);
        }
        link = target;
      }
    }
  }
  gBindGenerations = nullptr;
  BuildBalloonGobList(&GsBalloonInfo, GstPV.links);
  UpdmRegisterList(nullptr);
  if (HoldUpdates) {
    ForceCompleteUpdate(2);
    HoldUpdates = 0;
    RedrawWholeWindow();
  }
  if (GstPV.window) PtSetResource(GstPV.window, Pt_ARG_CURSOR_TYPE, CursorInfo.type, 0);
}

void PvUnregisterAll() {
  UpdmUnregisterList(nullptr);
  UpdmFreeRecList(nullptr);
}

// ---- the update period ----

void ForceCompleteUpdate(int rounds) {
  if (rounds <= 0) rounds = 1;
  for (int round = 0; round < rounds; ++round) {
    for (DynLinkNode* node = GstPV.links; node != nullptr; node = node->next)
      for (DynRec* link = node->first; link != nullptr; link = link->next) {
        if (link->h.type != DYN_DB_LINK || (link->h.flags & DYN_NOT_LIVE) || !Watched(link))
          continue;
        Watched(link)->updateFlag = UPDM_CHANGED;
        if (node->spGob) {
          node->spGob->flags |= GOB_DAMAGED;
          MarkForRecalculation(node->spGob);
        }
        DynDbLink* db = DynDbLinkOf(link);
        if (!IsIndirect(link, db)) ChangeGob(link, node->spGob);
      }
    if (round + 1 < rounds) DrawGobsForExtent(nullptr, 0);
  }
  BuildBalloonGobList(&GsBalloonInfo, GstPV.links);
  DrawGobsForExtent(nullptr, 0);
  UpdmClearUpdateFlag(nullptr);
}

void UpdateList() {
  const int balloons = GnShowBalloons;
  // Settings a record's balloon switch takes over lay the balloons out anew.
  const BalloonSettings balloonSettings = GsBalloonInfo;
  GetZarnData();
  FreeAreaList();
  const bool unitsChanged = qv_unit_system_has_changed(nullptr) != 0;
  if (unitsChanged) HoldUpdates = 1;
  bool indirectChanged = false;
  // Changes come by index: a changed watched record is looked for by its names once after
  // records may have been added or deleted on its server (asked once a server, after the
  // changes were read), not at every change.
  // The record set's generation of each server, asked once a period; a mimic has a server or
  // two, found by name without making a key a record.
  std::vector<std::pair<const char*, std::uint32_t>> generations;
  auto GenerationOf = [&generations](const char* server) {
    for (const auto& [name, generation] : generations)
      if (std::strcmp(name, server) == 0) return generation;
    generations.emplace_back(server, UpdmRecordSetGeneration(server));
    return generations.back().second;
  };
  // The changed records whose index is in doubt are asked about together, a few requests a
  // server; one the answer does not confirm is looked for by its names on its own below.
  {
    std::vector<std::pair<const char*, std::vector<UpdmRecNode*>>> doubted;
    std::unordered_set<const UpdmRecNode*> listed;
    for (DynLinkNode* node = GstPV.links; node != nullptr; node = node->next)
      for (DynRec* link = node->first; link != nullptr; link = link->next) {
        if (link->h.type != DYN_DB_LINK || (link->h.flags & DYN_NOT_LIVE)) continue;
        UpdmRecNode* watched = Watched(link);
        if (watched == nullptr || watched->updateFlag != UPDM_CHANGED) continue;
        DynDbLink* db = DynDbLinkOf(link);
        if (IsIndirect(link, db)) continue;
        const std::uint32_t generation = GenerationOf(db->server);
        if (generation == 0 || UpdmNamesConfirmed(watched, generation)) continue;
        if (!listed.insert(watched).second) continue;
        auto at = std::find_if(doubted.begin(), doubted.end(), [db](const auto& s) {
          return std::strcmp(s.first, db->server) == 0;
        });
        if (at == doubted.end()) at = doubted.insert(doubted.end(), {db->server, {}});
        at->second.push_back(watched);
      }
    for (auto& [server, nodes] : doubted) {
      std::vector<int> holds(nodes.size());
      UpdmIndexesHoldNames(server, nodes.data(), int(nodes.size()), holds.data());
      const std::uint32_t generation = GenerationOf(server);
      for (std::size_t i = 0; i < nodes.size(); ++i)
        if (holds[i] == 1) nodes[i]->namesFound = generation;
    }
  }
  std::unordered_map<const UpdmRecNode*, int> found;
  std::unordered_map<const UpdmRecNode*, bool> lostFound;
  bool resubscribe = false;
  // The servers whose lost links were looked for, or lost, at this period.
  std::vector<const char*> lostServers;
  auto NoteLost = [&lostServers](const char* server) {
    for (const char* name : lostServers)
      if (std::strcmp(name, server) == 0) return;
    lostServers.push_back(server);
  };
  for (DynLinkNode* node = GstPV.links; node != nullptr; node = node->next) {
    Gob* gob = node->spGob;
    int changed = 0;
    for (DynRec* link = node->first; link != nullptr; link = link->next) {
      if (link->h.type != DYN_DB_LINK || (link->h.flags & DYN_NOT_LIVE)) continue;
      if (link->h.flags & DYN_RECORD_LOST) {
        // Shown as unreadable since; its record found again (made anew, read again): at
        // its index now, shown from this period on. Looked for only when records were added
        // or deleted on its server since it was last looked for.
        const char* server = DynDbLinkOf(link)->server;
        const std::uint32_t generation = GenerationOf(server);
        const auto looked = gLostLookedFor.find(server);
        if (generation == 0 || (looked != gLostLookedFor.end() && looked->second == generation))
          continue;
        NoteLost(server);
        if (FindLostRecord(node, link, &lostFound)) {
          resubscribe = true;
          changed |= ChangeGob(link, gob);
        }
        continue;
      }
      UpdmRecNode* watched = Watched(link);
      if (watched == nullptr) continue;
      if (watched->updateFlag == UPDM_INVALID)
        link->h.flags |= DYN_UNAVAILABLE;
      else
        link->h.flags &= ~DYN_UNAVAILABLE;
      DynDbLink* db = DynDbLinkOf(link);
      bool recordChanged = watched->updateFlag != UPDM_SEEN;
      if (IsIndirect(link, db)) {
        if (recordChanged) link->h.flags |= DYN_INDIRECT_CHANGED;
        // An address that named no record is read again until it does.
        if (link->h.flags & DYN_INDIRECT_CHANGED) indirectChanged = true;
        continue;
      }
      if (recordChanged && watched->updateFlag == UPDM_CHANGED) {
        auto [at, fresh] = found.try_emplace(watched, 1);
        if (fresh) {
          const std::uint32_t generation = GenerationOf(db->server);
          if (!UpdmNamesConfirmed(watched, generation)) {
            bool reached = false;
            at->second = PvRefindWatched(link, &reached);
            if (reached && at->second != 0) watched->namesFound = generation;
          }
        }
        if (at->second == 2) {
          // Made anew at another index, perhaps in other units.
          resubscribe = true;
          SetUpForRecord(node, link, static_cast<const uint8_t*>(watched->userData));
        }
        if (at->second == 0) {
          // Deleted since the link was bound (or not read), its index perhaps another
          // record's: the object shows the record as missing (no number, no value colour),
          // and the index is followed no longer; its names are looked for again once records
          // were added or deleted on its server.
          link->h.flags |= DYN_UNAVAILABLE | DYN_RECORD_LOST;
          changed |= ChangeGob(link, gob);
          link->watched = nullptr;
          NoteLost(db->server);
          continue;
        }
      }
      if (unitsChanged && !recordChanged && UsesAltUnits(link)) {
        recordChanged = true;
        if (gob) {
          gob->flags |= GOB_DAMAGED;
          MarkForRecalculation(gob);
        }
      }
      if (recordChanged || (link->h.flags & DYN_EVERY_PERIOD))
        changed |= ChangeGob(link, gob);
    }
    if (gob == nullptr) continue;
    if (changed && !unitsChanged) AddAreaToList(&gob->extent, &GstPV.drawing);
    if (gob->type == GT_Bar && (gob->flags & GOB_MOVE_BUDDIES)) {
      UpdateBuddyGobs(gob);
      gob->flags &= ~static_cast<uint16_t>(GOB_MOVE_BUDDIES);
    }
  }
  for (const char* server : lostServers) gLostLookedFor[server] = GenerationOf(server);
  if (GnHiFlashCounter > 1) {
    ShowHideAllHiFlash(GbHiFlashState, 0);
    GbHiFlashState = ~GbHiFlashState;
    GnHiFlashCounter = 0;
  }
  if (GnLoFlashCounter > 4) {
    ShowHideAllLoFlash(GbLoFlashState, 0);
    GbLoFlashState = ~GbLoFlashState;
    GnLoFlashCounter = 0;
  }
  // Every area is cleared before it is drawn, whatever changed in it: a text is antialiased
  // (and so is much else), and drawn over its old self its edges darken and keep a fringe of
  // its former colour. The fill costs little beside the objects' own drawing.
  DrawAreaList();
  FreeAreaList();
  if (unitsChanged) {
    McStart();
    if (HoldUpdates) {
      ForceCompleteUpdate(2);
      HoldUpdates = 0;
    }
    DrawGobsForExtent(nullptr, 0);
    const PhRect_t whole = PvWindowRect();
    McStop(&whole);
  } else if (balloons != GnShowBalloons ||
             (GnShowBalloons && std::memcmp(&balloonSettings, &GsBalloonInfo,
                                            sizeof balloonSettings) != 0)) {
    RedrawWholeWindow();
  }
  if (indirectChanged) {
    const int rebound = RebindIndirectLinks();
    DrawAreaList();
    FreeAreaList();
    if (rebound) {
      BuildBalloonGobList(&GsBalloonInfo, GstPV.links);
      resubscribe = true;
    }
  }
  if (resubscribe) UpdmRegisterList(nullptr);
  UpdmClearUpdateFlag(nullptr);
}

// ---- the window's raw events ----

namespace {

void TimerTick() {
  if (gSkipTicks > 0) {
    --gSkipTicks;
    PtTimerArm(GstPV.window, 100);
    return;
  }
  if (gExposeBusy) {
    std::printf("busyE!\n");
    PtTimerArm(GstPV.window, 100);
    return;
  }
  PtTimerArm(GstPV.window, 100);
  gTimerBusy = 1;
  McStart();
  GnUpdateCounter += 100;
  if (GnUpdateCounter < GstPV.mimic.updatePeriod) {
    if (++GnHiFlashCounter > 1) {
      ShowHideAllHiFlash(GbHiFlashState, 1);
      GbHiFlashState = ~GbHiFlashState;
      GnHiFlashCounter = 0;
    }
    if (++GnLoFlashCounter > 4) {
      ShowHideAllLoFlash(GbLoFlashState, 1);
      GbLoFlashState = ~GbLoFlashState;
      GnLoFlashCounter = 0;
    }
  } else {
    ++GnHiFlashCounter;
    ++GnLoFlashCounter;
    UpdateList();
    GnUpdateCounter = 0;
    // Every program started and ended since is reaped.
    int status;
    while (waitpid(-1, &status, WNOHANG) > 0) {
    }
  }
  if (GlBalloonsUpdate) {
    const PhRect_t whole = PvWindowRect();
    McStop(&whole);
    GlBalloonsUpdate = 0;
  } else {
    McStop(nullptr);
  }
  gTimerBusy = 0;
}

void Expose(PhEvent_t* event) {
  gExposeBusy = 1;
  if (damaged_idx > 0) {
    std::printf("damaged_idx = %d, mcStarted = %d!\n", damaged_idx, mcStarted);
    damaged_idx = 0;
  }
  PhRect_t* rects = PhGetRects(event);
  for (int i = 0; rects != nullptr && i < event->num_rects; ++i) McDrawGob(&rects[i]);
  if (event->num_rects == 0) McDrawGob(&event->rect);
  PgFlush();
  gExposeBusy = 0;
}

}  // namespace

int RawEventHandler(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  PhEvent_t* event = info ? info->event : nullptr;
  if (event == nullptr) return Pt_CONTINUE;
  const auto* pointer = static_cast<const PhPointerEvent_t*>(PhGetData(event));
  auto NotePosition = [&] {
    if (pointer) GstPV.pos = pointer->pos;
  };
  switch (event->type) {
    case Ph_EV_TIMER: TimerTick(); break;
    case Ph_EV_EXPOSE: Expose(event); break;
    case Ph_EV_WM: {
      const auto* we = static_cast<const PhWindowEvent_t*>(PhGetData(event));
      if (we && (we->event_f & Ph_WM_TOFRONT)) RedrawWholeWindow();
      if (we && (we->event_f & Ph_WM_MOVE)) gSkipTicks = 1;
      break;
    }
    case Ph_EV_PTR_MOTION_NOBUTTON:
      NotePosition();
      if (pointer) TestAndMarkControlPlace(pointer->pos.x, pointer->pos.y, 0);
      break;
    case Ph_EV_BUT_PRESS:
      NotePosition();
      if (KeyCode != 0 || pointer == nullptr) break;
      if (pointer->buttons == Ph_BUTTON_SELECT && pointer->click_count == 1) {
        GstPV.phase = PV_PHASE_SELECT;
        ++gSkipTicks;
        ProcessClick();
        if (gSkipTicks > 0) --gSkipTicks;
      } else if (pointer->buttons == Ph_BUTTON_MENU) {
        GstPV.phase = PV_PHASE_MENU;
      }
      break;
    case Ph_EV_BUT_RELEASE:
      NotePosition();
      if (event->subtype != Ph_EV_RELEASE_REAL || KeyCode != 0 || pointer == nullptr) break;
      GstPV.phase = PV_PHASE_RELEASE;
      ++gSkipTicks;
      if (pointer->buttons == Ph_BUTTON_MENU)
        add_gob_menu();
      else
        ProcessClick();
      if (gSkipTicks > 0) --gSkipTicks;
      break;
    case Ph_EV_BUT_REPEAT:
      NotePosition();
      if (--gRepeatCounter > 0) break;
      if (KeyCode == 0) {
        GstPV.phase = PV_PHASE_REPEAT;
        ProcessClick();
      }
      gRepeatCounter = ButtonRepeatInterval;
      break;
    case Ph_EV_KEY: {
      const auto* key = static_cast<const PhKeyEvent_t*>(PhGetData(event));
      if (key == nullptr) break;
      const bool down = key->key_flags & Pk_KF_Key_Down;
      const bool repeat = key->key_flags & Pk_KF_Key_Repeat;
      if (KeyCode == 0 && down && !repeat) {
        if (KeyMod == 0 && (key->key_mods & (Pk_KM_Shift | Pk_KM_Ctrl)) &&
            (key->key_sym == Pk_Shift_L || key->key_sym == Pk_Shift_R ||
             key->key_sym == Pk_Control_L || key->key_sym == Pk_Control_R)) {
          KeyMod = static_cast<uint16_t>(key->key_sym);
          break;
        }
        KeyCode = static_cast<uint16_t>(key->key_cap);
        ProcessKey(0);
      } else if (down && repeat && key->key_cap == KeyCode && KeyCode != 0) {
        ProcessKey(1);
      } else if (!down && KeyCode != 0 && key->key_cap == KeyCode) {
        ProcessKey(2);
        KeyCode = KeyMod = 0;
      } else if (!down && KeyMod != 0 && key->key_sym == KeyMod) {
        if (KeyCode != 0) ProcessKey(2);
        KeyCode = KeyMod = 0;
      }
      break;
    }
    default: break;
  }
  return Pt_CONTINUE;
}
