// Saving the record being edited: the lock tries, the write by name, the rename through the Tag
// field and the question on leaving an edited record; saving the changed rows of the record
// table and moving a row's cells into the record image.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/ByteOrder.h"
#include "client/RecordHeader.h"
#include "client/faultlog.h"
#include "client/plantowned.h"
#include "client/records.h"
#include "client/serverlist.h"
#include "client/transport.h"
#include "client/valproc.h"
#include "dbtools/DbForge/dbforge.h"
#include "dbtools/DbForge/recpict.h"
#include "dbtools/DbForge/table.h"
#include "dbtools/DbForge/src/forge_internal.h"

using namespace forge;

namespace {

TableRow* HighlightedRow() {
  for (TableRow* row : AreaPoint)
    if (row->label == wgt_Point) return row;
  return nullptr;
}

// Five tries to lock the record (request 10, 10 ms apart after a failed one) reading it into
// into; the record's index, or false when it stayed locked.
bool Lock(const char* name, int recordType, int size, std::uint8_t* into, std::uint16_t* index) {
  for (int i = 0; i < 5; ++i) {
    std::uint16_t got = 0;
    if (CSQuery(10, GszServer, GszGroup, recordType, name, &got, nullptr, size, into) == 1) {
      *index = got;
      return true;
    }
    usleep(10000);
  }
  return false;
}

void PutHeader(std::uint8_t* image, std::uint16_t index, int recordType) {
  std::uint16_t type = static_cast<std::uint16_t>(recordType);
  std::memcpy(image, &index, 2);
  std::memcpy(image + 2, &type, 2);
}

void TableLine(const char* what) {
  char line[300];
  std::snprintf(line, sizeof line, "%s: %s->%s->%s", what, GszServer, GszGroup, GszRecord);
  FaultLog("DbForge", line);
}

// The bits of the record image one form entry edits: (offset, mask of that byte).
std::vector<std::pair<int, std::uint8_t>> EntryBits(const PictItem* e, int size) {
  std::vector<std::pair<int, std::uint8_t>> bits;
  if (!e->fieldId || e->kind == 'L') return bits;
  int offset = static_cast<int>(FieldOffset(e->description));
  int length = FieldSize(e->description);
  if (length <= 0 || offset < 0 || offset + length > size) return bits;
  std::uint32_t mask = 0xFFFFFFFFu;
  bool some = false;
  if (e->kind == 'R') {
    mask = e->mask, some = true;
  } else if (e->kind == 'b') {
    // The bits the form's bit group edits (first bit counted from 1), or the whole field.
    mask = BitGroupFieldMask(e->description, GstTempRec + offset, e->first, e->second);
    some = mask != 0xFFFFFFFFu;
  } else if (FieldType(e->description) == 'F') {
    mask = FieldValue(e->description), some = true;
  }
  for (int i = 0; i < length; ++i) {
    std::uint8_t m = some ? (i < 4 ? static_cast<std::uint8_t>(mask >> (8 * i)) : 0) : 0xFF;
    if (m) bits.emplace_back(offset + i, m);
  }
  return bits;
}

// The save of a record the server may have changed since the form read it (another program,
// a DbTransfer import): now holds the server's record. What the engineer changed in the form
// goes onto the server's record, entry by entry of the record's form; everything else is
// the server's. Returns false when an entry was changed on both sides to different values.
// The entries of the current record's form, its I/O server's form with them.
std::vector<const PictItem*> FormEntries() {
  std::vector<const PictItem*> entries;
  for (RecPict* layout : {LoadRecPictData(GuRecType), GuIOServerId > 0 && GuIOServerId < 256
                                                          ? LoadIOServerPictData(GuIOServerId, GuRecType)
                                                          : nullptr})
    if (layout)
      for (PictItem* list : layout->list)
        for (PictItem* e = list; e; e = e->next) entries.push_back(e);
  return entries;
}

bool MergeOntoServer(std::uint8_t* now, int size) {
  const std::vector<const PictItem*> entries = FormEntries();
  bool clash = false;
  std::vector<std::pair<int, std::uint8_t>> edited;
  for (const PictItem* e : entries) {
    auto bits = EntryBits(e, size);
    bool mine = false, theirs = false, differ = false;
    for (auto [at, m] : bits) {
      mine = mine || ((GstTempRec[at] ^ gReadImage[at]) & m);
      theirs = theirs || ((now[at] ^ gReadImage[at]) & m);
      differ = differ || ((GstTempRec[at] ^ now[at]) & m);
    }
    if (!mine) continue;
    clash = clash || (theirs && differ);
    edited.insert(edited.end(), bits.begin(), bits.end());
  }
  for (auto [at, m] : edited) now[at] = static_cast<std::uint8_t>((now[at] & ~m) | (GstTempRec[at] & m));
  return !clash;
}

// Whether an entry of the record's form holds another value in now than in base, the
// plant's own bytes left aside.
bool FormDiffers(const std::uint8_t* base, const std::uint8_t* now, int size) {
  for (const PictItem* e : FormEntries())
    for (auto [at, m] : EntryBits(e, size))
      if (!RecordBytePlantOwned(GuRecType, at) && ((base[at] ^ now[at]) & m)) return true;
  return false;
}

// The record a paste went onto, and its image just after the paste.
std::string gPasteKey;
std::vector<std::uint8_t> gPasteBase;

std::string CurrentKey() {
  return std::string(GszServer) + "->" + GszGroup + "->" + std::to_string(GuRecType) + "->" +
         GszRecord;
}

// The server's copy last told as changed while the form was edited, and whose it was.
std::uint8_t gTold[DBF_RECORD_MAX];
std::string gToldRecord;

}  // namespace

