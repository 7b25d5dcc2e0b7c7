// The dialogs about symbols and balloons: the image format dialog ImageInfo on the copy of a
// selected image object (its symbol, transparency, dynamic mode, alignment and rotation), the
// symbol list of an animation link, and the balloon settings of a balloon link (a field
// entry's values, or the record of a balloons action link).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "mimic/editor/panelsmith.h"
#include "mimic/editor/src/editor_internal.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "suite/dvlapp.h"
#include "suite/dvlcolorsel.h"
#include "suite/dvlpaths.h"
#include "toolkit/qvsymbol.h"
#include "toolkit/qvsymsel.h"

// Edits picture and balloon settings through three groups of widget callbacks that share
// file-level state. The image dialog works on NewImageGob and NewFlags, redraws its preview from
// them, and writes to the object only in apply_cb, so cancelling leaves the object as it was. The
// animation pane differs: its list callbacks change p_GstField and GstDynRec at once, while the
// chosen group waits in gAnimationGroup for ApplyAnimationGroup or DropAnimationGroup. The balloon
// callbacks write straight through GspBalloonInfo, which must point at a record before
// SetupBalloonInfo runs and for as long as its pane is open.
BalloonSettings* GspBalloonInfo = nullptr;

namespace {

using ps::Enable;
using ps::IsSet;
using ps::SetSet;

// ---- The image format dialog ----

PtWidget_t* gImage = nullptr;
Gob* gGob = nullptr;           // the dialog's copy of the object
GobImageData NewImageGob;      // the working type data
uint16_t NewFlags;             // the working image flags
int NewImage;                  // a new symbol was chosen
QvSymbol* gPreview = nullptr;  // the symbol the preview shows

PtWidget_t* Wi(const char* name) { return ps::DialogWidget(gImage, name); }

// Runs parallel to kAlignBits. The first three are the horizontal choices and the last three the
// vertical ones, an order that ShowAlignment relies on when it takes them three at a time.
constexpr const char* kAlign[] = {"ImageLeft", "ImageRight", "ImageCenter",
                                  "ImageTop",  "ImageBottom", "ImageMiddle"};
constexpr uint16_t kAlignBits[] = {IMAGE_LEFT, IMAGE_RIGHT, IMAGE_CENTRE,
                                   IMAGE_TOP,  IMAGE_BOTTOM, IMAGE_MIDDLE};
// The position in this table is the rotation value itself, 0 to 5.
constexpr const char* kRotation[] = {"ImageRot0", "ImageRot1", "ImageRot2",
                                     "ImageRot3", "ImageRot4", "ImageRot5"};

// The label is given a null image and turned back to text before the symbol is freed, because it
// shows an image that belongs to that symbol.
void DropPreview() {
  if (PtWidget_t* view = Wi("ImageView")) {
    PtSetResource(view, Pt_ARG_LABEL_IMAGE, static_cast<PhImage_t*>(nullptr), 0);
    PtSetResource(view, Pt_ARG_LABEL_TYPE, Pt_Z_STRING, 0);
  }
  QvFreeSymbol(&gPreview, 1);
}

// The preview (kept while the label shows it), the name and the background.
void ShowImage() {
  DropPreview();
  const bool trans = NewFlags & IMAGE_TRANSPARENT;
  // Loaded from the working data, not from the object, so a choice that has not been applied can
  // be seen. The label is left as plain text when the load gives no symbol or no image.
  gPreview = QvLoadRotatedSymbol(NewImageGob.group, NewImageGob.name, NewImageGob.ext, QV_SYMBOL_IMAGE,
                                 static_cast<PgColor_t>(NewImageGob.key_colour), trans, 0, NewImageGob.rotation);
  if (PtWidget_t* view = Wi("ImageView"); view != nullptr && gPreview != nullptr && gPreview->image != nullptr) {
    PtSetResource(view, Pt_ARG_LABEL_IMAGE, gPreview->image, 0);
    PtSetResource(view, Pt_ARG_LABEL_TYPE, Pt_IMAGE, 0);
  }
  ps::SetLabel(Wi("ImageName"), ps::Utf8(make_image_name(NewImageGob.group, NewImageGob.name, NewImageGob.ext)));
  ps::SetColour(Wi("ImageBkgd"), NewImageGob.key_colour);
}

// A key colour of -1 means there is none, and without one nothing can be made transparent: the
// flag is cleared and both buttons are disabled and shown off. Otherwise exactly one of the two is
// on.
void can_image_be_transparent() {
  const bool possible = NewImageGob.key_colour != -1;
  if (!possible) NewFlags &= ~IMAGE_TRANSPARENT;
  Enable(Wi("ImageTransparent"), possible);
  Enable(Wi("ImageOpaque"), possible);
  SetSet(Wi("ImageTransparent"), NewFlags & IMAGE_TRANSPARENT);
  SetSet(Wi("ImageOpaque"), possible && !(NewFlags & IMAGE_TRANSPARENT));
}

// Rotation can be chosen only for a dynamic image. The button of the stored rotation stays on even
// while the row is disabled.
void ShowRotation() {
  const bool dynamic = NewFlags & IMAGE_DYNAMIC;
  for (int i = 0; i < 6; ++i) {
    SetSet(Wi(kRotation[i]), i == NewImageGob.rotation);
    Enable(Wi(kRotation[i]), dynamic);
  }
  Enable(Wi("lab_rotate"), dynamic);
}

// The first set bit of each alignment group shows its button on.
void ShowAlignment() {
  for (int group = 0; group < 2; ++group) {
    bool shown = false;
    for (int i = group * 3; i < group * 3 + 3; ++i) {
      const bool on = !shown && (NewFlags & kAlignBits[i]);
      shown = shown || on;
      SetSet(Wi(kAlign[i]), on);
    }
  }
}

// The flag is flipped only when it differs from the button, so afterwards the two agree. A
// callback that brings no change does nothing.
int image_dynamic_cb(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  if (IsSet(w) == static_cast<bool>(NewFlags & IMAGE_DYNAMIC)) return Pt_CONTINUE;
  NewFlags ^= IMAGE_DYNAMIC;
  ShowRotation();
  return Pt_CONTINUE;
}
// Serves both buttons of the pair and sets each of them, so clicking the one already on cannot
// leave both off. The symbol is loaded again only when the flag really changed.
void SetTransparent(bool on) {
  const uint16_t before = NewFlags;
  if (on) NewFlags |= IMAGE_TRANSPARENT;
  else NewFlags &= ~IMAGE_TRANSPARENT;
  SetSet(Wi("ImageTransparent"), on);
  SetSet(Wi("ImageOpaque"), !on);
  if (NewFlags != before) ShowImage();
}
int image_trans_cb(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  SetTransparent(IsSet(w));
  return Pt_CONTINUE;
}
// The opposite of image_trans_cb: switching this button off means transparent.
int image_opaque_cb(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  SetTransparent(!IsSet(w));
  return Pt_CONTINUE;
}
int image_allign_cb(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  const long tag = ps::TagOf(w);
  // The tag is the alignment bit itself, so zero or less names no alignment.
  if (tag <= 0) return Pt_CONTINUE;
  // One alignment of each kind is kept: the button of the one kept, clicked, stays set.
  NewFlags &= ~((tag & 0x07) ? 0x07 : 0x70);
  // The other group is left alone. For example, flags 0x2011 with tag 0x02 lose the bits of 0x07
  // and become 0x2010, then 0x2012, with the vertical bit 0x10 kept.
  NewFlags |= static_cast<uint16_t>(tag);
  ShowAlignment();
  return Pt_CONTINUE;
}
int image_rotate_cb(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  const long tag = ps::TagOf(w);
  if (tag >= 0 && tag <= 5 && tag != NewImageGob.rotation) {
    NewImageGob.rotation = static_cast<int32_t>(tag);
    ShowImage();
  }
  // Runs even when the rotation is unchanged, since the click may have switched off the button of
  // the current rotation and it has to be shown on again.
  ShowRotation();
  return Pt_CONTINUE;
}
int change_image_cb(PtWidget_t*, void*, PtCallbackInfo_t*) {
  if (!ps::TakeSymbolRoot()) return Pt_CONTINUE;
  // Every kind of image is offered: the kind of the symbol shown, as the filter, hid the others.
  char group[QV_SYMBOL_NAME_MAX + 1], name[QV_SYMBOL_NAME_MAX + 1] = "", ext[64] = "";
  snprintf(group, sizeof group, "%s", NewImageGob.group);
  // On the symbol shown with its own colour: the chooser drops it when another is shown.
  ps::SymbolFile(name, sizeof name, NewImageGob);
  // With no symbol name yet there is no colour to carry over, so the chooser starts with -1, none.
  int colour = NewImageGob.name[0] != '\0' ? NewImageGob.key_colour : -1;
  if (QvSymbolSelectDialog(gImage, 28, nullptr, GszFont, nullptr, group, name, &colour, ext) != 1 ||
      !ps::SymbolFits(group, name, ext))
    return Pt_CONTINUE;
  ChooseImageSymbol(group, name, ext, colour);
  return Pt_CONTINUE;
}

// Every way out of the dialog passes here, with 1 when the object was changed and -1 when it was
// not. The preview goes first, while its label can still be reached through gImage.
void EndImageDialog(int result) {
  DropPreview();
  gGob = nullptr;
  ps::EndDialog(gImage, result);
}
int apply_cb(PtWidget_t*, void*, PtCallbackInfo_t*) {
  GobImageData* cur = gGob != nullptr ? GobImage(gGob) : nullptr;
  if (cur == nullptr) {
    EndImageDialog(-1);
    return Pt_CONTINUE;
  }
  // Holds the bits that differ between the working and the stored flags. Setup may already have
  // altered the working flags: a stored 1 was opened as 0x2001 plus top, so Apply counts as a
  // change even if nothing was clicked.
  const uint16_t changed = NewFlags ^ cur->image_flags;
  // A new symbol, another rotation, or a change of the transparent or dynamic flag needs the
  // symbol loaded again. A change of alignment alone takes the last branch and keeps the loaded
  // symbol.
  if (NewImage || NewImageGob.rotation != cur->rotation || (changed & (IMAGE_TRANSPARENT | IMAGE_DYNAMIC))) {
    // Released before the working data overwrites the object, while the object still describes the
    // symbol it holds.
    ReleaseGobSymbol(gGob);
    *cur = NewImageGob;
    cur->symbol_word = 0;
    // Must follow the copy of the whole structure, which brings in the flags as they were when the
    // dialog opened. The edited ones are kept apart in NewFlags.
    cur->image_flags = NewFlags;
    const int trans = (NewFlags & IMAGE_TRANSPARENT) ? 1 : 0;
    const auto key = static_cast<PgColor_t>(cur->key_colour);
    if (NewFlags & IMAGE_DYNAMIC) {
      gGob->symbol = QvLoadRotatedSymbol(cur->group, cur->name, cur->ext, QV_SYMBOL_IMAGE | QV_SYMBOL_BITMAP, key,
                                         trans, trans, cur->rotation);
      // When the rotated symbol cannot be loaded the object falls back to a static image, but the
      // dialog still ends as applied.
      if (gGob->symbol == nullptr) cur->image_flags &= ~IMAGE_DYNAMIC;
    } else {
      // A static image is looked up without its rotation, which only the dynamic branch passes on.
      gGob->symbol = QvFindSymbol(cur->group, cur->name, 1, cur->ext, QV_SYMBOL_IMAGE | QV_SYMBOL_BITMAP, key,
                                  trans, trans);
    }
    EndImageDialog(1);
  } else if (NewFlags == cur->image_flags) {
    EndImageDialog(-1);
  } else {
    cur->image_flags = NewFlags;
    EndImageDialog(1);
  }
  return Pt_CONTINUE;
}
int cancel_cb(PtWidget_t*, void*, PtCallbackInfo_t*) {
  EndImageDialog(-1);
  return Pt_CONTINUE;
}

// ---- The animation list ----

PtWidget_t* Pw(const char* name) { return ps::PaneWidget(name); }

// The entry being composed. Choosing a symbol, typing a value or selecting a list line fills it,
// and Add or Update copies it into the link.
AnimationEntry GstAnimationData;
int GnSelectedSym = -1;
// Indexed by button tag, in the order of kAnimateButtons. The values do not rise with the tag: 1
// is 0x04000000 and 2 is 0x02000000.
constexpr uint32_t kAnimateModes[] = {0x01000000, 0x04000000, 0x02000000, 0x08000000};
constexpr const char* kAnimateButtons[] = {"AnimateNo", "AnimateRamp", "AnimateRotate", "Animate0Off1Rotate"};

// Returns a copy, so callers can add or erase freely and then hand the whole array to
// SetDynValues. It is empty when the field has no values.
std::vector<AnimationEntry> Symbols() {
  std::vector<AnimationEntry> all;
  if (DynValue<AnimationEntry>(p_GstField) != nullptr)
    all.assign(DynValue<AnimationEntry>(p_GstField), DynValue<AnimationEntry>(p_GstField) + p_GstField->e.elem_count);
  return all;
}
// The list's text of an entry, whole: the value is any double the entry holds (a large one is
// 309 digits), which a text of 128 bytes showed cut, without the symbol's name.
std::string SymText(const AnimationEntry& e) {
  const double value = e.value;
  // The first call only measures, the second fills a buffer with one extra byte for the closing
  // NUL. Value 1.5 with symbol "pump" gives "1.500000", a tab and "pump": 13 characters in 14
  // bytes. The precision stops the read at the end of the symbol field, so a name that fills it
  // needs no NUL, and a negative result from snprintf becomes an empty text.
  const int length = snprintf(nullptr, 0, "%f\t%.*s", value, static_cast<int>(sizeof e.symbol), e.symbol);
  std::string text(static_cast<size_t>(std::max(length, 0)) + 1, '\0');
  snprintf(text.data(), text.size(), "%f\t%.*s", value, static_cast<int>(sizeof e.symbol), e.symbol);
  text.resize(static_cast<size_t>(std::max(length, 0)));
  return ps::Utf8(text.c_str());
}
void ReplaceItem(int position, const AnimationEntry& e) {
  // The string must outlive the list call, because item points into it.
  const std::string t = SymText(e);
  const char* item = t.c_str();
  PtListReplaceItemPos(Pw("SymbolList"), &item, 1, position);
}
void ShowMode(int tag) {
  for (int i = 0; i < 4; ++i) SetSet(Pw(kAnimateButtons[i]), i == tag);
  // The value field can be used only with tag 0, AnimateNo.
  Enable(Pw("AnimateValue"), tag == 0);
}

int AASel(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  const long tag = ps::TagOf(w);
  if (tag < 0 || tag > 3) return Pt_CONTINUE;
  // The mode takes the top byte and the lower 24 bits are kept: 0x01000012 with tag 2 becomes
  // 0x02000012.
  GstDynRec.h.flags = static_cast<int32_t>((static_cast<uint32_t>(GstDynRec.h.flags) & 0x00FFFFFFu) | kAnimateModes[tag]);
  ShowMode(static_cast<int>(tag));
  return Pt_CONTINUE;
}
// The image object whose link is being made or edited: the one that receives the link, not
// whichever object was selected last.
GobImageData* LinkedImage() {
  // Looked up by id each time, so an object that is no longer in the drawing gives null and not a
  // stale pointer. An id of 0 means no link object.
  Gob* linked = GstPS.link_id != 0 ? FindGobId(GstPS.link_id, &GstPS.drawing) : nullptr;
  return linked != nullptr ? GobImage(linked) : nullptr;
}
// The group the animation's symbols were last chosen from while the link dialog is open; the
// image object takes it only when the dialog is applied.
std::optional<std::string> gAnimationGroup;

int SymSelect(PtWidget_t*, void*, PtCallbackInfo_t*) {
  if (!ps::TakeSymbolRoot()) return Pt_CONTINUE;
  const GobImageData* image = LinkedImage();
  char group[QV_SYMBOL_NAME_MAX + 1] = "", name[QV_SYMBOL_NAME_MAX + 1] = "", ext[64] = "";
  // The group chosen earlier in this dialog comes before the object's own, so choosing again
  // starts where the last choice was made.
  if (gAnimationGroup) snprintf(group, sizeof group, "%s", gAnimationGroup->c_str());
  else if (image != nullptr) snprintf(group, sizeof group, "%s", image->group);
  const int own = image != nullptr ? image->key_colour : -1;
  int colour = own;
  // No name: the chooser applied on a group without symbols, or before one showed; nothing is
  // chosen, the image object's group stays.
  if (QvSymbolSelectDialog(ps::Pane(), 30, nullptr, GszFont, nullptr, group, name, &colour, ext) != 1 ||
      name[0] == '\0')
    return Pt_CONTINUE;
  // The frames of an animation show with the image object's transparent colour unless one is
  // picked on the frame: the chooser drops the colour when another symbol is shown.
  AnimationSymbolChosen(group, name, ext, colour != -1 ? colour : own);
  return Pt_CONTINUE;
}
int AnimateValue(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  GstAnimationData.value = ps::FloatOf(info);
  return Pt_CONTINUE;
}
int AddSymToList(PtWidget_t*, void*, PtCallbackInfo_t*) {
  // An entry without a symbol is not added, and there must be a field to hold it.
  if (GstAnimationData.symbol[0] == '\0' || p_GstField == nullptr) return Pt_CONTINUE;
  std::vector<AnimationEntry> all = Symbols();
  GstAnimationData.symbol_word = 0;
  all.push_back(GstAnimationData);
  SetDynValues(p_GstField, all.data(), static_cast<int>(all.size()));
  const std::string t = SymText(GstAnimationData);
  const char* item = t.c_str();
  // Position 0 adds at the end of the list, matching push_back, so that lines and entries keep the
  // same order.
  PtListAddItems(Pw("SymbolList"), &item, 1, 0);
  return Pt_CONTINUE;
}
int SymListItemSel(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* cb = info != nullptr ? static_cast<PtListCallback_t*>(info->cbdata) : nullptr;
  // Also guards against a list event whose position has no entry behind it.
  const AnimationEntry* e = cb != nullptr ? DynValue<AnimationEntry>(p_GstField, cb->item_pos - 1) : nullptr;
  if (e == nullptr) return Pt_CONTINUE;
  GnSelectedSym = cb->item_pos;
  // Copied into the working entry, so later edits reach the link only through Update.
  GstAnimationData = *e;
  ps::SetLabel(Pw("SymName"), ps::Utf8(e->symbol));
  ps::SetFloat(Pw("AnimateValue"), e->value);
  return Pt_CONTINUE;
}
int UpdateSymbolToList(PtWidget_t*, void*, PtCallbackInfo_t*) {
  AnimationEntry* e = DynValue<AnimationEntry>(p_GstField, GnSelectedSym - 1);
  if (e == nullptr || GstAnimationData.symbol[0] == '\0') return Pt_CONTINUE;
  *e = GstAnimationData;
  e->symbol_word = 0;
  ReplaceItem(GnSelectedSym, *e);
  return Pt_CONTINUE;
}
int RemSelSym(PtWidget_t*, void*, PtCallbackInfo_t*) {
  std::vector<AnimationEntry> all = Symbols();
  if (GnSelectedSym < 1 || GnSelectedSym > static_cast<int>(all.size())) return Pt_CONTINUE;
  all.erase(all.begin() + (GnSelectedSym - 1));
  SetDynValues(p_GstField, all.data(), static_cast<int>(all.size()));
  PtListDeleteItemPos(Pw("SymbolList"), 1, GnSelectedSym);
  // With no position selected a second click on Remove does nothing, where otherwise it would
  // delete the entry that moved up into the gap.
  GnSelectedSym = -1;
  return Pt_CONTINUE;
}
// Serves both arrow buttons, told apart by the widget's name; any name but DownSymbolToList moves
// the entry up.
int MoveSymbolToList(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  const int count = p_GstField != nullptr && DynValue<AnimationEntry>(p_GstField) ? p_GstField->e.elem_count : 0;
  const bool down = strcmp(ApName(w), "DownSymbolToList") == 0;
  const int from = GnSelectedSym;
  const int to = down ? from + 1 : from - 1;
  // Stops at both ends. With three entries, moving the third down asks for position 4 and is
  // ignored, and so is a move with nothing selected, where from is -1.
  if (from < 1 || from > count || to < 1 || to > count) return Pt_CONTINUE;
  AnimationEntry* a = DynValue<AnimationEntry>(p_GstField, from - 1);
  AnimationEntry* b = DynValue<AnimationEntry>(p_GstField, to - 1);
  std::swap(*a, *b);
  ReplaceItem(from, *a);
  ReplaceItem(to, *b);
  // The selection follows the moved entry, so repeated clicks carry the same one along.
  GnSelectedSym = to;
  PtListSelectPos(Pw("SymbolList"), to);
  return Pt_CONTINUE;
}

// ---- Balloon settings ----

constexpr const char* kTextSources[] = {"UseCustText", "UseRecName", "UseDynText"};

int BalloonFont_cb(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  const char* font = nullptr;
  PtGetResource(w, Pt_ARG_FONT_NAME, &font, 0);
  // An empty font name is ignored and the record keeps the one it has.
  if (GspBalloonInfo != nullptr && font != nullptr && font[0] != '\0')
    snprintf(GspBalloonInfo->font, sizeof GspBalloonInfo->font, "%s", font);
  return Pt_CONTINUE;
}
int BalloonColor_cb(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  if (GspBalloonInfo == nullptr) return Pt_CONTINUE;
  const bool fill = strcmp(ApName(w), "BalloonFill") == 0;
  ps::EditColour(ps::Pane(), w, fill ? &GspBalloonInfo->fill_colour : &GspBalloonInfo->text_colour);
  return Pt_CONTINUE;
}
int BalloonBorder_cb(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  // The tag is the flag bit that the button switches, so a button without a positive tag changes
  // nothing.
  const long tag = ps::TagOf(w);
  if (GspBalloonInfo == nullptr || tag <= 0) return Pt_CONTINUE;
  if (IsSet(w)) GspBalloonInfo->flags |= static_cast<int32_t>(tag);
  else GspBalloonInfo->flags &= ~static_cast<int32_t>(tag);
  return Pt_CONTINUE;
}
void ShowTextSource(int source) {
  for (int i = 0; i < 3; ++i) SetSet(Pw(kTextSources[i]), i == source);
}
int BalloonText_cb(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  const long tag = ps::TagOf(w);
  if (GspBalloonInfo == nullptr || tag < 0 || tag > 2) return Pt_CONTINUE;
  // The tag is both the stored value and the position in kTextSources.
  GspBalloonInfo->text_source = static_cast<int16_t>(tag);
  ShowTextSource(static_cast<int>(tag));
  return Pt_CONTINUE;
}
int BalloonClass_cb(PtWidget_t*, void*, PtCallbackInfo_t*) { return Pt_CONTINUE; }

}  // namespace

