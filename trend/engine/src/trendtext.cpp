// Texts of a trend: legends, labels and titles, their sizes in their fonts and their images.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "client/codepage.h"
#include "platform/gui/draw.h"
#include "platform/gui/fonts.h"
#include "toolkit/qvbitmap.h"
#include "toolkit/qvfont.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvunits.h"
#include "trend/engine/trendlayout.h"
#include "trendcommon.h"

using namespace trend_detail;

namespace trend_detail {

const char* font_name(uint16_t font) {
  if (font >= QvFontCount || font >= QV_FONT_SLOTS || !QvFontList[font]) return nullptr;
  return QvFontList[font]->font_name;
}

}  // namespace trend_detail

void set_text_area(const char* text, uint16_t font, int swap, int x, int y, PhArea_t* area) {
  const char* name = font_name(font);
  if (!area || !text || !name) return;
  PhRect_t extent;
  const PhPoint_t origin{0, 0};
  if (!PgExtentText(&extent, &origin, name, text, -1)) return;
  int w = extent.lr.x - extent.ul.x + 1;
  int h = extent.lr.y - extent.ul.y;
  if (w < 0) w = 0;
  if (h < 0) h = 0;
  if (swap) std::swap(w, h);
  area->pos.x = static_cast<short>(x);
  area->pos.y = static_cast<short>(y);
  area->size.w = static_cast<unsigned short>(w);
  area->size.h = static_cast<unsigned short>(h);
}

namespace {

// A text of a field (record name, units: CP866 as the server gives them, at most max
// characters) as the trend's texts hold it, in UTF-8.
std::string field_text(const char* cp866, size_t max) {
  return Cp866ToUtf8(std::string(cp866, strnlen(cp866, max)).c_str());
}

// At most size - 1 bytes of a UTF-8 text, never cut inside a character.
void copy_utf8(char* dst, size_t size, const std::string& src) {
  const size_t n = Utf8CutLength(src, size - 1);
  memcpy(dst, src.data(), n);
  dst[n] = '\0';
}

}  // namespace

void generate_label(char* label, const QvField* field, const char* text) {
  if (!label) return;
  if (field)
    copy_utf8(label, 81, field_text(field->rec_name, 30));
  else
    copy_text(label, 31, text);
}

void generate_legend_or_title(char* dst, const QvField* f, const char* default_text) {
  if (!dst) return;
  if (!f) {
    copy_text(dst, 81, default_text);
    return;
  }
  std::string s;
  char text[128];
  if (f->transform_type) {
    if (f->transform_name[0]) {
      s.append(f->transform_name, strnlen(f->transform_name, 80));
    } else {
      message_text(text, sizeof text, 25420 + f->transform_type, nullptr);
      s += text;
    }
    s += ' ';
  }
  s += field_text(f->rec_name, 80);
  const bool date_time = f->format_kind == 5;
  if (f->units[0] && (!date_time || f->subindex >= 2)) {
    s += ", ";
    s += field_text(f->units, 80);
  }
  if (date_time) {
    if (f->zero_offset < 0) {
      time_t t = static_cast<time_t>(-f->zero_offset);
      struct tm tm;
      if (localtime_r(&t, &tm) && strftime(text, sizeof text, "%d-%b-%y %H:%M:%S", &tm)) {
        s += " (0=";
        s += text;
        s += ')';
      }
    }
  } else {
    if (f->statistic != 0 && f->statistic != 4) {
      message_text(text, 21, 25412 + f->statistic, nullptr);
      s += " (";
      s += text;
      s += ')';
    }
    double offset = f->zero_offset;
    if (f->uc_index > 0 && f->uc_index <= uc_max_tab_ndx && uc_tab)
      offset = offset * uc_tab[f->uc_index].factor + uc_tab[f->uc_index].offset;
    if (offset != 0) {
      snprintf(text, sizeof text, " (0=%G)", offset);
      s += text;
    }
  }
  copy_utf8(dst, 81, s);
}

void generate_trak_legend_and_label(TrakRec* t, QvField* field) {
  if (!t) return;
  if (field && t->slots[0]) {
    generate_legend_or_title(t->legend.text, field, nullptr);
    set_text_area(t->legend.text, t->legend.font, 0, t->legend.area.pos.x,
                  t->legend.area.pos.y, &t->legend.area);
    set_text_area(field->mask, t->mask.font, 0, t->mask.area.pos.x, t->mask.area.pos.y,
                  &t->mask.area);
    generate_label(t->label.text, field, nullptr);
    set_text_area(t->label.text, t->label.font, 0, t->label.area.pos.x, t->label.area.pos.y,
                  &t->label.area);
  } else {
    char number[16];
    snprintf(number, sizeof number, "%d", t->number + 1);
    message_text(t->legend.text, sizeof t->legend.text, 26011, number);
    message_text(t->label.text, sizeof t->label.text, 26011, number);
  }
}