void forge::NotePaste() {
  gPasteKey = CurrentKey();
  gPasteBase.assign(GstTempRec, GstTempRec + DBF_RECORD_MAX);
}

int FollowServerRecord() {
  if (!gWindow || !PtWidgetIsAlive(gWindow) || (PtWidgetFlags(gWindow) & Pt_BLOCKED)) return 0;
  // A new group or record being named: the current type and name are the dialog's, not the
  // record the form shows.
  if (NewDialog()) return 0;
  if (nEditPane >= DBF_PANE_TABLE || GbNameModified || !gRecordRead || !gReadImageValid ||
      !GszRecord[0] || (nItemSelLevel != DBF_LEVEL_RECORD && !GbSingleRecordMode))
    return 0;
  const int size = RecordSize(GuRecType);
  if (size < 4) return 0;
  static std::uint8_t now[DBF_RECORD_MAX];
  if (CSQuery(6, GszServer, GszGroup, GuRecType, GszRecord, nullptr, nullptr, size, now) != 1)
    return 0;
  if (!FormDiffers(gReadImage, now, size)) return 0;
  if (!GbRecordModified) {
    // Nothing edited: the form shows the record as the server holds it now.
    std::memcpy(GstTempRec, now, size);
    KeepReadImage(true);
    DisplayPicture(GuRecType, nEditPane);
    return 1;
  }
  // Edited: the engineer is told once of each change; the save puts the edits onto the
  // server's record (and asks where both changed an entry).
  const std::string record = std::string(GszServer) + "->" + GszGroup + "->" +
                             std::to_string(GuRecType) + "->" + GszRecord;
  if (gToldRecord == record && !FormDiffers(gTold, now, size)) return 0;
  std::memcpy(gTold, now, size);
  gToldRecord = record;
  std::string text = Msg(kChangedAtServer);
  size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, Utf8(GszRecord));
  PtAskQuestion(gWindow, "DbForge", text.c_str(), nullptr, "OK", nullptr, nullptr, 1);
  return 2;
}

bool RowImage(TableRow* row, std::string* refused) {
  int size = RecordSize(curRecType);
  if (!row || size < 4) return false;
  // The fields the table does not show keep the record's own values, or those of a record
  // pasted onto the row.
  bool base = PastedImage(row) ||
              CSQuery(6, GszServer, GszGroup, curRecType, RowName(row).c_str(), nullptr, nullptr,
                      size, GstTempRec) == 1;
  if (!base) std::memset(GstTempRec, 0, sizeof GstTempRec);
  // On the record (or the pasted one) only the edited cells; without one, every cell.
  const std::string words = form_buf_for_save(row, base);
  if (refused) *refused = words;
  return true;
}

