// Menus and the database tree, built into the receive buffer.
#include "server/Zarn/menus.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "client/DatabaseMsgHeader.h"
#include "client/menus.h"
#include "client/paths.h"
#include "server/Zarn/access.h"
#include "server/Zarn/model.h"

namespace {

// Whole items into a bounded area: an item that does not fit is not written, and from then
// on nothing is; one byte is always left for the closing NUL.
class Writer {
 public:
  Writer(uint8_t* at, size_t capacity) : p_(reinterpret_cast<char*>(at)), cap_(capacity) {}
  bool Put(const std::string& item) {
    // The + 1 holds back the byte that Close() writes. With a capacity of 10 and 4 bytes used, an
    // item of 5 still fits and one of 6 does not. full_ stays set, so a shorter item later cannot
    // slip in after a gap.
    if (full_ || len_ + item.size() + 1 > cap_) {
      full_ = true;
      return false;
    }
    std::memcpy(p_ + len_, item.data(), item.size());
    len_ += item.size();
    return true;
  }
  size_t len() const { return len_; }
  char* at(size_t i) { return p_ + i; }
  size_t Close() {
    // len_ is at most cap_ - 1 here because of the check in Put(), so the NUL lands inside the
    // area; this needs a capacity of at least 1.
    p_[len_] = 0;
    return len_ + 1;
  }

 private:
  char* p_;
  size_t cap_;
  size_t len_ = 0;
  bool full_ = false;
};

std::string Text(const uint8_t* msg, size_t off, size_t max) {
  const char* s = reinterpret_cast<const char*>(msg + off);
  // A field filled to its full width has no NUL, so the scan stops at max.
  return std::string(s, strnlen(s, max));
}

uint32_t Flags(DbRecord* r) { return r->view().Get<uint32_t>(RecHead::Flags); }
uint16_t IoServerOf(DbRecord* r) { return r->view().Get<uint16_t>(CommonRec::IoServerId); }

// Records hidden from a user below level 240: local-only ones from another node, hidden ones
// from everyone.
bool HiddenFrom(uint32_t flags, int level, int node, int ownNode) {
  if (level >= kSuperUserLevel) return false;
  if (node != ownNode && (flags & RecordFlag::LocalOnly)) return true;
  return flags & RecordFlag::Hidden;
}

int MenuReply(uint8_t* msg, Writer& w, int status) {
  DbMsgSetHeaderSize(msg, MENU_REPLY_OFFSET);
  // The length counts the NUL: the menu "A;B;" gives 5, and a menu without items gives 1, unlike
  // EmptyReply(), which gives 0.
  DbMsgSetDataLength(msg, w.Close());
  return status;
}

int EmptyReply(uint8_t* msg, int status) {
  DbMsgSetHeaderSize(msg, MENU_REPLY_OFFSET);
  DbMsgSetDataLength(msg, 0);
  return status;
}

struct MenuAsked {
  // An owned copy, so it stays valid once the Writer overwrites the request in the same buffer.
  std::string name;
  uint8_t type;
  int16_t selector;
  uint8_t level;
  int node;
};

// The request's fields, read before the reply is written over them.
MenuAsked ReadMenuRequest(const uint8_t* msg) {
  MenuRequest r;
  DecodeMenuRequest(msg, r);
  return {r.name, r.type, r.selector, r.level, DbMsgNode(msg)};
}

// The selector is either an I/O server id, compared directly with the record's, or one of the
// codes below that test flags. Where a case names several flags, one of them is enough. A value
// with no case, such as 131, takes only records whose server id equals it.
bool SelectorTakes(int s, DbRecord* r) {
  uint32_t f = Flags(r);
  if (s == MENU_SELECT_ALL || s == IoServerOf(r)) return true;
  switch (s) {
    case 128:
    case 137: return f & (RecordFlag::Historian | RecordFlag::HighSpeedHistorian);
    case 129: return f & RecordFlag::Overwritten;
    case 130: return f & RecordFlag::AlarmsDisabled;
    case 132: return f & RecordFlag::CountAlarmTime;
    case 133: return f & RecordFlag::ControlsInhibited;
    case 134:
      return f & (RecordFlag::EventToReport | RecordFlag::AlarmActive |
                  RecordFlag::AlarmUnacknowledged);
    case 135: return f & RecordFlag::Historian;
    case 136: return f & RecordFlag::HighSpeedHistorian;
    default: return false;
  }
}

// Modes 1 and 4 want every mask bit set, 2 wants at least one, 3 wants none. With mask 6 and flags
// 2, mode 2 passes while 1, 3 and 4 fail. A zero mask or another mode filters nothing.
bool MaskPasses(uint32_t flags, uint32_t mask, int mode) {
  if (mask == 0) return true;
  switch (mode) {
    case 1:
    case 4: return (flags & mask) == mask;
    case 2: return (flags & mask) != 0;
    case 3: return (flags & mask) == 0;
    default: return true;
  }
}

}  // namespace