int set_data_trans_from_scale_type(QvField* field, int type) {
  if (!field) return 0;
  int transform = 0, text = 25420;
  if (type >= 0 && type <= 3) {
    transform = type;
    text = 25420 + type;
  } else if (type == 4) {
    transform = 6;
    text = 25426;
  }
  field->transform_type = static_cast<uint8_t>(transform);
  message_text(field->transform_name, sizeof field->transform_name, text, nullptr);
  return transform;
}

void store_mv_text_bm(void* ctx, const PhPoint_t*, const FontRender* render) {
  MvText* t = static_cast<MvText*>(ctx);
  if (!t || !render) return;
  free(t->image);
  t->image = nullptr;
  const int w = render->size.w, h = render->size.h;
  const int rotation = t->rotation;
  const bool turned = rotation == 1 || rotation == 3;
  const int rw = turned ? h : w, rh = turned ? w : h;
  const size_t row = (w + 7) / 8;
  // The plane with rows packed to (width + 7) / 8 bytes, as the rotation takes it.
  std::vector<uint8_t> packed(row * h + 1);
  for (int y = 0; y < h; ++y) memcpy(&packed[row * y], render->bmptr + render->bpl * y, row);
  const size_t size = static_cast<size_t>((rw + 7) / 8) * rh;
  t->image = static_cast<uint8_t*>(calloc(1, size ? size : 1));
  if (!t->image) Qvmemfail("store_mv_text_bm()");
  Qvrotate_bm_plane(packed.data(), t->image, w, h, rotation);
  t->image_width = static_cast<int16_t>(rw);
  t->image_height = static_cast<int16_t>(rh);
}

void create_mv_text_bm(MvText* t, const uint16_t* font, int rotation) {
  if (!t) return;
  static PfFontContext_t* fc = nullptr;
  if (!fc && !(fc = PfAttach(nullptr, 0))) {
    printf("PfAttach(): failed ?\n");
    return;
  }
  t->rotation = static_cast<int16_t>(rotation);
  if (rotation)
    t->flags |= MVT_ROTATED;
  else
    t->flags &= static_cast<uint8_t>(~MVT_ROTATED);
  const char* name = font_name(font ? *font : t->font);
  if (!t->text[0] || !name) {
    // Nothing to render: no old image stays behind for a new text.
    free_text_image(*t);
    t->image_width = t->image_height = 0;
    return;
  }
  if (PfRenderText(name, t->text, -1, t, store_mv_text_bm) != 0)
    printf("PfRenderText(): %s\n", strerror(errno));
}

namespace {

// The title of a value axis that carries two or more tracks of the current trend: their record
// names, and their units when all share them ("TEMP_OUT / TEMP_IN, degC"); empty when the axis
// carries one track or its tracks are not found.
std::string shared_axis_title(const AxisRec* a, const TrakRec* track) {
  if (a->ntracks < 2 || !Trnd_ptr || !Trnd_ptr->plot || a->graph < 0 ||
      a->graph >= TREND_MAX_GRAPHS)
    return {};
  const GraphRec* g = Trnd_ptr->plot->graphs[a->graph];
  if (!g) return {};
  bool ours = false;
  for (const TrakRec* t : g->tracks) ours = ours || t == track;
  if (!ours) return {};
  std::string names, units;
  bool same_units = true;
  int named = 0;
  for (int i = 0; i < a->ntracks && i < AXIS_TRACKS; ++i) {
    const int id = a->tracks[i];
    const TrakRec* t = id > 0 && id <= GRAPH_TRACKS ? g->tracks[id - 1] : nullptr;
    const QvField* f = t ? trend_slot_field(Trnd_ptr->fields, t->slots[0]) : nullptr;
    if (!f) continue;
    if (named++) names += " / ";
    names += field_text(f->rec_name, 30);
    const std::string u = field_text(f->units, 80);
    if (named == 1)
      units = u;
    else if (u != units)
      same_units = false;
  }
  if (named < 2) return {};
  if (same_units && !units.empty()) names += ", " + units;
  return names;
}

}  // namespace

void set_axis_title(AxisRec* a, TrakRec* track, QvField* field) {
  if (!a || !(a->flags & AX_AUTO_TITLE)) return;
  if (a->kind == 0) {
    if (!track) {
      message_text(a->title.text, sizeof a->title.text, 26070 + a->number, nullptr);
    } else {
      // The track's legend and label follow its point only while its legend is automatic:
      // titling the axis replaced a legend and label the engineer had typed whenever the
      // graph was laid out again.
      if (track->flags & TRK_AUTO_LEGEND) generate_trak_legend_and_label(track, field);
      // A shared axis is titled after all its tracks, not after the current one alone.
      const std::string shared = shared_axis_title(a, track);
      if (!shared.empty())
        copy_utf8(a->title.text, sizeof a->title.text, shared);
      else
        copy_text(a->title.text, sizeof a->title.text, track->legend.text);
    }
  } else {
    char fallback[81];
    message_text(fallback, sizeof fallback, 26070 + a->number, nullptr);
    generate_legend_or_title(a->title.text, field, fallback);
  }
  set_text_area(a->title.text, a->title.font, a->vertical, a->title.area.pos.x,
                a->title.area.pos.y, &a->title.area);
  create_mv_text_bm(&a->title, nullptr, a->title.rotation);
}