std::string form_buf_for_save(TableRow* row, bool changedOnly) {
  std::string refused;
  ForEachRowCell(row, [changedOnly, &refused](TableColumn& c, PtWidget_t* cell) {
    const PictItem* e = c.item;
    std::uint8_t* f = FieldPtr(e);
    CellInfo* info = CellInfoOf(cell);
    if (!f || !info || (changedOnly && !info->changed)) return;
    const char* text = PtGetString(cell, Pt_ARG_TEXT_STRING);
    switch (e->kind) {
      case 'T': {
        // The field keeps its terminating zero, as the form keeps it.
        int len = FieldSize(e->description);
        std::string cp = Cp866(text);
        std::memset(f, 0, len);
        if (len > 0) std::memcpy(f, cp.data(), std::min(cp.size(), static_cast<size_t>(len - 1)));
        break;
      }
      case 'D': case 'N': {
        // A fraction, letters or a number beyond the field's type is refused as the form
        // refuses it: nothing stored, the cell keeping what was typed. A number taken is shown
        // as stored.
        const std::string words = StoreTypedInteger(e->description, f, text);
        if (!words.empty()) {
          if (refused.empty()) refused = words;
          break;
        }
        const std::string shown = std::to_string(GetIntValue(e->description, f));
        if (shown != text) PtSetResource(cell, Pt_ARG_TEXT_STRING, shown.c_str(), 0);
        break;
      }
      case 'H':
        SetIntValue(e->description, f, static_cast<long>(std::strtoul(text, nullptr, 16)));
        break;
      case 'F': SetDouble(e->description, f, std::strtod(text, nullptr)); break;
      case 'c': {
        std::uint32_t colour = CellColour(cell);
        std::memcpy(f, &colour, 4);
        break;
      }
      case 'C': case 'I': SetIntValue(e->description, f, info->value); break;
      case 'b': SetBitGroupValue(e->description, f, e->first, e->second, info->value); break;
      case 'B': SetDataTF(e->description, f, text[0] == '1'); break;
      case 'R': SetMaskBits(e->description, f, e->mask, text[0] == '1'); break;
      default: break;  // labels and unsigned numbers are not written from the table
    }
  });
  return refused;
}

bool save_DB() {
  int size = RecordSize(curRecType);
  if (size < 4) return true;
  if (!MayBuild()) return false;
  std::string failed, refused;
  static std::uint8_t stored[DBF_RECORD_MAX];
  char saved[sizeof GszRecord];
  std::memcpy(saved, GszRecord, sizeof saved);
  for (TableRow* row : AreaPoint) {
    if (row->state != 1) continue;
    std::snprintf(GszRecord, sizeof GszRecord, "%s", RowName(row).c_str());
    std::uint16_t index = 0;
    if (!Lock(GszRecord, curRecType, size, GstTempRec, &index)) {
      TableLine("Error locking to record");
      if (failed.empty()) failed = GszRecord;
      continue;
    }
    // The record as locked now, before the row's cells go onto it.
    std::memcpy(stored, GstTempRec, size);
    // Onto the record as locked now; a cell refused leaves the record as it is (the lock given
    // back) and the row changed.
    const std::string words = form_buf_for_save(row, true);
    if (!words.empty()) {
      CSQuery(9, GszServer, GszGroup, curRecType, GszRecord, &index, nullptr, 0, nullptr);
      if (refused.empty()) refused = words;
      continue;
    }
    RecordData written(GstTempRec, std::size_t(size));
    ForgetReadingsOnNewMode(written, RecordData(stored, std::size_t(size)), curRecType);
    PutHeader(GstTempRec, index, curRecType);
    if (CSQuery(8, GszServer, GszGroup, curRecType, GszRecord, &index, nullptr, size, GstTempRec) != 1) {
      TableLine("Error writing to record");
      if (failed.empty()) failed = GszRecord;
    } else {
      GbDataChanged = 1;
      row->state = 0;
      KeepRowRead(row);
    }
  }
  std::memcpy(GszRecord, saved, sizeof saved);
  gRecordRead = false;
  if (!refused.empty())
    PtAskQuestion(gWindow, "DbForge", refused.c_str(), nullptr, "OK", nullptr, nullptr, 1);
  if (!failed.empty()) TellFailure(25453, {Utf8(GszServer), Utf8(failed.c_str())});
  return failed.empty() && refused.empty();
}

void chk_saveDB() {
  static std::string yes = Msg(30235), no = Msg(30236);
  // Rows that could not be written stay changed: the question comes again; the box closed
  // (or Escape) drops nothing either. The callers stay where they are while rows stay changed.
  // No drops the rows' edits there and then, wherever the user goes next.
  const int answer = AskTwo(Msg(30237), yes, no, 1);
  if (answer == 1) FlagChange = save_DB() ? 0 : 1;
  else if (answer == 2) {
    FlagChange = 0;
    DropRowEdits();
  }
}

