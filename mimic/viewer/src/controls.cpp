// The operator's clicks and hot keys: the object under the pointer, its pressed look, the
// controls of its database links and its action links, the cursor over control places.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "client/RecordHeader.h"
#include "client/faultlog.h"
#include "client/msgtext.h"
#include "client/updm.h"
#include "mimic/objects/extent.h"
#include "mimic/viewer/panelview.h"
#include "mimic/viewer/pvactions.h"
#include "mimic/viewer/pvcontrols.h"
#include "toolkit/qvaltu.h"

namespace {

// A control place: the inclusive rectangle of a controllable object.
struct ControlPlace {
  int32_t left, right, top, bottom;
};
std::vector<ControlPlace> GlDynList;
bool gOnControl = false;

// A push-button whose "1" went out at the press (by a click or by its hot key): its "0" is owed
// to the release, whatever became of the object or the mimic in between. The link is kept as a
// copy (a reload frees the original) beside the original's address, used only to find it in
// the release's walk.
struct Pushed {
  const DynRec* original;
  DynRec copy;
};
std::vector<Pushed> gClickPushed, gKeyPushed;

void NotePushed(std::vector<Pushed>& pushed, const DynRec* link) {
  Pushed p{link, *link};
  p.copy.next = nullptr;
  p.copy.fields = nullptr;
  p.copy.watched = nullptr;
  p.copy.indirect = nullptr;
  pushed.push_back(p);
}

// Sends the "0" owed to the link (all of them for NULL); true when one was owed.
bool ReleasePushed(std::vector<Pushed>& pushed, const DynRec* link) {
  bool owed = false;
  for (size_t i = 0; i < pushed.size();) {
    if (link != nullptr && pushed[i].original != link) {
      ++i;
      continue;
    }
    Pushed p = pushed[i];
    pushed.erase(pushed.begin() + static_cast<std::ptrdiff_t>(i));
    PvControlReleased(&p.copy, "0");
    owed = true;
  }
  return owed;
}

bool IsAction(int32_t type) { return type >= 201 && type <= 214; }
bool IsDbLink(const DynRec* link) {
  const DynDbLink* db = DynDbLinkOf(const_cast<DynRec*>(link));
  return db != nullptr && db->record_type != 0 && db->record_type != 255;
}
bool IsControlEntry(uint16_t type) { return (type >= 80 && type <= 84) || (type >= 86 && type <= 88); }

bool Controllable(const DynLinkNode* node) {
  const DynRec* first = node->first;
  if (first == nullptr) return false;
  if (first->h.type == DYN_DB_LINK) {
    for (const DynRec* r = first; r != nullptr; r = r->next)
      if (r->h.type == DYN_DB_LINK && (r->h.flags & DYN_OPERATOR_CONTROL)) return true;
    return false;
  }
  const int32_t t = first->h.type;
  return (t >= 201 && t <= 207) || t == 209 || t == 213 || t == 214;
}

bool HiddenOrDisabled(const Gob* gob) { return gob->flags & (GOB_HIDDEN | GOB_DISABLED); }

// A momentary logical record's push-button: an operator control carrying its value.
bool Momentary(const DynRec* link) {
  constexpr int32_t both = static_cast<int32_t>(DYN_MOMENTARY) | DYN_CARRIES_VALUE;
  if ((link->h.flags & both) != both) return false;
  const auto* node = static_cast<const UpdmRecNode*>(link->watched);
  if (node == nullptr) return false;
  uint16_t states;
  std::memcpy(&states, node->head + LogicalRec::StateCount, 2);
  return states == 2;
}

// The name of the record's unit in the active alternative unit system, or NULL.
const char* AltUnits(const DynRec* link) {
  if (AltUnitsID == 0) return nullptr;
  const DynDbLink* db = DynDbLinkOf(const_cast<DynRec*>(link));
  if (db == nullptr || db->units_index == 0) return nullptr;
  const AltUnitEntry* e = AltUnitsSysTab[AltUnitsID][db->units_index];
  return e ? e->name : nullptr;
}

// Shows or clears the pressed look: the object's extent is cleared and drawn again. Drawn over
// itself a text let go kept its pressed dark ground (it has none of its own to cover it), and
// antialiased edges darken.
void PressedLook(Gob* gob, bool on) {
  if (on)
    MarkGOBSet(gob);
  else
    ClearGOBSet(gob);
  McStart();
  DrawGobsForExtent(&gob->extent, 0);
  McStop(nullptr);
}

// Whether a link that requires Ctrl may act: no key held and Ctrl the noted modifier.
bool CtrlHeld() { return KeyCode == 0 && (KeyMod == Pk_Control_L || KeyMod == Pk_Control_R); }

void Press() {
  // A release that never came owes its "0"s first.
  ReleasePushed(gClickPushed, nullptr);
  Gob* gob = FindGobAt(GstPV.pos.x, GstPV.pos.y);
  GstPV.clicked = gob;
  GstPV.clickedId = gob ? gob->id : 0;
  if (gob == nullptr || HiddenOrDisabled(gob)) return;
  DynLinkNode* node = FindGobInDynRecList(GstPV.links, gob->id);
  if (node == nullptr) {
    GstPV.clicked = nullptr;
    GstPV.clickedId = 0;
    return;
  }
  bool look = false;
  for (DynRec* link = node->first; link != nullptr; link = link->next) {
    if (IsDbLink(link)) {
      bool entries = false;
      for (DynField* f = link->fields; f != nullptr; f = f->next)
        entries |= IsControlEntry(f->e.dyn_type);
      if ((entries && !(link->h.flags & DYN_HAS_INVERT)) || (link->h.flags & DYN_OPERATOR_CONTROL))
        look = true;
      // A Ctrl-only push-button sends its "1" only with Ctrl noted, as its release acts.
      if ((link->h.flags & DYN_OPERATOR_CONTROL) && Momentary(link) &&
          (!(link->h.flags & DYN_CTRL_ONLY) || CtrlHeld()) &&
          DoControl(link, "1", nullptr) != 0)
        NotePushed(gClickPushed, link);
    } else {
      const int32_t t = link->h.type;
      if ((t >= 201 && t <= 207) || t == 209 || t == 214) look = true;
    }
  }
  if (look) PressedLook(gob, true);
}

void Repeat() {
  Gob* gob = GstPV.clicked;
  if (gob == nullptr || HiddenOrDisabled(gob)) return;
  DynLinkNode* node = FindGobInDynRecList(GstPV.links, gob->id);
  for (DynRec* link = node ? node->first : nullptr; link != nullptr; link = link->next) {
    if (!IsDbLink(link)) continue;
    for (DynField* f = link->fields; f != nullptr; f = f->next)
      if (f->e.dyn_type == 83 || f->e.dyn_type == 84) {
        DoIncDec(link, f);
        break;
      }
  }
}

void Release() {
  Gob* gob = GstPV.clicked;
  GstPV.clicked = nullptr;
  if (gob == nullptr || HiddenOrDisabled(gob)) {
    ReleasePushed(gClickPushed, nullptr);
    return;
  }
  DynLinkNode* node = FindGobInDynRecList(GstPV.links, gob->id);
  bool acted = false, restore = true, invert = false;
  for (DynRec* link = node ? node->first : nullptr; link != nullptr; link = link->next) {
    if (IsDbLink(link)) {
      // A control entry of an operator-control link hands its own value to Control (or was
      // cancelled by the operator): Control is not started a second time to ask for a value,
      // as a hot key of the same link does not.
      bool handed = false;
      if (link->fields != nullptr) {
        invert |= (link->h.flags & DYN_HAS_INVERT) != 0;
        if (invert) restore = false;
        for (DynField* f = link->fields; f != nullptr; f = f->next) {
          const uint16_t t = f->e.dyn_type;
          handed |= (t >= 80 && t <= 84) || t == 87 || t == 88;
          acted |= PvDoControlEntry(link, f);
        }
      }
      if (link->h.flags & DYN_OPERATOR_CONTROL) {
        // A push-button whose "1" went out sends its "0" even when Ctrl was let go meanwhile.
        const bool owed = ReleasePushed(gClickPushed, link);
        if (link->h.flags & DYN_CTRL_ONLY) {
          if (!CtrlHeld()) {
            acted |= owed;
            continue;
          }
          KeyMod = 0;
        }
        if (!(link->h.flags & DYN_CARRIES_VALUE) && !handed) DoControl(link, nullptr, AltUnits(link));
        acted = true;
      }
    } else if (IsAction(link->h.type)) {
      const int loads = GnMimicLoads;
      acted |= PvActionLink(link, true) != 0;
      // A link may have replaced the mimic: its objects are gone.
      if (GnMimicLoads != loads) {
        ReleasePushed(gClickPushed, nullptr);
        return;
      }
    }
  }
  ReleasePushed(gClickPushed, nullptr);
  if (acted && restore && (gob->flags & GOB_SET)) PressedLook(gob, false);
}

}  // namespace

