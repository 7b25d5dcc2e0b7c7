// Balloons: small text objects beside linked objects that name them or show a text of their
// record. They are kept apart from the drawing's objects and drawn above the mimic while the
// balloon display is on.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "client/codepage.h"
#include "mimic/objects/extent.h"
#include "mimic/objects/gobdraw.h"
#include "mimic/objects/dynvalues.h"
#include "mimic/viewer/panelview.h"

// Builds, places and redraws the text objects shown beside linked objects. A build walks the link
// nodes, takes each balloon link's data and chosen text, creates a text object and appends it to
// the list between BalloonFirstGob and BalloonLastGob. A map from link address to object lets a
// later update refresh the same balloons in place. List and map hold the same pointers, so they
// are emptied together. Drawing is a separate pass: balloons overlapping a rectangle are marked
// damaged, then the damaged ones are drawn.
BalloonSettings GsBalloonInfo;
Gob* BalloonFirstGob = nullptr;
Gob* BalloonLastGob = nullptr;
int GnShowBalloons = 0;
int GlBalloonsUpdate = 0;

namespace {

// The balloon object of each link that has one.
std::map<const DynRec*, Gob*>& Balloons() {
  static std::map<const DynRec*, Gob*> balloons;
  return balloons;
}
uint32_t gNextBalloonId = 1;

// The link's balloon data: its first type-85 entry's values, else the default (position 66,
// the record name as both texts).
BalloonData LinkBalloonData(DynRec* link) {
  BalloonData data{};
  for (DynField* f = link->fields; f != nullptr; f = f->next) {
    // An entry without values is passed over, so a later one of the same type can still supply the
    // data.
    if (f->e.dyn_type != DYN_BALLOON_TEXT || f->values == nullptr) continue;
    const size_t have = static_cast<size_t>(f->e.elem_size) * static_cast<size_t>(f->e.elem_count);
    // A shorter entry leaves the rest of the zeroed data at 0, and a longer one is cut to the
    // structure's size.
    std::memcpy(&data, f->values, std::min(have, sizeof data));
    // The copied bytes may fill both texts to their ends, and the code that reads them expects
    // terminated strings.
    data.text[sizeof data.text - 1] = '\0';
    data.dynamic_text[sizeof data.dynamic_text - 1] = '\0';
    return data;
  }
  const DynDbLink* db = DynDbLinkOf(link);
  data.position = BALLOON_RIGHT | BALLOON_VCENTRE;
  if (db != nullptr) {
    std::memcpy(data.text, db->record, sizeof data.text - 1);
    std::memcpy(data.dynamic_text, db->record, sizeof data.dynamic_text - 1);
  }
  return data;
}

// The text the settings choose; an empty choice falls back to the own text, then the dynamic
// text, then the record name.
const char* ChosenText(const BalloonSettings* settings, const BalloonData& data,
                       const DynRec* link) {
  // The result points into data or the link's record, so both must outlive its use. Any
  // text_source other than 0 or 1 selects the dynamic text.
  const DynDbLink* db = DynDbLinkOf(const_cast<DynRec*>(link));
  const char* record = db != nullptr ? db->record : "";
  const char* chosen = settings->text_source == 0   ? data.text
                       : settings->text_source == 1 ? record
                                                    : data.dynamic_text;
  if (chosen[0] == '\0') chosen = data.text;
  if (chosen[0] == '\0') chosen = data.dynamic_text[0] ? data.dynamic_text : record;
  return chosen;
}

bool IsBalloonLink(DynRec* link) {
  return link->h.type == DYN_DB_LINK && (link->h.flags & kBalloonLink);
}

// The settings' font (a fixed field, which settings taken from a file may fill to its end), or
// "helv8" when it is empty.
std::string BalloonFont(const BalloonSettings* settings) {
  const size_t n = strnlen(settings->font, sizeof settings->font);
  return n > 0 ? std::string(settings->font, n) : std::string("helv8");
}

void SetBalloonFont(Gob* balloon, const char* font) {
  // An unchanged font returns before the free, which spares an allocation on each refresh.
  if (balloon->font != nullptr && std::strcmp(balloon->font, font) == 0) return;
  std::free(balloon->font);
  balloon->font = strdup(font);
  // The length counts the terminator: "helv8" gives 6.
  GobText(balloon)->font_length = static_cast<uint16_t>(std::strlen(font) + 1);
}

void SetBalloonColours(const BalloonSettings* settings, GobTextData* text) {
  text->colour = settings->text_colour;
  // Text on a fill of its own colour could not be read, so equal colours switch the fill to
  // kBalloonSameColour.
  text->fill = settings->fill_colour == settings->text_colour ? kBalloonSameColour
                                                             : settings->fill_colour;
}

}  // namespace