int DoSaveIt() {
  // A new group or record being named: the current type and name are the dialog's, not those
  // of the record the form shows. Nothing is saved until the dialog is done; it comes to the
  // front, and the edits stay.
  if (PtWidget_t* dialog = NewDialog()) {
    PtWindowToFront(dialog);
    return 0;
  }
  if (nItemSelLevel != DBF_LEVEL_RECORD && !GbSingleRecordMode) return 0;
  int size = RecordSize(GuRecType);
  // In the table the highlighted row gives the image: the row of the record's name, else
  // (the name was changed in the Tag field) the highlighted one, as a new record.
  TableRow* tableRow = nullptr;
  bool newInTable = false;
  TableRow* highlighted = nEditPane == DBF_PANE_TABLE ? HighlightedRow() : nullptr;
  // A record pasted onto this one (and not saved since): the image is the paste's.
  bool pasted = gPasteKey == CurrentKey() && gPasteBase.size() == DBF_RECORD_MAX;
  if (highlighted) {
    int position = isNewPoint(GszRecord);
    newInTable = position < 0;
    tableRow = newInTable ? highlighted : AreaPoint[position];
    pasted = pasted && PastedImage(tableRow);
    // A cell refused (a fraction, a number beyond its field) saves nothing: told, the edits stay.
    std::string refused;
    RowImage(tableRow, &refused);
    if (!refused.empty()) {
      PtAskQuestion(gWindow, "DbForge", refused.c_str(), nullptr, "OK", nullptr, nullptr, 1);
      return 0;
    }
  } else if (!gRecordRead) {
    // A record whose read failed has no image to save: an edit (a name typed) is told not
    // saved and stays marked, so that leaving asks again (no drops it).
    if (GbRecordModified) TellFailure(kNotRead, {Utf8(GszRecord), Utf8(GszServer)});
    return 0;
  } else {
    pasted = pasted && !gReadImageValid;
  }
  if (size < 4) {
    if (GbRecordModified) TellFailure(kNotRead, {Utf8(GszRecord), Utf8(GszServer)});
    return 0;
  }
  if (!GszRecord[0]) {  // the Tag field emptied: no name to write the record under
    if (GbRecordModified) TellFailure(kBadNameLength, {});
    return 0;
  }
  if (!MayBuild()) return 0;  // the edits stay
  // A whole-number field showing what it refuses (a fraction, a number beyond its type) saves
  // nothing: told, the edits stay.
  if (const std::string refused = highlighted ? "" : RefusedFormWhole(); !refused.empty()) {
    PtAskQuestion(gWindow, "DbForge", refused.c_str(), nullptr, "OK", nullptr, nullptr, 1);
    GbRecordModified = 1;
    return 0;
  }
  // Saved under a name no record had: a new record, made from this one's image.
  const bool renamed = GbNameModified && (!tableRow || newInTable);
  // A rename onto a name in use would write over that record (in the table too, where the name
  // is not a row's): refused, the edits stay.
  if (renamed && CSGetIndex(GszServer, GszGroup, GuRecType, GszRecord) != 0) {
    std::string text = Msg(28081) + ": " + Msg(kNameInUse) + " (" + Utf8(GszServer) + "->" +
                       Utf8(GszGroup) + "->" + Utf8(GszRecord) + ")";
    FaultLog("DbForge", Cp866(text.c_str()).c_str());
    PtAskQuestion(gWindow, "DbForge", text.c_str(), nullptr, "OK", nullptr, nullptr, 1);
    GbRecordModified = 1;
    return 0;
  }
  GbRecordModified = 0;
  // The lock is tried five times; the write goes out also without it.
  std::uint16_t index = 0;
  static std::uint8_t now[DBF_RECORD_MAX], stored[DBF_RECORD_MAX], image[DBF_RECORD_MAX];
  bool locked = Lock(GszRecord, GuRecType, size, now, &index);
  // The record as the server holds it before the write (none under a name no record has).
  const bool held = locked ? (std::memcpy(stored, now, size), true)
                           : CSQuery(6, GszServer, GszGroup, GuRecType, GszRecord, nullptr,
                                     nullptr, size, stored) == 1;
  // What is written is made in a copy: the edits stay as the engineer left them until the
  // server has taken the write, so that a refused one can be saved again from the same edits
  // onto the record as it is then.
  std::memcpy(image, GstTempRec, size);
  if (!tableRow && !GbNameModified && gReadImageValid) {
    // The record as the server holds it now gets the form's edits.
    if (!locked && CSQuery(6, GszServer, GszGroup, GuRecType, GszRecord, &index, nullptr, size,
                           now) != 1)
      std::memcpy(now, gReadImage, size);
    bool clean = MergeOntoServer(now, size);
    if (!clean) {
      std::string question = Msg(30245);
      size_t at = question.find("%s");
      if (at != std::string::npos) question.replace(at, 2, Utf8(GszRecord));
      if (Ask(question) != 1) {
        // Not written: the lock taken for the save is given back, the edits stay.
        if (locked)  // a write of nothing by index ends the lock
          CSQuery(9, GszServer, GszGroup, GuRecType, GszRecord, &index, nullptr, 0, nullptr);
        GbRecordModified = 1;
        return 0;
      }
    }
    std::memcpy(image, now, size);
  } else if (pasted && !GbNameModified &&
             (locked || CSQuery(6, GszServer, GszGroup, GuRecType, GszRecord, &index, nullptr,
                                size, now) == 1)) {
    // The pasted record gives its configuration; what the plant owns stays as the server holds
    // it now, except what was typed over since the paste.
    KeepPlantOwned(now, image, GuRecType, size, gPasteBase.data());
  }
  RecordData toWrite(image, std::size_t(size));
  if (renamed) {
    // A new point made from this one's image has taken no reading yet (a counter's first
    // reading is its baseline).
    ForgetReadings(toWrite, GuRecType);
  } else if (held) {
    // Turned to counting: it counts from its next reading.
    ForgetReadingsOnNewMode(toWrite, RecordData(stored, std::size_t(size)), GuRecType);
  }
  PutHeader(image, index, GuRecType);
  std::uint16_t written = index;
  int status = CSQuery(8, GszServer, GszGroup, GuRecType, GszRecord, &written, nullptr, size,
                       image);
  if (status != 1) {
    FaultLog("DbForge", "Error writing to record");
    GbRecordModified = 1;  // the edits stay to be saved again
    TellFailure(25453, {Utf8(GszServer), Utf8(GszRecord)});
    return status;
  }
  std::memcpy(GstTempRec, image, size);  // what the server holds now
  if (tableRow && !newInTable) KeepRowRead(tableRow);
  GbDataChanged = 1;
  gPasteKey.clear();
  if (!tableRow) {
    KeepReadImage(true);  // what the server holds now
    if (nEditPane < DBF_PANE_TABLE && !GbNameModified) DisplayPicture(GuRecType, nEditPane);
  }
  if (tableRow && pasted) ChangeValueColumn(tableRow);  // the row shows what was written
  if (tableRow) PasteOntoRow(nullptr);  // the server holds the pasted record now
  if (GbNameModified) {
    GbNameModified = 0;
    BuildDynTree();
    if (PtTreeItem_t* item = FindListItem(GszGroup, GuRecType, GszRecord)) {
      PtWidget_t* tree = DbForgeWidget("DbList");
      PtTreeShow(tree, item);
      PtTreeSelect(tree, item);
    }
    if (nEditPane < DBF_PANE_TABLE) DisplayPicture(GuRecType, nEditPane);
    else if (newInTable && highlighted)
      add_record_in_table(TableLayout(), highlighted->position + 1, written, GszRecord);
  }
  return status;
}