// Returns a static buffer that the next call overwrites, so the text must be used or copied before
// then.
const char* make_image_name(const char* group, const char* name, const char* extension) {
  static char buffer[256];
  snprintf(buffer, sizeof buffer, "./%s/%s.%s", group, name, extension);
  const size_t n = strlen(buffer);
  // Longer names keep their end, which holds the file name. With 50 characters the last 40 and the
  // closing NUL, 41 bytes, move to the front and dots cover the first four, leaving 40 with the
  // last 36 readable. The two ranges can overlap, hence memmove.
  if (n > 40) {
    memmove(buffer, buffer + n - 40, 41);
    memcpy(buffer, "....", 4);
  }
  return buffer;
}

// The image dialog shows the copy it edits (its set-up).
static void image_info_setup(PtWidget_t*) {
  const GobImageData* image = GobImage(gGob);
  DvlInitContainerText(gImage);
  NewImage = 0;
  NewImageGob = *image;
  NewImageGob.symbol_word = 0;
  NewFlags = image->image_flags == 1 ? 0x2001 : image->image_flags;
  // Comes before ShowImage because it may clear the transparent flag that the preview is loaded
  // with.
  can_image_be_transparent();
  ps::BlockCanvas(true);
  ShowImage();
  if (NewImageGob.rotation < 0 || NewImageGob.rotation > 5) NewImageGob.rotation = 0;
  // The switch shows the working flags: an old stored 1 opens as dynamic, left and top.
  SetSet(Wi("ImageDynamic"), NewFlags & IMAGE_DYNAMIC);
  ShowRotation();
  // Each group needs one alignment, so left and top fill in where none is stored. From 0x2001 the
  // horizontal bit is kept and only top is added. ShowAlignment has to run after this to show
  // them.
  if (!(NewFlags & 0x07)) NewFlags |= IMAGE_LEFT;
  if (!(NewFlags & 0x70)) NewFlags |= IMAGE_TOP;
  ShowAlignment();
  static const ps::Cb kCbs[] = {
      {"ImageApply", Pt_CB_ACTIVATE, apply_cb},          {"ImageCancel", Pt_CB_ACTIVATE, cancel_cb},
      {"ImageDynamic", Pt_CB_ACTIVATE, image_dynamic_cb}, {"ImageTransparent", Pt_CB_ACTIVATE, image_trans_cb},
      {"ImageOpaque", Pt_CB_ACTIVATE, image_opaque_cb},  {"ImageView", Pt_CB_ACTIVATE, change_image_cb},
      {"ImageLeft", Pt_CB_ACTIVATE, image_allign_cb},    {"ImageRight", Pt_CB_ACTIVATE, image_allign_cb},
      {"ImageCenter", Pt_CB_ACTIVATE, image_allign_cb},  {"ImageTop", Pt_CB_ACTIVATE, image_allign_cb},
      {"ImageBottom", Pt_CB_ACTIVATE, image_allign_cb},  {"ImageMiddle", Pt_CB_ACTIVATE, image_allign_cb},
      {"ImageRot0", Pt_CB_ACTIVATE, image_rotate_cb},    {"ImageRot1", Pt_CB_ACTIVATE, image_rotate_cb},
      {"ImageRot2", Pt_CB_ACTIVATE, image_rotate_cb},    {"ImageRot3", Pt_CB_ACTIVATE, image_rotate_cb},
      {"ImageRot4", Pt_CB_ACTIVATE, image_rotate_cb},    {"ImageRot5", Pt_CB_ACTIVATE, image_rotate_cb},
  };
  ps::Attach(gImage, kCbs, sizeof kCbs / sizeof kCbs[0]);
}