// ---- finding the object ----

Gob* FindGobAt(int x, int y) {
  Gob* passed = nullptr;
  for (Gob* gob = GstPV.drawing.tail; gob != nullptr; gob = gob->prev) {
    if (!AreCoordsInExtent(&gob->extent, x, y)) continue;
    if (gob->level > 0 || HiddenOrDisabled(gob)) continue;
    if ((gob->type == GT_Image || gob->type == GT_Text) && passed == nullptr &&
        FindGobInDynRecList(GstPV.links, gob->id) == nullptr) {
      passed = gob;
      continue;
    }
    return gob;
  }
  return passed;
}

// ---- control places and the cursor ----

namespace {

// The message that names a control place whose object is missing, by its first link's type.
int GetDynMsgErr(int32_t type) {
  const bool action = (type >= 201 && type <= 207) || type == 209 || type == 213 || type == 214;
  return action ? 31000 + type : 31032;
}

}  // namespace

void SetDynControlList() {
  GlDynList.clear();
  for (DynLinkNode* node = GstPV.links; node != nullptr; node = node->next) {
    if (!Controllable(node)) continue;
    Gob* gob = node->spGob;
    if (gob == nullptr) {
      const int number = GetDynMsgErr(node->first->h.type);
      const char* text = GetMsg(number, nullptr);
      char line[256];
      std::snprintf(line, sizeof line, " %s  uGobId = %u", text, node->uGobId);
      FaultLog(GszAppName, line);
      std::printf("MsgErr = %s error_code = %d\n", line, number);
      continue;
    }
    GlDynList.push_back({gob->extent.ul.x, gob->extent.lr.x, gob->extent.ul.y, gob->extent.lr.y});
  }
}