int BuildGroupMenu(uint8_t* msg) {
  Writer w(msg + MENU_REPLY_OFFSET, ZARN_MAX_MESSAGE - MENU_REPLY_OFFSET);
  for (DbGroup* g = GstDatabase ? GstDatabase->firstGroup : nullptr; g; g = g->next)
    if (!w.Put(std::string(g->name) + ";")) break;
  return MenuReply(msg, w, 1);
}

int BuildRecordMenu(uint8_t* msg) {
  // Must come before any Put(): request and reply share msg.
  MenuAsked req = ReadMenuRequest(msg);
  DbGroup* g = GstDatabase ? FindGroup(req.name.c_str()) : nullptr;
  DbItem* item = g ? FindItem(g, req.type) : nullptr;
  // An unknown group, or a type the group has no item for, returns status 0. An item that exists
  // but holds no records is a success with no data.
  if (!item) return EmptyReply(msg, 0);
  if (!item->firstRecord) return EmptyReply(msg, 1);
  int own = getnid();
  Writer w(msg + MENU_REPLY_OFFSET, ZARN_MAX_MESSAGE - MENU_REPLY_OFFSET);
  for (DbRecord* r = item->firstRecord; r; r = r->next) {
    if (!SelectorTakes(req.selector, r)) continue;
    if (HiddenFrom(Flags(r), req.level, req.node, own)) continue;
    std::string entry = r->name;
    // Selector 137 takes the same records as 128 but marks the high-speed ones with a 0xFF byte
    // between the name and the ";".
    if (req.selector == 137 && (Flags(r) & RecordFlag::HighSpeedHistorian)) entry += '\xFF';
    // A full buffer ends the menu after the last whole entry, and the status is still 1.
    if (!w.Put(entry + ";")) break;
  }
  return MenuReply(msg, w, 1);
}

int BuildTypeMenu(uint8_t* msg) {
  MenuAsked req = ReadMenuRequest(msg);
  // With no group to narrow by, g stays null and every defined type is listed. That is also the
  // outcome when the name matches no group.
  DbGroup* g = (GstDatabase && req.selector != MENU_SELECT_ALL) ? FindGroup(req.name.c_str())
                                                              : nullptr;
  Writer w(msg + MENU_REPLY_OFFSET, ZARN_MAX_MESSAGE - MENU_REPLY_OFFSET);
  for (RecTypeDef* t = GstDatabase ? GstDatabase->recTypes : nullptr; t; t = t->next) {
    if (g) {
      DbItem* item = FindItem(g, t->number);
      // An item can outlive its last record, since purging a record leaves the item in place, so
      // its presence alone does not show that the type is in use.
      if (!item || !item->firstRecord) continue;
    }
    if (!w.Put(std::string(t->name) + "|" + std::to_string(t->number) + ";")) break;
  }
  return MenuReply(msg, w, 1);
}

int BuildFieldMenu(uint8_t* msg) {
  MenuAsked req = ReadMenuRequest(msg);
  Writer w(msg + MENU_REPLY_OFFSET, ZARN_MAX_MESSAGE - MENU_REPLY_OFFSET);
  RecTypeDef* t = GstDatabase ? FindRecType(req.type) : nullptr;
  for (FieldDef* f = t ? t->firstField : nullptr; f; f = f->next) {
    // The low byte of the selector is a bit mask: 5 takes fields whose flagMask has bit 1 or bit 4
    // set.
    if (req.selector != MENU_SELECT_ALL && !(uint8_t(req.selector) & f->flagMask)) continue;
    // Here the request's name is not a name but the set of field kinds wanted. Once it is given, a
    // field without a kind is left out.
    if (!req.name.empty() && (!f->kind || req.name.find(f->kind) == std::string::npos)) continue;
    if (!w.Put(std::string(f->name) + "|" + std::to_string(f->id) + ";")) break;
  }
  return MenuReply(msg, w, 1);
}