// Returns null for an object that is not an image or when the module cannot be created. The object
// must stay alive while the dialog is open, since apply_cb writes into it.
PtWidget_t* OpenImageInfo(Gob* gob) {
  GobImageData* image = GobImage(gob);
  if (image == nullptr) return nullptr;
  gGob = gob;
  // Neither result that EndImageDialog passes on is 0, so 0 stands for a dialog not yet answered.
  GstPS.dialog_result = 0;
  gImage = ApCreateModule("ImageInfo", nullptr, nullptr);
  if (gImage == nullptr) return nullptr;
  ps::ForgetWhenGone(&gImage);
  image_info_setup(gImage);
  PtRealizeWidget(gImage);
  return gImage;
}

void ChooseImageSymbol(const char* group, const char* name, const char* ext, int colour) {
  // Makes Apply load the symbol again even when the same one was picked, for instance with another
  // key colour.
  NewImage = 1;
  snprintf(NewImageGob.group, sizeof NewImageGob.group, "%s", group);
  snprintf(NewImageGob.name, sizeof NewImageGob.name, "%s", name);
  // At most five characters of the extension are kept.
  snprintf(NewImageGob.ext, sizeof NewImageGob.ext, "%.5s", ext);
  NewImageGob.key_colour = colour;
  ShowImage();
  can_image_be_transparent();
}