void SetBalloonDefaults(BalloonSettings* settings) {
  std::memset(settings, 0, sizeof *settings);
  // In this code only BALLOON_BORDER is read from these flags; the placement comes from the
  // position in each link's BalloonData.
  settings->flags = BALLOON_RIGHT | BALLOON_VCENTRE;
  settings->text_source = 0;
  settings->text_colour = 0;
  settings->fill_colour = -1;
  std::snprintf(settings->font, sizeof settings->font, "helv10");
}

Gob* BalloonOfLink(const DynRec* link) {
  auto it = Balloons().find(link);
  return it == Balloons().end() ? nullptr : it->second;
}

Gob* CreateBalloonTextGob(BalloonSettings* settings, BalloonData* data, Gob* gob,
                          const char* text) {
  Gob* balloon = AllocGob(GT_Text);
  balloon->id = gNextBalloonId++;
  // Starting out damaged gets a new balloon drawn by the next RedrawDamagedBalloons without being
  // marked first.
  balloon->flags = GOB_DAMAGED | GOB_DRAWN;
  GobTextData* t = GobText(balloon);
  SetBalloonFont(balloon, BalloonFont(settings).c_str());
  SetBalloonColours(settings, t);
  t->text_flags = (settings->flags & BALLOON_BORDER) ? (TEXT_BUTTON | TEXT_LEFT | TEXT_TOP)
                                                        : (TEXT_LEFT | TEXT_TOP);
  t->text_length = kBalloonTextMax;
  // The buffer is allocated once at full size, because updates rewrite the text in place and never
  // reallocate it.
  balloon->text = static_cast<char*>(std::calloc(2 * kBalloonTextMax + 2, 1));
  UpdateBalloonTextGob(settings, data, balloon, gob, text);
  return balloon;
}

void UpdateBalloonTextGob(BalloonSettings* settings, BalloonData* data, Gob* balloon, Gob* gob,
                          const char* text) {
  // UpdateBalloonList passes the result of BalloonOfLink straight in, which is null for a link
  // that has no balloon.
  if (balloon == nullptr || gob == nullptr) return;
  GobTextData* t = GobText(balloon);
  SetBalloonFont(balloon, BalloonFont(settings).c_str());
  SetBalloonColours(settings, t);
  const bool framed = settings->flags & BALLOON_BORDER;
  if (framed)
    t->text_flags |= TEXT_BUTTON;
  else
    t->text_flags &= ~static_cast<uint32_t>(TEXT_BUTTON);
  // Text beyond kBalloonTextMax bytes is cut off, which keeps it inside the buffer made at
  // creation.
  std::snprintf(balloon->text, kBalloonTextMax + 1, "%s", text ? text : "");
  // The balloon is sized for its text as it is drawn: the stored CP866 shown in UTF-8.
  const std::string shown = Cp866ToUtf8(balloon->text);
  PhRect_t ext{};
  const PhPoint_t origin{0, 0};
  int w = 0, h = 0;
  // The extent's corners are inclusive, hence the + 1. If measuring fails, w and h stay 0 and the
  // balloon shrinks to its margins.
  if (PgExtentText(&ext, &origin, balloon->font, shown.c_str(), -1) != nullptr)
    w = ext.lr.x - ext.ul.x + 1, h = ext.lr.y - ext.ul.y + 1;
  if (framed) w += 2, h += 2;
  const PhRect_t& o = gob->extent;
  int x = balloon->extent.ul.x, y = balloon->extent.ul.y;
  // For an object spanning x 100 to 139 and w = 30, left gives x = 69 with the right edge on 100,
  // right gives x = 139, and centre gives 100 + 20 - 15 = 105. Left wins over right, and right
  // over centre; with none of these bits the balloon keeps its present x.
  if (data->position & BALLOON_LEFT)
    x = o.ul.x - w - 1;
  else if (data->position & BALLOON_RIGHT)
    x = o.lr.x;
  else if (data->position & BALLOON_HCENTRE)
    x = o.ul.x + (o.lr.x - o.ul.x + 1) / 2 - (w + 1) / 2;
  // The vertical bits work the same way: for an object spanning y 50 to 69 and h = 12, above gives
  // y = 37 with the bottom edge on 50, and centre gives 50 + 10 - 6 = 54.
  if (data->position & BALLOON_ABOVE)
    y = o.ul.y - h - 1;
  else if (data->position & BALLOON_BELOW)
    y = o.lr.y;
  else if (data->position & BALLOON_VCENTRE)
    y = o.ul.y + (o.lr.y - o.ul.y + 1) / 2 - (h + 1) / 2;
  // One pixel is added on every side of the text: x = 105 and w = 30 give columns 105 to 136, with
  // the text starting at 106.
  balloon->extent = PhRect_t{{static_cast<short>(x), static_cast<short>(y)},
                             {static_cast<short>(x + w + 1), static_cast<short>(y + h + 1)}};
  t->rect = balloon->extent;
  t->pos = PhPoint_t{static_cast<short>(x + 1), static_cast<short>(y + 1)};
  t->text_flags |= TEXT_CHANGED;
}