int BuildUserGroupMenu(uint8_t* msg) {
  Writer w(msg + MENU_REPLY_OFFSET, ZARN_MAX_MESSAGE - MENU_REPLY_OFFSET);
  for (const UserGroupDef* g = UserGroups(); g; g = g->next)
    if (!w.Put(MenuItemText(g->name) + "|" + std::to_string(g->code) + ";")) break;
  return MenuReply(msg, w, 1);
}

int NameOfRecType(uint8_t* msg) {
  uint8_t type = DbGetU8(msg, MENU_OFF_TYPE);
  const char* name = GstDatabase ? GetGlobRecordName(type) : nullptr;
  Writer w(msg + MENU_REPLY_OFFSET, ZARN_MAX_MESSAGE - MENU_REPLY_OFFSET);
  // An undefined type leaves the reply as a lone NUL, still with status 1.
  if (name) w.Put(name);
  return MenuReply(msg, w, 1);
}

int UserGroupName(uint8_t* msg) {
  const char* name = GetUserGroup(DbGetU8(msg, 16));
  if (!name) return DbMsgStatus(msg);
  size_t n = strnlen(name, 40);
  std::memcpy(msg + 17, name, n);
  msg[17 + n] = 0;
  // Counted from the start of the message, while the data length excludes the header, hence the
  // subtraction below. A name of 5 bytes needs 23; with a 16-byte header the data length becomes
  // 7. A message already long enough keeps its length.
  size_t need = 17 + n + 1;
  size_t hs = size_t(DbMsgHeaderSize(msg));
  if (DbMsgLength(msg) < need) DbMsgSetDataLength(msg, need - hs);  // the echo covers it
  return 1;
}

// Compares whole elements between semicolons: "1;12" holds "12" but not "2". The last element
// needs no ";" after it. An empty list holds nothing, so a caller for whom empty means no filter
// has to test that first, as BuildServerDBTree() does.
int include_it(const char* list, const char* word) {
  if (!list || !word || !*list || !*word) return 0;
  size_t n = std::strlen(word);
  for (const char* p = list; *p;) {
    const char* end = std::strchr(p, ';');
    size_t len = end ? size_t(end - p) : std::strlen(p);
    if (len == n && std::memcmp(p, word, n) == 0) return 1;
    if (!end) break;
    p = end + 1;
  }
  return 0;
}

int include_rec(const uint8_t* data, size_t size, const uint8_t* request, int ownNode) {
  RecordData d(const_cast<uint8_t*>(data), size);
  uint32_t flags = d.Get<uint32_t>(RecHead::Flags);
  if (HiddenFrom(flags, DbGetU8(request, TreeReq::Level), DbMsgNode(request), ownNode)) return 0;
  if (!MaskPasses(flags, DbGetU32(request, TreeReq::Mask), DbGetI16(request, TreeReq::MaskMode)))
    return 0;
  int ios = DbGetI16(request, TreeReq::IoServer);
  // Only 1 to 254 select an I/O server; any other value, 0 and 255 included, leaves this filter
  // off.
  if (ios >= 1 && ios <= 254 && d.Get<uint16_t>(CommonRec::IoServerId) != ios) return 0;
  return 1;
}