void AnimationSymbolChosen(const char* group, const char* name, const char* ext, int colour) {
  const GobImageData* image = LinkedImage();
  // Without an image object there is nothing to take the group later, so it is not remembered.
  if (image != nullptr) gAnimationGroup = group;
  const int trans = image != nullptr && (image->image_flags & IMAGE_TRANSPARENT) ? 1 : 0;
  // The name is taken only if the symbol can be found, looked up with the transparency of the
  // linked image.
  if (QvFindSymbol(group, name, 1, ext, QV_SYMBOL_IMAGE | QV_SYMBOL_BITMAP, static_cast<PgColor_t>(colour), trans,
                   trans) != nullptr)
    ChooseAnimationSymbol(name);
}

void ChooseAnimationSymbol(const char* name) {
  // Goes only into the working entry; Add or Update has to follow before the link holds it. The
  // label shows the stored name, so a cut is visible.
  snprintf(GstAnimationData.symbol, sizeof GstAnimationData.symbol, "%s", name);
  ps::SetLabel(Pw("SymName"), ps::Utf8(GstAnimationData.symbol));
}

namespace ps {

void ShowSymInfo(PtWidget_t* pane) {
  if (!CreatePane(pane, "PxAnimateList") || p_GstField == nullptr) return;
  // Two columns, split at the tab that SymText puts between value and symbol name.
  static const PtListColumn_t kColumns[] = {{0, 110}, {114, 262}};
  if (PtWidget_t* list = Pw("SymbolList")) PtSetResource(list, Pt_ARG_LIST_COLUMN_POS, kColumns, 2);
  // Starts empty, so Add and Update do nothing until a symbol is chosen or a list line selected.
  GstAnimationData = AnimationEntry{};
  // The value field takes the entry's double from the start, not the field's default of two
  // decimals within a billion until an entry is chosen.
  SetFloat(Pw("AnimateValue"), GstAnimationData.value);
  const std::vector<AnimationEntry> all = Symbols();
  if (!all.empty()) {
    for (const AnimationEntry& e : all) {
      const std::string t = SymText(e);
      const char* item = t.c_str();
      PtListAddItems(Pw("SymbolList"), &item, 1, 0);
    }
    const auto flags = static_cast<uint32_t>(GstDynRec.h.flags);
    // Ramp is tested first, then rotate, then the last mode, and with none of these bits the tag
    // is 0. Flags 0x02000005 give tag 2.
    const int tag = (flags & 0x04000000) ? 1 : (flags & 0x02000000) ? 2 : (flags & 0x08000000) ? 3 : 0;
    ShowMode(tag);
    GnSelectedSym = 1;
  } else {
    GstDynRec.h.flags |= 0x01000000;
    ShowMode(0);
    GnSelectedSym = -1;
  }
  static const Cb kCbs[] = {
      {"SymbolList", Pt_CB_SELECTION, SymListItemSel},   {"AddSymbolToList", Pt_CB_ACTIVATE, AddSymToList},
      {"RemoveSymbolFromList", Pt_CB_ACTIVATE, RemSelSym}, {"UpdateSymbolToList", Pt_CB_ACTIVATE, UpdateSymbolToList},
      {"UpSymbolToList", Pt_CB_ACTIVATE, MoveSymbolToList}, {"DownSymbolToList", Pt_CB_ACTIVATE, MoveSymbolToList},
      {"AnimateNo", Pt_CB_ACTIVATE, AASel},               {"AnimateRamp", Pt_CB_ACTIVATE, AASel},
      {"AnimateRotate", Pt_CB_ACTIVATE, AASel},           {"Animate0Off1Rotate", Pt_CB_ACTIVATE, AASel},
      {"SymbolSelect", Pt_CB_ACTIVATE, SymSelect},        {"AnimateValue", Pt_CB_NUMERIC_CHANGED, AnimateValue},
  };
  Attach(Pane(), kCbs, sizeof kCbs / sizeof kCbs[0]);
  if (PtWidget_t* list = Pw("SymbolList")) PtGiveFocus(list, nullptr);
}

// Ends the wait of the chosen group. Either this or DropAnimationGroup must run when the link
// dialog closes, or the group would carry over to the next object edited.
void ApplyAnimationGroup() {
  GobImageData* image = LinkedImage();
  if (image != nullptr && gAnimationGroup)
    snprintf(image->group, sizeof image->group, "%s", gAnimationGroup->c_str());
  gAnimationGroup.reset();
}

void DropAnimationGroup() { gAnimationGroup.reset(); }

// Sets just the flags, the fill colour and the font; the other fields stay as the caller left
// them.
void BalloonInfoDefaults(BalloonSettings* info) {
  info->flags = 0x42;
  info->fill_colour = 0xFEFFB1;
  snprintf(info->font, sizeof info->font, "helv10");
}

void SetupBalloonInfo(PtWidget_t* pane, bool with_key) {
  if (!CreatePane(pane, "BalloonInfo") || GspBalloonInfo == nullptr) return;
  // The BalloonKC widget is removed when the caller wants no key, and the rest of the pane is the
  // same in both cases.
  if (!with_key)
    if (PtWidget_t* kc = Pw("BalloonKC")) PtDestroyWidget(kc);
  BalloonSettings* b = GspBalloonInfo;
  // The fallbacks for an empty font and for a text source outside 0 to 2 are written into the
  // record itself, so opening the pane can change it before anything is clicked.
  if (b->font[0] == '\0') snprintf(b->font, sizeof b->font, "helv10");
  if (PtWidget_t* f = Pw("BalloonFont")) PtSetResource(f, Pt_ARG_FONT_NAME, b->font, 0);
  if (b->text_source < 0 || b->text_source > 2) b->text_source = 0;
  ShowTextSource(b->text_source);
  SetColour(Pw("BalloonColor"), b->text_colour);
  SetColour(Pw("BalloonFill"), b->fill_colour);
  SetSet(Pw("BalloonBorder"), b->flags & BALLOON_BORDER);
  // The area is chosen, not typed: a word typed there would be shown and never taken.
  if (PtWidget_t* area = Pw("BalloonClass")) PtSetResource(area, Pt_ARG_TEXT_FLAGS, 0, Pt_EDITABLE);
  static const Cb kCbs[] = {
      {"BalloonFont", Pt_CB_FONT_MODIFY, BalloonFont_cb}, {"BalloonColor", Pt_CB_ACTIVATE, BalloonColor_cb},
      {"BalloonFill", Pt_CB_ACTIVATE, BalloonColor_cb},   {"BalloonBorder", Pt_CB_ACTIVATE, BalloonBorder_cb},
      {"UseCustText", Pt_CB_ACTIVATE, BalloonText_cb},    {"UseRecName", Pt_CB_ACTIVATE, BalloonText_cb},
      {"UseDynText", Pt_CB_ACTIVATE, BalloonText_cb},     {"BalloonClass", Pt_CB_SELECTION, BalloonClass_cb},
  };
  Attach(Pane(), kCbs, sizeof kCbs / sizeof kCbs[0]);
}

}  // namespace ps