Gob* CreateBalloonTextForGob(BalloonSettings* settings, DynRec* link, Gob* gob) {
  if (link == nullptr || gob == nullptr || link->h.type != DYN_DB_LINK) return nullptr;
  BalloonData data = LinkBalloonData(link);
  Gob* balloon = CreateBalloonTextGob(settings, &data, gob, ChosenText(settings, data, link));
  // The key is the record's address, so the balloons must be rebuilt whenever the link records are
  // replaced.
  Balloons()[link] = balloon;
  return balloon;
}

void FreeBalloonList() {
  // The map goes together with the list, or BalloonOfLink would still return objects that are no
  // longer in it.
  ClearList(&BalloonFirstGob, &BalloonLastGob);
  Balloons().clear();
  gNextBalloonId = 1;
}

void BuildBalloonGobList(BalloonSettings* settings, DynLinkNode* links) {
  FreeBalloonList();
  for (DynLinkNode* node = links; node != nullptr; node = node->next)
    for (DynRec* link = node->first; link != nullptr; link = link->next) {
      if (!IsBalloonLink(link)) continue;
      // A node whose object is missing yields null and gets no balloon.
      Gob* balloon = CreateBalloonTextForGob(settings, link, node->spGob);
      if (balloon != nullptr) AddGobToList(balloon, &BalloonFirstGob, &BalloonLastGob);
    }
}

void UpdateBalloonList(BalloonSettings* settings, DynLinkNode* links) {
  // An empty list means nothing has been built yet, or no link qualified, so a full build is done
  // instead of a refresh.
  if (BalloonFirstGob == nullptr) {
    BuildBalloonGobList(settings, links);
    return;
  }
  for (DynLinkNode* node = links; node != nullptr; node = node->next)
    for (DynRec* link = node->first; link != nullptr; link = link->next) {
      if (!IsBalloonLink(link) || node->spGob == nullptr) continue;
      BalloonData data = LinkBalloonData(link);
      UpdateBalloonTextGob(settings, &data, BalloonOfLink(link), node->spGob,
                           ChosenText(settings, data, link));
    }
}

void MarkBalloonsInExtent(const PhRect_t* rect, Gob* first) {
  // Balloons already marked skip the overlap test, since the flag would not change.
  for (Gob* b = first; b != nullptr; b = b->next)
    if (!(b->flags & GOB_DAMAGED) && IsGobInExtent(&b->extent, rect)) b->flags |= GOB_DAMAGED;
}

void RedrawDamagedBalloons(Gob* first) {
  for (Gob* b = first; b != nullptr; b = b->next) {
    if (!(b->flags & GOB_DAMAGED)) continue;
    // The flag is cleared as the balloon is drawn, so a second pass draws nothing until something
    // is marked again.
    b->flags &= ~static_cast<uint16_t>(GOB_DAMAGED);
    DvlDrawText(b);
  }
}