int BuildServerDBTree(uint8_t* msg) {
  // The request's fields, kept aside before the tree is written over the data part.
  uint8_t req[TreeReq::Data];
  std::memcpy(req, msg, sizeof req);
  std::string groupName = Text(req, TreeReq::Group, kZarnNameMax);
  std::string recordName = Text(req, TreeReq::Record, kZarnNameMax);
  uint8_t onlyType = DbGetU8(req, TreeReq::Type);
  int own = getnid();

  std::string groupList, typeList;
  try {
    // The lists as sent, never beyond what the request carried nor the buffer.
    size_t sent = DbMsgDataLength(req);
    if (sent > ZARN_MAX_MESSAGE - TreeReq::Data) sent = ZARN_MAX_MESSAGE - TreeReq::Data;
    size_t gl = DbGetU16(req, TreeReq::GroupListLength), tl = DbGetU16(req, TreeReq::TypeListLength);
    // The group list is clamped first and the type list gets what remains: with 10 bytes sent and
    // lengths 8 and 5, they become 8 and 2.
    if (gl > sent) gl = sent;
    if (tl > sent - gl) tl = sent - gl;
    const char* data = reinterpret_cast<const char*>(msg + TreeReq::Data);
    // Copied out because the Writer below starts at the same address and would overwrite both
    // lists.
    groupList.assign(data, strnlen(data, gl));
    typeList.assign(data + gl, strnlen(data + gl, tl));
  } catch (const std::bad_alloc&) {
    DbMsgSetStatus(msg, 0);
    return 0;
  }

  Writer w(msg + TreeReq::Data, ZARN_MAX_MESSAGE - TreeReq::Data);
  const DbGroup* lastGroup = nullptr;
  std::string stopRecord;
  // Starts as the requested type, so a stop before any type is reached reports that one back.
  int consideredType = onlyType;
  bool stopped = false;
  for (DbGroup* g = GstDatabase ? GstDatabase->firstGroup : nullptr; g && !stopped; g = g->next) {
    if (!groupName.empty() && groupName != g->name) continue;
    if (!groupList.empty() && !include_it(groupList.c_str(), g->name)) continue;
    // The group name goes out before its types are looked at, so a group with nothing to show
    // still appears by name. A full piece reads "G(T|5;R1|7;R2|9);".
    if (!w.Put(g->name)) {
      stopped = true;
      break;
    }
    lastGroup = g;
    for (DbItem* item = g->firstItem; item; item = item->next) {
      if (onlyType && item->type != onlyType) continue;
      if (!item->firstRecord) continue;
      if (!typeList.empty() && !include_it(typeList.c_str(), std::to_string(item->type).c_str()))
        continue;
      const char* typeName = GetGlobRecordName(item->type);
      if (!typeName) continue;
      // Set before the cut-off test, so when the tree stops there the reply names the type that
      // was not written, with an empty record name.
      consideredType = item->type;
      if (w.len() > kTreeCutOff) {
        stopped = true;
        break;
      }
      std::string entry = "(";
      entry.append(typeName).append("|").append(std::to_string(item->type)).append(";");
      if (!w.Put(entry)) {
        stopped = true;
        break;
      }
      bool cut = false;
      for (DbRecord* r = item->firstRecord; r; r = r->next) {
        if (!recordName.empty() && recordName != r->name) continue;
        if (!include_rec(r->data(), r->dataSize, req, own)) continue;
        if (w.len() > kTreeCutOff ||
            !w.Put(std::string(r->name) + "|" + std::to_string(r->index) + ";")) {
          // The first record that passed the filters but was not written.
          stopRecord = r->name;
          cut = true;
          break;
        }
      }
      // The type's last ";" becomes ")" and ";" (the cut-off keeps room for the one more
      // byte far below the buffer's end).
      *w.at(w.len() - 1) = ')';
      w.Put(";");
      if (cut) {
        stopped = true;
        break;
      }
    }
    if (!stopped && w.len() > kTreeCutOff && g->next) stopped = true;
  }
  // Only a cut tree rewrites these request fields, to report where it stopped; a complete one
  // leaves them as they were sent. Both names are zeroed first so that a shorter one leaves no
  // tail of the old.
  if (stopped) {
    std::memset(msg + TreeReq::Group, 0, kZarnNameSize);
    std::memset(msg + TreeReq::Record, 0, kZarnNameSize);
    if (lastGroup) std::memcpy(msg + TreeReq::Group, lastGroup->name, strnlen(lastGroup->name, kZarnNameMax));
    std::memcpy(msg + TreeReq::Record, stopRecord.data(), std::min(stopRecord.size(), kZarnNameMax));
    DbPutU8(msg, TreeReq::Type, uint8_t(consideredType));
  }
  // Close() is not called here, so the tree carries no NUL and its length counts only the text,
  // unlike the menus.
  DbMsgSetDataLength(msg, w.len());
  return 1;
}