void ClearDynControlList() { GlDynList.clear(); }

int PvControlPlaceCount() { return static_cast<int>(GlDynList.size()); }

void TestAndMarkControlPlace(int x, int y, int force) {
  bool on = false;
  for (const ControlPlace& p : GlDynList)
    on |= x >= p.left && x <= p.right && y >= p.top && y <= p.bottom;
  if (on == gOnControl && !force) return;
  gOnControl = on;
  if (GstPV.window == nullptr) return;
  const long type = on ? static_cast<long>(Ph_CURSOR_FINGER) : CursorInfo.type;
  const long colour = on ? 0xFF0000L : static_cast<long>(CursorInfo.color);
  PtSetResource(GstPV.window, Pt_ARG_CURSOR_TYPE, type, 0);
  PtSetResource(GstPV.window, Pt_ARG_CURSOR_COLOR, colour, 0);
}

// ---- clicks and keys ----


int ProcessClick() {
  switch (GstPV.phase) {
    case PV_PHASE_SELECT: Press(); break;
    case PV_PHASE_REPEAT: Repeat(); break;
    case PV_PHASE_RELEASE: Release(); break;
    default: break;
  }
  return 0;
}

namespace {

int KeyLinks(int phase) {
  bool matched = false;
  bool invert = false;
  for (DynLinkNode* node = GstPV.links; node != nullptr; node = node->next) {
    Gob* gob = node->spGob;
    if (gob == nullptr) continue;
    for (DynRec* link = node->first; link != nullptr; link = link->next) {
      if (link->h.key == 0 || link->h.key != KeyCode || link->h.modifiers != KeyMod) continue;
      matched = true;
      if (HiddenOrDisabled(gob)) {
        KeyCode = KeyMod = 0;
        ReleasePushed(gKeyPushed, nullptr);
        if (gob->flags & GOB_SET) PressedLook(gob, false);
        return 0;
      }
      if (IsDbLink(link)) {
        invert |= (link->h.flags & DYN_HAS_INVERT) != 0;
        if (phase == 0 && link->fields != nullptr) {
          for (DynField* f = link->fields; f != nullptr; f = f->next) {
            const uint16_t t = f->e.dyn_type;
            if (!(t >= 80 && t <= 84) && t != 87 && t != 88) continue;
            const bool look = !(invert && t != 80 && t != 81);
            if (look) PressedLook(gob, true);
            if (t == 80 || t == 81) KeyCode = KeyMod = 0;
            PvDoControlEntry(link, f);
            if (look) PressedLook(gob, false);
            return 1;
          }
        }
        if ((link->h.flags & DYN_OPERATOR_CONTROL) && Momentary(link)) {
          if (phase == 0) {
            PressedLook(gob, true);
            ReleasePushed(gKeyPushed, nullptr);
            if (DoControl(link, "1", nullptr) != 0) NotePushed(gKeyPushed, link);
          } else if (phase == 2) {
            ReleasePushed(gKeyPushed, nullptr);
            PressedLook(gob, false);
          }
          return 1;
        }
        if ((link->h.flags & DYN_OPERATOR_CONTROL) && !(link->h.flags & DYN_CARRIES_VALUE)) {
          if (phase != 0) return 0;
          PressedLook(gob, true);
          DoControl(link, nullptr, AltUnits(link));
          KeyCode = KeyMod = 0;
          PressedLook(gob, false);
          return 1;
        }
        continue;
      }
      if (IsAction(link->h.type)) {
        if (phase != 0) return 0;
        KeyCode = KeyMod = 0;
        PressedLook(gob, true);
        const int loads = GnMimicLoads;
        PvActionLink(link, false);
        if (GnMimicLoads == loads && (gob->flags & GOB_SET)) PressedLook(gob, false);
        return 1;
      }
    }
  }
  if (!matched) KeyCode = KeyMod = 0;
  return 0;
}

}  // namespace

int ProcessKey(int phase) {
  const int handled = KeyLinks(phase);
  // A released key owes the "0" of its push-button even when its link is no longer found.
  if (phase == 2) ReleasePushed(gKeyPushed, nullptr);
  return handled;
}