void forge::DropRecordEdits() {
  GbRecordModified = 0;
  gPasteKey.clear();
  if (GbNameModified) {
    std::snprintf(GszRecord, sizeof GszRecord, "%s", gNamedAtServer.c_str());
    GbNameModified = 0;
    SetTag(Utf8(GszRecord).c_str());
  }
  if (nItemSelLevel != DBF_LEVEL_RECORD && !GbSingleRecordMode) return;
  if (nEditPane == DBF_PANE_TABLE) {
    DropPasteOntoRow();
    return;
  }
  if (ReadCurrentRecord()) {
    DisplayPicture(GuRecType, nEditPane);
  } else {
    // Nothing of the dropped edits stays shown, and nothing is offered for saving.
    FaultLog("DbForge", "Error reading record");
    ClearPane();
  }
}

void CheckSaveRecord() {
  // The text names the record where it holds "%s"; it is never used as a format.
  std::string question = Msg(30231);
  size_t at = question.find("%s");
  if (at != std::string::npos) question.replace(at, 2, Utf8(GszRecord));
  // Cancel, or the box closed: nothing changes, the edits and the record stay (the caller
  // sees the flag still set and keeps the user where they are).
  static const std::string cancel = Msg(30240);
  switch (PtAskQuestion(gWindow, "DbForge", question.c_str(), nullptr, gYes.c_str(), gNo.c_str(),
                        cancel.c_str(), 1)) {
    case 1: DoSaveIt(); break;
    case 2: DropRecordEdits(); break;
    default: break;
  }
}
